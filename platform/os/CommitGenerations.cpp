#include "platform/os/CommitGenerations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include "platform/os/NettleSha256.h"
#include "platform/os/ReplacementFile.h"
#include "platform/os/ReplacementList.h"

namespace os {
namespace {

using Key = std::tuple<uint64_t, uint64_t, std::string>;
using List = std::map<Key, CommitGenerations::State>;

constexpr std::string_view kHead = "kvr commit generations 1";
constexpr std::string_view kLive = "live";
constexpr std::string_view kDone = "done";
constexpr size_t kGenerationBytes = 16;
// Far more than the groups of every game's slots take.
constexpr int64_t kMaxBytes = int64_t{1} << 20;

Key KeyOf(const CommitGenerations::Group& group) {
  return {group.device, group.inode, group.tag};
}

// The list of a key of the process's own.
std::mutex gMemoryMutex;
List gMemory;

std::optional<std::string> NewGeneration(std::string* why) {
  uint8_t bytes[kGenerationBytes];
  size_t done = 0;
  while (done < sizeof(bytes)) {
    const ssize_t got = getrandom(bytes + done, sizeof(bytes) - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *why = std::string("no random number for the save's generation: ") +
             std::strerror(got < 0 ? errno : EIO);
      return std::nullopt;
    }
    done += static_cast<size_t>(got);
  }
  return HexOf(bytes);
}

bool IsTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 64) return false;
  for (const char c : tag) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (c < '0' || c > '9')) return false;
  }
  return true;
}

std::optional<std::pair<Key, CommitGenerations::State>> ParseLine(std::string_view line) {
  const std::optional<uint64_t> device =
      ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
  const std::optional<uint64_t> inode =
      ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
  const std::string_view tag = ReplacementList::TakeWord(line);
  const std::string_view generation = ReplacementList::TakeWord(line);
  if (!device || !inode || !IsTag(tag) || generation.size() != 2 * kGenerationBytes ||
      !ReplacementList::ParseNumber(generation.substr(0, 16), 16) ||
      !ReplacementList::ParseNumber(generation.substr(16), 16) ||
      (line != kLive && line != kDone)) {
    return std::nullopt;
  }
  return std::pair{Key{*device, *inode, std::string(tag)},
                   CommitGenerations::State{std::string(generation), line == kDone}};
}

// The key's folder, opened and locked for as long as it lives: one engine at a time reads and
// replaces the list.
class LockedFolder {
 public:
  explicit LockedFolder(const std::filesystem::path& folder) : shown_(folder.string()) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
      why_ = shown_ + ": " + std::strerror(errno);
      return;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || info.st_uid != geteuid()) {
      why_ = shown_ + ": not this user's folder";
      Close();
      return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      why_ = shown_ + ": cannot be locked (" + std::strerror(errno) + ")";
      Close();
      return;
    }
  }
  ~LockedFolder() { Close(); }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  const std::string& Why() const { return why_; }
  std::string Shown(const std::string& name) const { return shown_ + "/" + name; }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);  // the lock goes with it
    fd_ = -1;
  }

  std::string shown_;
  std::string why_;
  int fd_ = -1;
};

