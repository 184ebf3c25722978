#include "engine/commands/FileObject.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/DataMessages.h"
#include "engine/script/RuntimeError.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"

namespace {

// The files open for writing, with the thread that opened them (the one that owns them) and
// their game paths.
class OpenWrites {
 public:
  struct Entry {
    FileObject* file;
    std::thread::id owner;
    std::string path;
  };
  void Add(FileObject* file, std::string path) {
    std::lock_guard lock(mutex_);
    entries_.push_back({file, std::this_thread::get_id(), std::move(path)});
  }
  void Remove(const FileObject* file) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [file](const Entry& e) { return e.file == file; });
  }
  std::vector<Entry> Copy() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

OpenWrites& TheOpenWrites() {
  static OpenWrites writes;
  return writes;
}

}  // namespace

FileObject::~FileObject() {
  Reset();
}

std::string FileObject::ReadWhole(std::string_view path) {
  const std::optional<std::string> hostPath = os::PathResolver::Instance().FindExisting(path);
  if (!hostPath) return "there is no such file";
  if (os::FileSystem::DirectoryExists(path)) return "it is a folder";
  os::HostFile file;
  if (!file.Open(*hostPath, os::HostFile::Mode::kRead)) {
    // "a FIFO, no regular file", "a socket, ..." say what it is; the rest are the system's words.
    const std::string& problem = file.Problem();
    return problem.rfind("a ", 0) == 0 ? "it is " + problem : problem;
  }
  const int64_t size = file.Size();
  if (size < 0) return std::strerror(errno);
  if (size > kMaxReadBytes) return "it is larger than " + std::to_string(kMaxReadBytes) + " bytes";
  bytes_.resize(static_cast<size_t>(size));
  if (size > 0 && file.Read(bytes_.data(), bytes_.size()) != size) {
    bytes_.clear();
    return "it could not be read whole";
  }
  if (!file.GetTime(os::FileTimeKind::kLastWrite, &lastWrite_)) lastWrite_ = {};
  return {};
}

bool FileObject::OpenRead(std::string_view path) {
  Close();
  const std::string why = ReadWhole(path);
  if (!why.empty()) {
    closedBecause_ = "opening \"" + os::Cp932ToUtf8Lossy(path) + "\" for reading failed: " + why;
    return false;
  }
  mode_ = Mode::kRead;
  path_ = path;
  input_.emplace(bytes_.data(), bytes_.size());
  return true;
}

bool FileObject::OpenWrite(std::string_view path) {
  Close();
  const std::string failed = "opening \"" + os::Cp932ToUtf8Lossy(path) + "\" for writing failed: ";
  os::ReplacementGroup* group = os::ReplacementGroup::Staging();
  std::optional<std::string> hostPath = os::PathResolver::Instance().ForCreate(path);
  // A file of a save that cannot be opened drops the whole save, even when the game tests the
  // result and goes on: the slot never holds part of one.
  const auto refuse = [&](const std::string& why, int error) {
    closedBecause_ = failed + why;
    if (group != nullptr) group->FailFor(hostPath.value_or(os::Cp932ToUtf8Lossy(path)), error);
    return false;
  };
  if (os::FileSystem::DirectoryExists(path)) return refuse("it is a folder", EISDIR);
  if (!hostPath) return refuse("its folder does not exist", ENOENT);
  // A save under way learns of the file before its temporary file is made, so that a save cut
  // short leaves nothing behind for long, and makes it in the folder it holds for it; a group
  // that has failed fails the file when it closes.
  const bool begun =
      group != nullptr ? group->Begin(replacement_, *hostPath) : replacement_.Begin(*hostPath);
  if (!begun) {
    const int error = errno != 0 ? errno : EIO;
    return refuse(std::string("the file could not be created (") + std::strerror(error) + ")",
                  error);
  }
  mode_ = Mode::kWrite;
  path_ = path;
  TheOpenWrites().Add(this, path_);
  return true;
}

std::string FileObject::WhyNotOpenFor(Mode mode) const {
  if (mode_ == Mode::kClosed) return closedBecause_;
  if (mode_ == mode) return {};
  return "\"" + os::Cp932ToUtf8Lossy(path_) + "\" is open for " +
         (mode_ == Mode::kRead ? "reading" : "writing");
}

bool FileObject::Close() {
  const Mode mode = mode_;
  bool landed = true;
  if (mode == Mode::kWrite) {
    TheOpenWrites().Remove(this);
    landed = Land();
  }
  if (mode != Mode::kClosed) closedBecause_ = "\"" + os::Cp932ToUtf8Lossy(path_) + "\" was closed";
  mode_ = Mode::kClosed;
  path_.clear();
  input_.reset();
  std::vector<uint8_t>().swap(bytes_);
  return mode != Mode::kClosed && landed;
}

// While a save gathers its files, the bytes join its group and land when it commits.
bool FileObject::Land() {
  const std::span<const uint8_t> bytes(bytes_);
  os::ReplacementGroup* group = os::ReplacementGroup::Staging();
  const bool landed = group != nullptr ? group->Stage(replacement_, bytes)
                                       : replacement_.Write(bytes) && replacement_.Commit();
  replacement_.Abandon();
  return landed;
}

void FileObject::Reset() {
  if (mode_ != Mode::kWrite) {
    Close();
    return;
  }
  const std::string path = path_;
  if (!Close()) LogRuntimeDetail(path, NotStoredText(path, errno));
}

std::string FileObject::NotStoredText(const std::string& path, int error) {
  return "the written data could not be stored (" + WriteReason(path, error) +
         "); the file is unchanged";
}

void FileObject::LandOpenWrites() {
  for (const OpenWrites::Entry& entry : TheOpenWrites().Copy()) {
    if (entry.owner != std::this_thread::get_id()) {
      LogRuntimeDetail(entry.path,
                       "open for writing on another thread when the engine ended: "
                       "the written data is not stored");
      continue;
    }
    // A save the end cuts short keeps its slot as it was: what it gathered is not stored.
    if (os::ReplacementGroup::Staging() != nullptr) {
      (void)entry.file->Close();
      LogRuntimeDetail(entry.path,
                       "open for writing in a save that the engine's end cut short: the "
                       "written data is not stored");
      continue;
    }
    const bool landed = entry.file->Close();
    LogRuntimeDetail(entry.path, landed ? "still open for writing when the engine ended: the "
                                          "written data is stored"
                                        : NotStoredText(entry.path, errno));
  }
}

std::string WhyNotOpenFor(const FileObject* file, FileObject::Mode mode) {
  return file != nullptr ? file->WhyNotOpenFor(mode) : "no file variable";
}

int64_t FileObject::Size() const {
  if (mode_ == Mode::kClosed) return -1;
  return static_cast<int64_t>(bytes_.size());
}

bool FileObject::GetLastWriteTime(os::SystemTime* out) const {
  return mode_ == Mode::kRead && os::FileTimeToLocalSystemTime(lastWrite_, out);
}
