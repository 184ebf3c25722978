/*
 * Finds, makes and reads the user's sealing key, and computes and checks seals with it. ForWriting
 * is the way in: it tries Read, runs Create only when nothing stands at the key's name, then reads
 * again, and falls back to OwnKey when what stands there cannot be used. The resulting object
 * carries the key bytes and whether they belong to this process alone, which decides where
 * Generations keeps its list. Seal and Opens depend on that object, while Overlaps compares paths
 * only and needs no key.
 */
#include "platform/os/CommitKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/FileDoor.h"
#include "platform/os/NettleSha256.h"
#include "platform/os/RandomBytes.h"
#include "platform/os/UserFolders.h"

namespace os {
namespace {

// First line of every sealed message, so changing it makes all seals written before stop opening.
constexpr std::string_view kSealHead = "kvr seal 4";

std::string Reason(const std::filesystem::path& path, const std::string& what) {
  return path.string() + ": " + what;
}

// Only ASCII letters change; the bytes of other UTF-8 characters pass through as they are.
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
  // The weak form resolves the part of the path that exists and keeps the rest, so a folder not
  // made yet still gets an answer. On an error the written form stands in for both.
  std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
  if (error) real = absolute;
  // "/home/a/" becomes "/home/a", while "/" keeps its one character, which Overlaps tests for.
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

bool CommitKey::MakeFolder() {
  const KeptFolderPass pass;
  const std::filesystem::path folder = Folder();
  if (!FileDoor::MakeFolders(folder.parent_path().string(), 0755, &pass)) return false;
  const std::optional<FileDoor::Spot> spot = FileDoor::Find(folder.string());
  if (!spot) return false;
  if (!FileDoor::MakeFolder(spot->folder.Get(), spot->name, folder.string(), 0700, &pass) &&
      errno != EEXIST) {
    return false;
  }
  // Readable by the user alone, also when something else made it first.
  const int fd = openat(spot->folder.Get(), spot->name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Checked and changed through the descriptor, so both concern the same folder even if the name
  // is moved meanwhile. The mask takes in the set-id and sticky bits: 01700 is also put back to
  // 0700.
  const bool mine = fstat(fd, &info) == 0 && info.st_uid == geteuid() &&
                    ((info.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
  close(fd);
  return mine;
}

bool CommitKey::RepairKeptName(const std::filesystem::path& path) {
  const KeptFolderPass pass;
  const std::optional<FileDoor::Spot> spot = FileDoor::Find(path.string());
  struct stat info {};
  // A link is not followed, so one that leads to a folder is left alone.
  if (!spot || fstatat(spot->folder.Get(), spot->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return false;
  }
  // Only a game's statement, before the door kept them out, made folders at these names; an
  // empty one holds nothing of anyone's.
  if (!FileDoor::RemoveEmptyFolder(spot->folder.Get(), spot->name, path.string(), &pass)) {
    return false;
  }
  std::fprintf(stderr,
               "kvr: %s: an empty folder stood where the engine keeps a file of its own: it was "
               "removed\n",
               path.c_str());
  return true;
}

std::optional<CommitKey> CommitKey::Read(const std::filesystem::path& path, std::string* why) {
  // Without O_NONBLOCK, a named pipe at this name would hold up the open until a writer came.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    fd = -1;
    // Set after close, which could change errno. ENOENT makes a removed folder look like a key
    // never made, and ForWriting then creates one.
    errno = RepairKeptName(path) ? ENOENT : EISDIR;
  }
  if (fd < 0) {
    *why = Reason(path, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return std::nullopt;
  }
  std::array<uint8_t, kBytes> bytes{};
  // Stays -1 when a check below fails, so the single length comparison covers a refused file, a
  // failed read and a short one.
  ssize_t got = -1;
  // Any permission for group or others refuses the file: 0600 and 0400 pass, 0640 leaves 040 and
  // does not.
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
  std::array<uint8_t, kBytes> bytes{};
  if (!RandomBytes(bytes)) {
    *random = false;
    *why = Reason(path, std::string("no random bytes for a key: ") + std::strerror(errno));
    return false;
  }
  const KeptFolderPass pass;
  std::optional<FileDoor::Spot> spot;
  if (MakeFolder()) spot = FileDoor::Find(path.string());
  // EEXIST counts as success because another process placed its key first; the bytes drawn here
  // are then dropped, and the caller must read the file to learn the key in force.
  const bool linked = spot && (FileDoor::PlaceNew(spot->folder.Get(), spot->name, path.string(),
                                                  bytes, 0600, FileDoor::Placement::kLink, &pass) ||
                               errno == EEXIST);
  if (!linked) *why = Reason(path, std::string("cannot be made (") + std::strerror(errno) + ")");
  return linked;
}

std::optional<CommitKey> CommitKey::ForWriting(std::string* why) {
  const std::filesystem::path path = KeyPath();
  std::string unusable;
  if (std::optional<CommitKey> key = Read(path, &unusable)) return key;
  std::error_code error;
  // Looks at the name itself, so a dangling link counts as present and leads to OwnKey, not to
  // Create.
  const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
  if (missing) {
    bool random = true;
    if (!Create(path, &unusable, &random)) {
      // Without a folder it can write, the engine keeps no list of the saves under way: no save
      // could be finished or dropped after a cut, with a key of its own or not.
      *why = random ? unusable + "; saves need a config folder the engine can write" : unusable;
      return std::nullopt;
    }
    if (std::optional<CommitKey> key = Read(path, &unusable)) return key;
  }
  std::optional<CommitKey> own = OwnKey(unusable);
  if (!own) *why = Reason(path, "unusable (" + unusable + "), and no random bytes for a key");
  return own;
}

// The bytes are drawn once and shared by all later calls, so a seal made earlier in this process
// still opens. A failed draw stores nothing, and the next call tries again.
std::optional<CommitKey> CommitKey::OwnKey(const std::string& why) {
  static std::mutex mutex;
  static std::optional<std::array<uint8_t, kBytes>> ownBytes;
  std::lock_guard lock(mutex);
  if (!ownBytes) {
    std::array<uint8_t, kBytes> bytes{};
    if (!RandomBytes(bytes)) return std::nullopt;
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
  // An empty path makes CommitGenerations keep its list in memory, so it ends with the process, as
  // the key does.
  return CommitGenerations(own_ ? std::filesystem::path() : Folder());
}

std::string CommitKey::Seal(const Binding& binding, std::string_view purpose,
                            std::string_view text) const {
  // For purpose "commit", device 5, inode 12 and tag "a", the message is the head, "commit", "5
  // 12", "a" and the generation, a line each, then the text. The text goes last since it may hold
  // line breaks; one in an earlier field would blur where the fields end.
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

bool CommitKey::Overlaps(const std::string& hostFolder, bool followsText) {
  for (const std::string& kept : BothForms(Folder())) {
    for (const std::string& folder : BothForms(hostFolder)) {
      // "/" needs its own test, since adding a separator gives "//", which starts no kept path.
      // The separator keeps a sibling such as "commits2" from counting as inside "commits".
      if (folder == "/" || kept == folder || folder.starts_with(kept + "/")) return true;
      // With a kept path under "/home/a/.config", the folder "/home/a/.con" overlaps only when
      // followsText is set, as a name beginning "fig" would complete it; otherwise "/home/a/.con/"
      // is compared and does not match.
      if (kept.starts_with(followsText ? folder : folder + "/")) return true;
    }
  }
  return false;
}

}  // namespace os
