#include "platform/os/CommitKey.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/NettleSha256.h"
#include "platform/os/UserFolders.h"

namespace os {
namespace {

constexpr std::string_view kSealHead = "kvr seal 4";

bool RandomBytes(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = EIO;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string Reason(const std::filesystem::path& path, const std::string& what) {
  return path.string() + ": " + what;
}

bool IsFile(const std::filesystem::path& path, uint64_t device, uint64_t inode) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The path as written (absolute, without "." or ".." parts) and as its links lead.
std::array<std::string, 2> BothForms(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
  if (error) real = absolute;
  const auto trimmed = [](std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return Lower(std::move(text));
  };
  return {trimmed(absolute.string()), trimmed(real.string())};
}

}  // namespace

std::filesystem::path CommitKey::Folder() {
  return UserFolders::ConfigHome() / "kvr" / "commits";
}

std::filesystem::path CommitKey::KeyPath() {
  return Folder() / "commit.key";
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
  return CommitKey(bytes, /*own=*/false);
}

// Written whole under a name of this process's, then linked into place: another process that
// makes the key at the same time either wins or reads the one that won.
bool CommitKey::Create(const std::filesystem::path& path, std::string* why, bool* random) {
  *random = true;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  (void)chmod(path.parent_path().c_str(), 0700);
  std::array<uint8_t, kBytes> bytes{};
  if (!RandomBytes(bytes.data(), bytes.size())) {
    *random = false;
    *why = Reason(path, std::string("no random bytes for a key: ") + std::strerror(errno));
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

std::optional<CommitKey> CommitKey::ForWriting(std::string* why) {
  const std::filesystem::path path = KeyPath();
  std::string unusable;
  if (std::optional<CommitKey> key = Read(path, &unusable)) return key;
  std::error_code error;
  const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
  if (missing) {
    bool random = true;
    if (Create(path, &unusable, &random)) {
      if (std::optional<CommitKey> key = Read(path, &unusable)) return key;
    } else if (!random) {
      *why = unusable;
      return std::nullopt;
    }
  }
  std::optional<CommitKey> own = OwnKey(unusable);
  if (!own) *why = Reason(path, "unusable (" + unusable + "), and no random bytes for a key");
  return own;
}

std::optional<CommitKey> CommitKey::OwnKey(const std::string& why) {
  static std::mutex mutex;
  static std::optional<std::array<uint8_t, kBytes>> ownBytes;
  std::lock_guard lock(mutex);
  if (!ownBytes) {
    std::array<uint8_t, kBytes> bytes{};
    if (!RandomBytes(bytes.data(), bytes.size())) return std::nullopt;
    ownBytes = bytes;
    std::fprintf(stderr,
                 "kvr: the key that seals the commits of saves cannot be used (%s): this process "
                 "seals its own with a key of its own; a save it leaves unfinished is left as it "
                 "is at the next start\n",
                 why.c_str());
  }
  return CommitKey(*ownBytes, /*own=*/true);
}

CommitGenerations CommitKey::Generations() const {
  return CommitGenerations(own_ ? std::filesystem::path() : Folder());
}

std::string CommitKey::Seal(const Binding& binding, std::string_view purpose,
                            std::string_view text) const {
  std::string message = std::string(kSealHead) + "\n" + std::string(purpose) + "\n" +
                        std::to_string(binding.device) + " " + std::to_string(binding.inode) +
                        "\n" + binding.tag + "\n" + binding.generation + "\n";
  message += text;
  return HexOf(HmacSha256(bytes_, message));
}

bool CommitKey::Opens(const Binding& binding, std::string_view purpose, std::string_view text,
                      std::string_view seal) const {
  return EqualInConstantTime(Seal(binding, purpose, text), seal);
}

bool CommitKey::IsKeptFile(uint64_t device, uint64_t inode) {
  return IsFile(KeyPath(), device, inode) ||
         IsFile(Folder() / CommitGenerations::kFileName, device, inode);
}

bool CommitKey::IsKeptFolder(uint64_t device, uint64_t inode) {
  return IsFile(Folder(), device, inode);
}

bool CommitKey::Overlaps(const std::string& hostFolder, bool followsText) {
  for (const std::string& kept : BothForms(Folder())) {
    for (const std::string& folder : BothForms(hostFolder)) {
      if (folder == "/" || kept == folder || folder.starts_with(kept + "/")) return true;
      if (kept.starts_with(followsText ? folder : folder + "/")) return true;
    }
  }
  return false;
}

}  // namespace os
