#include "platform/os/CommitGenerations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include "platform/os/CommitKey.h"
#include "platform/os/FileDoor.h"
#include "platform/os/NettleSha256.h"
#include "platform/os/RandomBytes.h"
#include "platform/os/ReplacementList.h"

namespace os {
namespace {

using Key = std::tuple<uint64_t, uint64_t, std::string>;
// What a line holds besides its key: the group's state, and its folder's birth time and path.
struct Line {
  CommitGenerations::State state;
  uint64_t birth = 0;
  std::string folder;  // empty in a line of the first version of the list, which kept none
  bool operator==(const Line&) const = default;
};
using List = std::map<Key, Line>;

constexpr std::string_view kHead = "kvr commit generations 2";
// Its lines name no folder, so nothing can tell whether they are still true: each is kept only
// while its own group claims it.
constexpr std::string_view kFirstHead = "kvr commit generations 1";
constexpr std::string_view kLive = "live";
constexpr std::string_view kDone = "done";
constexpr size_t kGenerationBytes = 16;
// Far more than the groups of every game's slots take.
constexpr int64_t kMaxBytes = int64_t{1} << 20;
// Folders a list that is full names, at most.
constexpr size_t kFoldersNamed = 8;

Key KeyOf(const CommitGenerations::Group& group) {
  return {group.device, group.inode, group.tag};
}

// The list of a key of the process's own.
std::mutex gMemoryMutex;
List gMemory;

std::optional<std::string> NewGeneration(std::string* why) {
  uint8_t bytes[kGenerationBytes];
  if (!RandomBytes(bytes)) {
    *why = std::string("no random number for the save's generation: ") + std::strerror(errno);
    return std::nullopt;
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

bool IsGeneration(std::string_view generation) {
  return generation.size() == 2 * kGenerationBytes &&
         ReplacementList::ParseNumber(generation.substr(0, 16), 16) &&
         ReplacementList::ParseNumber(generation.substr(16), 16);
}

// A line of the list ("first" for one of the first version, which has no birth time and no
// folder); nothing when it is no group's.
std::optional<std::pair<Key, Line>> ParseLine(std::string_view line, bool first) {
  const std::optional<uint64_t> device =
      ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
  const std::optional<uint64_t> inode =
      ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
  const std::optional<uint64_t> birth =
      first ? uint64_t{0} : ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
  const std::string_view tag = ReplacementList::TakeWord(line);
  const std::string_view generation = ReplacementList::TakeWord(line);
  std::string_view state = line;
  std::optional<std::string> folder = std::string();
  if (!first) {
    state = ReplacementList::TakeWord(line);
    folder = ReplacementList::Unescape(line);
  }
  if (!device || !inode || !birth || !IsTag(tag) || !IsGeneration(generation) ||
      (state != kLive && state != kDone) || !folder || (!first && folder->empty())) {
    return std::nullopt;
  }
  return std::pair{Key{*device, *inode, std::string(tag)},
                   Line{{std::string(generation), state == kDone}, *birth, *folder}};
}

// The identity of a folder as a group knows it.
struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t birth = 0;
};

std::optional<Identity> IdentityAt(int at, const char* path, int flags) {
  struct statx info {};
  if (statx(at, path, flags, STATX_INO | STATX_BTIME | STATX_TYPE, &info) != 0) {
    return std::nullopt;
  }
  Identity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0};
  if ((info.stx_mask & STATX_BTIME) != 0) {
    identity.birth =
        static_cast<uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
  }
  return identity;
}

// Two birth times are of different folders only when both are known.
bool SameBirth(uint64_t one, uint64_t other) {
  return one == 0 || other == 0 || one == other;
}

// Whether a line still stands for a save under way or cut short: its folder stands at its path
// with its identity and holds one of its group's commit files.
bool IsTrue(const Key& key, const Line& line) {
  if (line.folder.empty()) return false;
  const std::optional<Identity> now = IdentityAt(AT_FDCWD, line.folder.c_str(), 0);
  const auto& [device, inode, tag] = key;
  if (!now || now->device != device || now->inode != inode || !SameBirth(now->birth, line.birth)) {
    return false;
  }
  const int folder = open(line.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat info {};
  const bool held = fstatat(folder, (tag + CommitGenerations::kJournalSuffix).c_str(), &info,
                            AT_SYMLINK_NOFOLLOW) == 0 ||
                    fstatat(folder, (tag + CommitGenerations::kCommitSuffix).c_str(), &info,
                            AT_SYMLINK_NOFOLLOW) == 0;
  close(folder);
  return held;
}

// Drops the lines that are no longer true, but the one a call decides itself.
void Prune(List& list, const std::optional<Key>& exempt) {
  std::erase_if(list, [&](const auto& entry) {
    return entry.first != exempt && !IsTrue(entry.first, entry.second);
  });
}

// The group's line, when it is that group's: a line of a folder of the same device and inode
// but another birth time is of a folder that is gone, and is dropped. A line of the first
// version is claimed, and from then on names the group's folder.
Line* LineOf(List& list, const CommitGenerations::Group& group) {
  const auto found = list.find(KeyOf(group));
  if (found == list.end()) return nullptr;
  Line& line = found->second;
  if (!line.folder.empty() && !SameBirth(line.birth, group.birth)) {
    list.erase(found);
    return nullptr;
  }
  line.birth = group.birth;
  line.folder = group.folder;
  return &line;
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
  int fd = openat(folder.Get(), CommitGenerations::kFileName,
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    fd = -1;
    errno = CommitKey::RepairKeptName(shown) ? ENOENT : EISDIR;
  }
  if (fd < 0 && errno == ENOENT) return std::string();
  if (fd < 0) {
    *why = shown + ": " + std::strerror(errno);
    return std::nullopt;
  }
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
  bool first = false;
  for (size_t number = 0; start < text->size(); ++number) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (number == 0 && (line == kHead || line == kFirstHead)) {
      first = line == kFirstHead;
      continue;
    }
    const auto entry = number == 0 ? std::nullopt : ParseLine(line, first);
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

// Which folders and tags hold a list that is full, for the player.
std::string Holders(const List& list) {
  std::map<std::string, std::string> tags;
  for (const auto& [key, line] : list) {
    std::string& named =
        tags[line.folder.empty() ? "(a folder an earlier version named)" : line.folder];
    named += (named.empty() ? "" : ", ") + std::get<2>(key);
  }
  std::string text;
  size_t named = 0;
  for (const auto& [folder, held] : tags) {
    if (named == kFoldersNamed) {
      text += "; and " + std::to_string(tags.size() - named) + " folders more";
      break;
    }
    text += (named == 0 ? "" : "; ") + folder + " (" + held + ")";
    ++named;
  }
  return text;
}

bool WriteList(const LockedFolder& folder, const List& list, std::string* why,
               const KeptFolderPass& pass) {
  const std::string shown = folder.Shown(CommitGenerations::kFileName);
  std::string text = std::string(kHead) + "\n";
  for (const auto& [key, line] : list) {
    const auto& [device, inode, tag] = key;
    text += std::to_string(device) + " " + std::to_string(inode) + " " +
            std::to_string(line.birth) + " " + tag + " " + line.state.generation + " " +
            std::string(line.state.carriedOut ? kDone : kLive) + " " +
            ReplacementList::Escape(line.folder) + "\n";
  }
  if (static_cast<int64_t>(text.size()) > kMaxBytes) {
    *why = shown + ": more saves under way or cut short than it may hold (" +
           std::to_string(list.size()) + "), in the slots of: " + Holders(list) +
           "; a save of those slots, or a start of their games, puts them in order";
    return false;
  }
  // The list is durable before what relies on it: a save's first sealed line, or its commit
  // files going.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!FileDoor::PlaceNew(folder.Get(), CommitGenerations::kFileName, shown,
                          std::span(bytes, text.size()), 0600, FileDoor::Placement::kRename,
                          &pass)) {
    *why = shown + ": cannot be written (" + std::strerror(errno) +
           "); saves need a config folder the engine can write";
    return false;
  }
  return true;
}

}  // namespace

template <typename Change>
bool CommitGenerations::Update(std::string* why, const std::optional<Group>& exempt,
                               Change change) const {
  const std::optional<Key> spared = exempt ? std::optional<Key>(KeyOf(*exempt)) : std::nullopt;
  if (folder_.empty()) {
    std::lock_guard lock(gMemoryMutex);
    Prune(gMemory, spared);
    change(gMemory);
    return true;
  }
  const LockedFolder folder(folder_);
  if (!folder.IsOpen()) {
    *why = folder.Why();
    return false;
  }
  std::optional<List> list = ReadList(folder, why);
  if (!list) return false;
  const List before = *list;
  Prune(*list, spared);
  change(*list);
  const KeptFolderPass pass;
  return *list == before || WriteList(folder, *list, why, pass);
}

std::optional<CommitGenerations::Group> CommitGenerations::GroupOf(int folder,
                                                                   const std::string& folderPath,
                                                                   const std::string& tag) {
  const std::optional<Identity> identity = IdentityAt(folder, "", AT_EMPTY_PATH);
  if (!identity) return std::nullopt;
  return Group{identity->device, identity->inode, tag, folderPath, identity->birth};
}

std::optional<std::string> CommitGenerations::Begin(const Group& group, std::string* why) const {
  std::optional<std::string> generation = NewGeneration(why);
  if (!generation) return std::nullopt;
  const bool recorded = Update(why, group, [&](List& list) {
    Line& line = list[KeyOf(group)];
    line.state.generation = *generation;
    line.state.carriedOut = false;
    line.birth = group.birth;
    line.folder = group.folder;
  });
  if (!recorded) return std::nullopt;
  return generation;
}

std::optional<CommitGenerations::State> CommitGenerations::Of(const Group& group,
                                                              std::string* why) const {
  std::optional<State> state;
  const bool read = Update(why, group, [&](List& list) {
    if (const Line* line = LineOf(list, group)) state = line->state;
  });
  if (!read) return std::nullopt;
  why->clear();
  return state;
}

bool CommitGenerations::MarkCarriedOut(const Group& group, const std::string& generation,
                                       std::string* why) const {
  return Update(why, group, [&](List& list) {
    Line* line = LineOf(list, group);
    if (line != nullptr && line->state.generation == generation) line->state.carriedOut = true;
  });
}

void CommitGenerations::End(const Group& group, const std::string& generation) const {
  std::string why;
  const bool ended = Update(&why, group, [&](List& list) {
    const Line* line = LineOf(list, group);
    if (line != nullptr && line->state.generation == generation) list.erase(KeyOf(group));
  });
  if (!ended) {
    std::fprintf(stderr, "kvr: the generation of a save that ended is not forgotten: %s\n",
                 why.c_str());
  }
}

void CommitGenerations::Tidy() const {
  std::string why;
  (void)Update(&why, std::nullopt, [](List&) {});
}

}  // namespace os
