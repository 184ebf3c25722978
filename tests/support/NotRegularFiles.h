#pragma once

// Files that are no regular files, put where a game or the player expects one: a FIFO (an open
// that waits for its other end would hang), a socket, a folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace special_files {

// A listening Unix socket bound at a path, closed at the end of the scope (its name stays).
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path)
      : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (fd_ < 0 || path.size() >= sizeof(address.sun_path) ||
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd_, 1) != 0) {
      ADD_FAILURE() << "no socket at " << path << ": " << std::strerror(errno);
    }
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

enum class Kind { kFifo, kSocket, kFolder };

struct Special {
  Kind kind;
  const char* problem;  // what the engine says the path holds
};

// Each kind with the words of its refusal.
inline constexpr Special kSpecials[] = {{Kind::kFifo, "a FIFO, no regular file"},
                                        {Kind::kSocket, "a socket, no regular file"},
                                        {Kind::kFolder, "a folder"}};

// Makes `kind` at `path`; a socket lives as long as the returned object.
[[nodiscard]] inline std::unique_ptr<BoundSocket> Make(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::kFifo:
      EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
      return nullptr;
    case Kind::kSocket:
      return std::make_unique<BoundSocket>(path);
    case Kind::kFolder:
      EXPECT_TRUE(std::filesystem::create_directory(path)) << path;
      return nullptr;
  }
  return nullptr;
}

}  // namespace special_files