// The bytes of the list file, at most kMaxBytes; empty when there is none; nothing, with why, when
// it is no regular file of this user's. (The list is read here, not through HostFile: no game's
// file, it is the one file HostFile refuses besides the key.)
std::optional<std::string> ReadText(const LockedFolder& folder, std::string* why) {
  const std::string shown = folder.Shown(CommitGenerations::kFileName);
  const int fd = openat(folder.Get(), CommitGenerations::kFileName,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return std::string();
  if (fd < 0) {
    *why = shown + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  std::string text;
  bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
              info.st_size <= kMaxBytes;
  if (read) text.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (read && done < text.size()) {
    const ssize_t got = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    read = got > 0;
    if (read) done += static_cast<size_t>(got);
  }
  close(fd);
  if (!read) {
    *why = shown + ": no list of this user's (a regular file of at most 1 MiB, the user's own)";
    return std::nullopt;
  }
  return text;
}

// The list as it stands in the locked folder: empty when there is none. Lines that are no
// group's are dropped, saying so.
std::optional<List> ReadList(const LockedFolder& folder, std::string* why) {
  const std::optional<std::string> text = ReadText(folder, why);
  if (!text) return std::nullopt;
  List list;
  size_t dropped = 0;
  size_t start = 0;
  for (size_t number = 0; start < text->size(); ++number) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (number == 0 && line == kHead) continue;
    const auto entry = number == 0 ? std::nullopt : ParseLine(line);
    if (entry) {
      list.insert(*entry);
    } else {
      ++dropped;
    }
  }
  if (dropped > 0) {
    std::fprintf(stderr,
                 "kvr: %s: %zu damaged lines are dropped; a save cut short that they named is "
                 "left as it is\n",
                 folder.Shown(CommitGenerations::kFileName).c_str(), dropped);
  }
  return list;
}

bool WriteList(const LockedFolder& folder, const List& list, std::string* why) {
  const std::string shown = folder.Shown(CommitGenerations::kFileName);
  std::string text = std::string(kHead) + "\n";
  for (const auto& [key, state] : list) {
    const auto& [device, inode, tag] = key;
    text += std::to_string(device) + " " + std::to_string(inode) + " " + tag + " " +
            state.generation + " " + std::string(state.carriedOut ? kDone : kLive) + "\n";
  }
  if (static_cast<int64_t>(text.size()) > kMaxBytes) {
    *why = shown + ": more saves under way than it may hold";
    return false;
  }
  (void)ReplacementFile::RemoveLeftoversAt(folder.Get(), CommitGenerations::kFileName,
                                           folder.Shown(""));
  const std::string temporary =
      std::string(CommitGenerations::kFileName) + ".tmp" + std::to_string(getpid());
  (void)unlinkat(folder.Get(), temporary.c_str(), 0);
  const int fd = openat(folder.Get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  size_t done = 0;
  while (written && done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (put == 0) errno = ENOSPC;
    if (written) done += static_cast<size_t>(put);
  }
  written = written && fsync(fd) == 0;
  int error = errno;
  if (fd >= 0) close(fd);
  // The list is durable before what relies on it: a save's first sealed line, or its commit
  // files going.
  written = written && renameat(folder.Get(), temporary.c_str(), folder.Get(),
                                CommitGenerations::kFileName) == 0;
  if (written && fsync(folder.Get()) != 0 && errno != EINVAL) written = false;
  if (!written) {
    error = errno != 0 ? errno : error;
    (void)unlinkat(folder.Get(), temporary.c_str(), 0);
    *why = shown + ": cannot be written (" + std::strerror(error) + ")";
  }
  return written;
}

// Reads the list, lets `change` change it, and writes it back when it changed.
template <typename Change>
bool Update(const std::filesystem::path& folderPath, std::string* why, Change change) {
  if (folderPath.empty()) {
    std::lock_guard lock(gMemoryMutex);
    change(gMemory);
    return true;
  }
  const LockedFolder folder(folderPath);
  if (!folder.IsOpen()) {
    *why = folder.Why();
    return false;
  }
  std::optional<List> list = ReadList(folder, why);
  if (!list) return false;
  const List before = *list;
  change(*list);
  return *list == before || WriteList(folder, *list, why);
}

}  // namespace

std::optional<std::string> CommitGenerations::Begin(const Group& group, std::string* why) const {
  std::optional<std::string> generation = NewGeneration(why);
  if (!generation) return std::nullopt;
  const bool recorded = Update(folder_, why, [&](List& list) {
    list[KeyOf(group)] = State{*generation, /*carriedOut=*/false};
  });
  if (!recorded) return std::nullopt;
  return generation;
}

std::optional<CommitGenerations::State> CommitGenerations::Of(const Group& group,
                                                              std::string* why) const {
  std::optional<State> state;
  const bool read = Update(folder_, why, [&](List& list) {
    const auto found = list.find(KeyOf(group));
    if (found != list.end()) state = found->second;
  });
  if (!read) return std::nullopt;
  why->clear();
  return state;
}

bool CommitGenerations::MarkCarriedOut(const Group& group, const std::string& generation,
                                       std::string* why) const {
  return Update(folder_, why, [&](List& list) {
    const auto found = list.find(KeyOf(group));
    if (found != list.end() && found->second.generation == generation) {
      found->second.carriedOut = true;
    }
  });
}

void CommitGenerations::End(const Group& group, const std::string& generation) const {
  std::string why;
  const bool ended = Update(folder_, &why, [&](List& list) {
    const auto found = list.find(KeyOf(group));
    if (found != list.end() && found->second.generation == generation) list.erase(found);
  });
  if (!ended) {
    std::fprintf(stderr, "kvr: the generation of a save that ended is not forgotten: %s\n",
                 why.c_str());
  }
}

}  // namespace os
