#include "engine/commands/FileObject.h"

#include <span>

#include "engine/script/RuntimeError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"

FileObject::~FileObject() {
  Reset();
}

bool FileObject::OpenRead(std::string_view path) {
  Close();
  os::HostFile file;
  if (!file.OpenGamePath(path, os::HostFile::Mode::kRead)) return false;
  const int64_t size = file.Size();
  if (size < 0 || size > kMaxReadBytes) return false;
  bytes_.resize(static_cast<size_t>(size));
  if (size > 0 && file.Read(bytes_.data(), bytes_.size()) != size) {
    bytes_.clear();
    return false;
  }
  if (!file.GetTime(os::FileTimeKind::kLastWrite, &lastWrite_)) lastWrite_ = {};
  mode_ = Mode::kRead;
  path_ = path;
  input_.emplace(bytes_.data(), bytes_.size());
  return true;
}

bool FileObject::OpenWrite(std::string_view path) {
  Close();
  if (os::FileSystem::DirectoryExists(path)) return false;
  std::optional<std::string> hostPath = os::PathResolver::Instance().ForCreate(path);
  if (!hostPath) return false;
  mode_ = Mode::kWrite;
  path_ = path;
  hostPath_ = *std::move(hostPath);
  return true;
}

bool FileObject::Close() {
  const Mode mode = mode_;
  bool landed = true;
  if (mode == Mode::kWrite) {
    landed = os::FileSystem::WriteFileAtomically(hostPath_, std::span<const uint8_t>(bytes_));
  }
  mode_ = Mode::kClosed;
  path_.clear();
  hostPath_.clear();
  input_.reset();
  std::vector<uint8_t>().swap(bytes_);
  return mode != Mode::kClosed && landed;
}

void FileObject::Reset() {
  if (mode_ != Mode::kWrite) {
    Close();
    return;
  }
  const std::string path = path_;
  if (!Close())
    LogRuntimeDetail(path, "the written data could not be stored; the file is unchanged");
}

int64_t FileObject::Size() const {
  if (mode_ == Mode::kClosed) return -1;
  return static_cast<int64_t>(bytes_.size());
}

bool FileObject::GetLastWriteTime(os::SystemTime* out) const {
  return mode_ == Mode::kRead && os::FileTimeToLocalSystemTime(lastWrite_, out);
}
