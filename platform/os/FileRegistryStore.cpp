#include "platform/os/FileRegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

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

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes, size_t size) {
  bytes.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return true;
}

void SyncFolder(const std::filesystem::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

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
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (fd.Get() < 0 || !ReadAll(fd.Get(), text, static_cast<size_t>(current.size))) return;
  tree = RegistryTree::Parse(text);
}

bool FileRegistryStore::Write(const RegistryTree& changed) {
  // Only the holder of the lock writes the temporary file, so one fixed name serves; a stale
  // one left by a process that died mid-write is simply replaced.
  const std::filesystem::path temporary = file.string() + ".tmp";
  const std::string text = changed.Serialize();
  {
    Descriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.Get() < 0) return false;
    if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(file.parent_path());
  return true;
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
