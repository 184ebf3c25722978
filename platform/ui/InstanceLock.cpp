#include "platform/ui/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/os/FileDoor.h"

namespace kvr::ui {
namespace {

// FNV-1a over the title bytes: the file name stays short and free of path characters whatever
// the title holds.
uint64_t HashTitle(const std::string& title) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : title) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string DefaultFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    return runtime;
  }
  return "/tmp";
}

}  // namespace

InstanceLock::~InstanceLock() {
  Release();
}

std::string InstanceLock::LockPath(const std::string& title, const std::string& folder) {
  char name[64];
  std::snprintf(name, sizeof(name), "/kvr-%016llx.lock",
                static_cast<unsigned long long>(HashTitle(title)));
  return (folder.empty() ? DefaultFolder() : folder) + name;
}

bool InstanceLock::Acquire(const std::string& title, const std::string& folder) {
  Release();
  const std::string path = LockPath(title, folder);
  const std::optional<os::FileDoor::Spot> spot = os::FileDoor::Find(path);
  const int fd =
      spot ? os::FileDoor::Open(spot->folder.Get(), spot->name, path, O_RDWR | O_CREAT, 0600) : -1;
  // A lock folder that cannot be used does not stop the game: only a lock held elsewhere does.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kvr::ui
