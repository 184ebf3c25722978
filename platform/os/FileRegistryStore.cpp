#include "platform/os/FileRegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/UserFolders.h"

namespace os {
namespace {

// A store larger than this is not the engine's: it is read as empty rather than loaded whole.
constexpr int64_t kMaxStoreSize = 64 << 20;

// Closes a descriptor on every path out of a scope; closing a lock file's descriptor also
// releases its lock.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int Get() const { return fd; }

 private:
  int fd;
};

}  // namespace

FileRegistryStore::FileRegistryStore(std::filesystem::path file) : file(std::move(file)) {}

std::filesystem::path FileRegistryStore::DefaultPath() {
  return UserFolders::ConfigHome() / "kvr" / "registry";
}

FileRegistryStore::FileIdentity FileRegistryStore::Identify(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void FileRegistryStore::ReloadIfChanged() {
  const FileIdentity current = Identify(file);
  if (current == loaded) return;
  loaded = current;
  tree = RegistryTree();
  if (!current.exists || current.size > kMaxStoreSize) return;
  HostFile in;
  std::string text(static_cast<size_t>(current.size), '\0');
  if (!in.Open(file.string(), HostFile::Mode::kRead)) return;
  const int64_t got = in.Read(text.data(), text.size());
  if (got < 0) return;
  text.resize(static_cast<size_t>(got));
  tree = RegistryTree::Parse(text);
}

bool FileRegistryStore::Write(const RegistryTree& changed) {
  const std::string text = changed.Serialize();
  return FileSystem::WriteFileAtomically(
      file.string(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool FileRegistryStore::Inspect(const std::function<bool(const RegistryTree&)>& reader) {
  std::lock_guard lock(mutex);
  ReloadIfChanged();
  return reader(tree);
}

bool FileRegistryStore::Modify(const std::function<bool(RegistryTree&)>& writer) {
  std::lock_guard lock(mutex);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const std::filesystem::path lockPath = file.string() + ".lock";
  Descriptor lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (lockFd.Get() < 0) return false;
  while (::flock(lockFd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  ReloadIfChanged();
  RegistryTree changed = tree;
  if (!writer(changed)) return false;
  if (changed == tree) return true;
  if (!Write(changed)) return false;
  tree = std::move(changed);
  loaded = Identify(file);
  return true;
}

}  // namespace os
