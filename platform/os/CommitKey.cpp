#include "platform/os/CommitKey.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/Sha256.h"
#include "platform/os/UserFolders.h"

namespace os {
namespace {

bool RandomBytes(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string Reason(const std::filesystem::path& path, const std::string& what) {
  return path.string() + ": " + what;
}

}  // namespace

std::filesystem::path CommitKey::DefaultPath() {
  return UserFolders::ConfigHome() / "kvr" / "commit.key";
}

std::optional<CommitKey> CommitKey::Read(const std::filesystem::path& path, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = Reason(path, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  std::array<uint8_t, kBytes> bytes{};
  ssize_t got = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kBytes)) {
    got = pread(fd, bytes.data(), bytes.size(), 0);
  }
  close(fd);
  if (got != static_cast<ssize_t>(kBytes)) {
    *why = Reason(path,
                  "no key of this user's (a regular file of 32 bytes, the user's own, readable by "
                  "no one else)");
    return std::nullopt;
  }
  return CommitKey(bytes);
}

// Written whole under a name of this process's, then linked into place: another process that
// makes the key at the same time either wins or reads the one that won.
bool CommitKey::Create(const std::filesystem::path& path, std::string* why) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  (void)chmod(path.parent_path().c_str(), 0700);
  std::array<uint8_t, kBytes> bytes{};
  if (!RandomBytes(bytes.data(), bytes.size())) {
    *why = Reason(path, std::string("no random bytes: ") + std::strerror(errno));
    return false;
  }
  const std::string temporary = path.string() + ".new" + std::to_string(getpid());
  (void)unlink(temporary.c_str());
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = Reason(path, std::strerror(errno));
    return false;
  }
  const bool written =
      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(kBytes) && fsync(fd) == 0;
  const int writeError = errno;
  close(fd);
  const bool linked = written && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
  const int linkError = errno;
  (void)unlink(temporary.c_str());
  if (!linked) *why = Reason(path, std::strerror(written ? linkError : writeError));
  return linked;
}

std::optional<CommitKey> CommitKey::ForReading(std::string* why) {
  return Read(DefaultPath(), why);
}

CommitKey CommitKey::ForWriting() {
  return ForWriting({});
}

CommitKey CommitKey::ForWriting(const std::vector<std::string>& reachable) {
  const std::filesystem::path path = DefaultPath();
  std::string why;
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(path.parent_path(), error).string() + "/";
  for (const std::string& place : reachable) {
    const std::string real = std::filesystem::weakly_canonical(place, error).string();
    if (!real.empty() && folder.string().starts_with(real == "/" ? real : real + "/")) {
      why = path.string() + ": it lies in " + place + ", where a game's statements can reach it";
      return OwnKey(why);
    }
  }
  if (std::optional<CommitKey> key = Read(path, &why)) return *key;
  std::string created;
  const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
  if (missing && Create(path, &created)) {
    if (std::optional<CommitKey> key = Read(path, &why)) return *key;
  } else if (!created.empty()) {
    why = created;
  }
  return OwnKey(why);
}

CommitKey CommitKey::OwnKey(const std::string& why) {
  static std::once_flag told;
  static std::array<uint8_t, kBytes> ownBytes{};
  std::call_once(told, [&] {
    if (!RandomBytes(ownBytes.data(), ownBytes.size())) ownBytes.fill(0);
    std::fprintf(stderr,
                 "kvr: the key that seals the commits of saves cannot be used (%s): this process "
                 "seals its own with a key of its own; a save it leaves unfinished is left as it "
                 "is at the next start\n",
                 why.c_str());
  });
  return CommitKey(ownBytes);
}

std::string CommitKey::Seal(std::string_view text) const {
  return HexOf(HmacSha256(bytes_, text));
}

bool CommitKey::Opens(std::string_view text, std::string_view seal) const {
  const std::string expected = Seal(text);
  if (seal.size() != expected.size()) return false;
  uint8_t difference = 0;
  for (size_t i = 0; i < seal.size(); ++i) {
    difference |= static_cast<uint8_t>(seal[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace os
