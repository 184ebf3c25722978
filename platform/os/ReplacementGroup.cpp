#include "platform/os/ReplacementGroup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementFile.h"
#include "platform/os/ReplacementList.h"

namespace os {
namespace {

constexpr std::string_view kManifestHead = "kvr replacement group 2";
// Of earlier versions, whose steps named any path: never carried out.
constexpr std::string_view kEarlierManifestHead = "kvr replacement group 1";
constexpr std::string_view kJournalHead = "kvr replacement journal 2";
constexpr std::string_view kManifestEnd = "end";
constexpr std::string_view kReplaceWord = "replace ";
constexpr std::string_view kRemoveWord = "remove ";
constexpr std::string_view kManifestSuffix = ".commit";
constexpr std::string_view kJournalSuffix = ".staging";

thread_local ReplacementGroup* tStaging = nullptr;

// FNV-1a over the bytes, continued from `hash`.
constexpr uint64_t kHashStart = 14695981039346656037ull;
uint64_t HashBytes(std::span<const uint8_t> bytes, uint64_t hash = kHashStart) {
  for (const uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Something, even a file that cannot be looked at, stands at the path (a link is not followed).
bool Present(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Removes a file when it is there; false, errno set, when it is there and cannot be removed.
bool RemoveIfThere(const std::string& path, int* removed = nullptr) {
  if (unlink(path.c_str()) != 0) return errno == ENOENT;
  PathResolver::Instance().NoteChanged(path);
  if (removed != nullptr) ++*removed;
  return true;
}

// Makes the renames into and out of the folder durable before what follows them. A file system
// that cannot sync a folder (EINVAL) has nothing more to offer.
bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// Whether the file at the path (a link not followed) holds exactly `size` bytes that hash to
// `hash`.
bool HoldsFile(const std::string& path, uint64_t size, uint64_t hash) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool same =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == size;
  uint64_t h = kHashStart;
  uint8_t buffer[65536];
  uint64_t left = size;
  while (same && left > 0) {
    const ssize_t n =
        read(fd, buffer, static_cast<size_t>(std::min<uint64_t>(left, sizeof(buffer))));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = false;
      break;
    }
    h = HashBytes(std::span(buffer, static_cast<size_t>(n)), h);
    left -= static_cast<uint64_t>(n);
  }
  close(fd);
  return same && h == hash;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

ReplacementGroup::ReplacementGroup(std::string folder, std::string tag, ReplacementScope scope)
    : folder_(std::move(folder)),
      tag_(std::move(tag)),
      scope_(std::move(scope)),
      manifest_(folder_ + "/" + tag_ + std::string(kManifestSuffix)),
      journal_(folder_ + "/" + tag_ + std::string(kJournalSuffix)) {}

ReplacementGroup::~ReplacementGroup() {
  if (tStaging == this) tStaging = nullptr;
  Abandon();
}

ReplacementGroup* ReplacementGroup::Staging() {
  return tStaging;
}

void ReplacementGroup::SetStaging(ReplacementGroup* group) {
  tStaging = group;
}

bool ReplacementGroup::IsOwnFileName(std::string_view name) {
  const auto endsWith = [name](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
  };
  return endsWith(kManifestSuffix) || endsWith(kJournalSuffix);
}

std::string ReplacementGroup::StagedPath(const std::string& destination) const {
  return destination + "." + tag_;
}

bool ReplacementGroup::HasLeftovers() const {
  return Present(manifest_) || Present(journal_);
}

std::string ReplacementGroup::FailedReason() const {
  if (!failedWhy_.empty()) return failedWhy_;
  return failedError_ != 0 ? std::strerror(failedError_) : std::string();
}

bool ReplacementGroup::Fail(const std::string& path, int error) {
  if (failedError_ == 0) {
    failedPath_ = path;
    failedError_ = error != 0 ? error : EIO;
  }
  errno = failedError_;
  return false;
}

bool ReplacementGroup::Refuse(const std::string& path, const std::string& why, int error) {
  if (failedError_ == 0) failedWhy_ = why;
  return Fail(path, error);
}

// ---- Where the group may act -------------------------------------------------------------------

bool ReplacementGroup::IsStagedName(const std::string& path, std::string* why) const {
  const std::string suffix = "." + tag_;
  if (!path.ends_with(suffix)) return false;
  // Its file and the one staged for the destination before it would be the same.
  *why = "a name this save stages its files under (\"" + suffix + "\")";
  return true;
}

std::optional<ReplacementScope::Place> ReplacementGroup::Locate(const std::string& hostPath,
                                                                std::string* why) const {
  if (IsStagedName(hostPath, why)) return std::nullopt;
  return scope_.Locate(hostPath, why);
}

std::optional<std::string> ReplacementGroup::Resolve(const ReplacementScope::Place& place,
                                                     std::string* why) const {
  std::optional<std::string> path = scope_.Resolve(place, why);
  if (path && IsStagedName(*path, why)) return std::nullopt;
  return path;
}

// ---- The journal, which is the group's lock ----------------------------------------------------

bool ReplacementGroup::OpenJournal() {
  (void)ReplacementFile::RemoveLeftovers(journal_);
  const std::string temporary = journal_ + ".tmp" + std::to_string(getpid());
  (void)unlink(temporary.c_str());  // one of an earlier process that had our id
  int fd = CreateLockedJournal(temporary);
  if (fd < 0) return Fail(journal_, errno);
  // The link fails when a journal is there already, and never replaces it.
  const int error = link(temporary.c_str(), journal_.c_str()) == 0 ? 0 : errno;
  (void)unlink(temporary.c_str());
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
    // A file system without links: the journal is created in place, and locked at once.
    close(fd);
    fd = CreateLockedJournal(journal_);
  } else if (error != 0) {
    close(fd);
    fd = -1;
    errno = error;
  }
  const int failure = fd < 0 ? errno : 0;
  PathResolver::Instance().NoteChanged(journal_);
  if (failure == EEXIST) {
    return Refuse(journal_, "another save of the slot is under way, or one was cut short", EEXIST);
  }
  if (fd < 0) return Fail(journal_, failure);
  journalFd_ = fd;
  journalBytes_ = static_cast<int64_t>(kJournalHead.size() + 1);
  return true;
}

int ReplacementGroup::CreateLockedJournal(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const std::string head = std::string(kJournalHead) + "\n";
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size())) {
    return fd;
  }
  const int error = errno != 0 ? errno : ENOSPC;
  close(fd);
  (void)unlink(path.c_str());
  errno = error;
  return -1;
}

void ReplacementGroup::CloseJournal() {
  if (journalFd_ < 0) return;
  close(journalFd_);  // the lock goes with it
  journalFd_ = -1;
  journalBytes_ = 0;
}

ReplacementGroup::Lock ReplacementGroup::LockForRecovery() {
  journalMadeHere_ = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string why;
    const int fd = ReplacementList::Open(journal_, O_RDWR, &why);
    if (fd < 0 && errno == ENOENT) {
      if (!Present(manifest_)) return Lock::kNone;
      // A manifest without its journal: the journal is made, and held, for the recovery.
      journalMadeHere_ = OpenJournal();
      if (journalMadeHere_) return Lock::kHeld;
      if (failedError_ == EEXIST) {
        failedError_ = 0;
        failedWhy_.clear();
        continue;
      }
      return Lock::kFailed;
    }
    if (fd < 0) {
      Refuse(journal_, why);
      return Lock::kFailed;
    }
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0) {
      Fail(journal_, errno);
      close(fd);
      return Lock::kFailed;
    }
    if (!S_ISREG(opened.st_mode)) {
      Refuse(journal_, FileSystem::KindOf(opened.st_mode) + ", no regular file");
      close(fd);
      return Lock::kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return Lock::kBusy;
    }
    // The owner may have ended the group between the open and the lock.
    if (lstat(journal_.c_str(), &named) == 0 && SameFile(opened, named)) {
      journalFd_ = fd;
      return Lock::kHeld;
    }
    close(fd);
  }
  return Lock::kBusy;
}

// ---- Recovery ----------------------------------------------------------------------------------

ReplacementGroup::Recovery ReplacementGroup::Recover() {
  done_ = {};
  switch (LockForRecovery()) {
    case Lock::kNone:
      return Recovery::kNothing;
    case Lock::kBusy:
      return Recovery::kBusy;
    case Lock::kFailed:
      return Recovery::kFailed;
    case Lock::kHeld:
      break;
  }
  const Recovery recovery = RecoverLocked();
  // A journal made only to hold the group while it was put in order goes with a failure too.
  if (recovery == Recovery::kFailed && journalMadeHere_) (void)RemoveIfThere(journal_);
  CloseJournal();
  return recovery;
}

ReplacementGroup::Recovery ReplacementGroup::RecoverLocked() {
  // Every name is checked before anything is done to any file.
  const std::optional<std::vector<std::string>> journalled = ReadJournal();
  if (!journalled) return Recovery::kFailed;
  const bool committed = Present(manifest_);
  std::vector<Entry> steps;
  if (committed) {
    std::optional<std::vector<Entry>> read = ReadManifest();
    if (!read) return Recovery::kFailed;
    steps = std::move(*read);
    if (!CarryOut(steps, /*verify=*/true) || !SyncFolders(steps)) return Recovery::kFailed;
    if (!RemoveIfThere(manifest_)) {
      Fail(manifest_, errno);
      return Recovery::kFailed;
    }
    // A manifest that comes back after a power cut is carried out again, to the same end.
    (void)SyncFolder(folder_);
  }
  // A manifest cut short as it was written is no commit; its temporary file goes too.
  done_.dropped += ReplacementFile::RemoveLeftovers(manifest_);
  for (const std::string& destination : *journalled) {
    if (!RemoveIfThere(StagedPath(destination), &done_.dropped)) {
      Fail(StagedPath(destination), errno);
      return Recovery::kFailed;
    }
    done_.dropped += ReplacementFile::RemoveLeftovers(destination);
  }
  (void)ReplacementFile::RemoveLeftovers(journal_);
  if (!RemoveIfThere(journal_)) {
    Fail(journal_, errno);
    return Recovery::kFailed;
  }
  if (committed) return Recovery::kFinished;
  return done_.dropped > 0 ? Recovery::kDropped : Recovery::kCleared;
}

// The destinations the held journal names, each checked with its staged file.
std::optional<std::vector<std::string>> ReplacementGroup::ReadJournal() {
  std::string why;
  const std::optional<ReplacementList::Text> list = ReplacementList::Read(journalFd_, &why);
  if (!list) {
    Refuse(journal_, why);
    return std::nullopt;
  }
  // An empty one (cut as it was made where links cannot make it whole) names nothing.
  if (list->lines.empty() && list->whole) return std::vector<std::string>();
  if (list->lines.empty() || list->lines.front() != kJournalHead) {
    Refuse(journal_, "no journal of a save");
    return std::nullopt;
  }
  // A last line cut short names a destination that nothing was made for yet.
  std::vector<std::string> destinations;
  for (size_t i = 1; i < list->lines.size(); ++i) {
    std::string_view line = list->lines[i];
    const std::string root(ReplacementList::TakeWord(line));
    const std::optional<std::string> name = ReplacementList::Unescape(line);
    std::optional<std::string> destination;
    if (!root.empty() && name) destination = Resolve({root, *name}, &why);
    if (destination && !ReplacementScope::IsFileOrMissing(StagedPath(*destination), &why)) {
      why = StagedPath(*destination) + ": " + why;
      destination.reset();
    }
    if (!destination) {
      Refuse(journal_, "line " + std::to_string(i + 1) + " (" +
                           ReplacementList::Quoted(list->lines[i]) +
                           "): " + (root.empty() || !name ? "no file named" : why));
      return std::nullopt;
    }
    destinations.push_back(*std::move(destination));
  }
  return destinations;
}

std::optional<std::vector<ReplacementGroup::Entry>> ReplacementGroup::ReadManifest() {
  std::string why;
  const int fd = ReplacementList::Open(manifest_, O_RDONLY, &why);
  if (fd < 0) {
    Refuse(manifest_, why);
    return std::nullopt;
  }
  const std::optional<ReplacementList::Text> list = ReplacementList::Read(fd, &why);
  close(fd);
  if (!list) {
    Refuse(manifest_, why);
    return std::nullopt;
  }
  if (!list->lines.empty() && list->lines.front() == kEarlierManifestHead) {
    Refuse(manifest_,
           "a commit of an earlier version of kvr, which this one does not carry out: its steps "
           "are not checked as this one's are, and the slot may hold parts of two saves");
    return std::nullopt;
  }
  // Ours are written whole before they take their name.
  if (!list->whole || list->lines.size() < 2 || list->lines.front() != kManifestHead ||
      list->lines.back() != kManifestEnd) {
    Refuse(manifest_, "no whole manifest of a save");
    return std::nullopt;
  }
  std::vector<Entry> steps;
  for (size_t i = 1; i + 1 < list->lines.size(); ++i) {
    std::optional<Entry> step = ParseStep(list->lines[i], i + 1);
    if (!step) return std::nullopt;
    steps.push_back(*std::move(step));
  }
  return steps;
}

std::optional<ReplacementGroup::Entry> ReplacementGroup::ParseStep(std::string_view line,
                                                                   size_t number) {
  const std::string quoted =
      "line " + std::to_string(number) + " (" + ReplacementList::Quoted(line) + ")";
  const bool replace = line.starts_with(kReplaceWord);
  if (!replace && !line.starts_with(kRemoveWord)) {
    Refuse(manifest_, quoted + ": no step of a commit");
    return std::nullopt;
  }
  line.remove_prefix(replace ? kReplaceWord.size() : kRemoveWord.size());
  Entry entry{replace ? Action::kReplace : Action::kRemove, {}};
  const std::string root(ReplacementList::TakeWord(line));
  std::optional<uint64_t> size = uint64_t{0};
  std::optional<uint64_t> hash = uint64_t{0};
  if (replace) {
    size = ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
    hash = ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 16);
  }
  const std::optional<std::string> name = ReplacementList::Unescape(line);
  if (root.empty() || !size || !hash || !name) {
    Refuse(manifest_, quoted + ": no step of a commit");
    return std::nullopt;
  }
  std::string why;
  std::optional<std::string> destination = Resolve({root, *name}, &why);
  if (destination && replace &&
      !ReplacementScope::IsFileOrMissing(StagedPath(*destination), &why)) {
    why = StagedPath(*destination) + ": " + why;
    destination.reset();
  }
  if (!destination) {
    Refuse(manifest_, quoted + ": " + why);
    return std::nullopt;
  }
  entry.destination = *std::move(destination);
  entry.size = *size;
  entry.hash = *hash;
  return entry;
}

// ---- Staging -----------------------------------------------------------------------------------

bool ReplacementGroup::Expect(const std::string& destination) {
  if (Failed()) return Fail(failedPath_, failedError_);
  if (std::find(expected_.begin(), expected_.end(), destination) != expected_.end()) return true;
  std::string why;
  const std::optional<ReplacementScope::Place> place = Locate(destination, &why);
  if (!place) return Refuse(destination, why);
  if (journalFd_ < 0 && !OpenJournal()) return false;
  const std::string line = place->root + " " + ReplacementList::Escape(place->name) + "\n";
  if (journalBytes_ + static_cast<int64_t>(line.size()) > ReplacementList::kMaxBytes) {
    return Refuse(destination, "the save names more files than its journal may hold");
  }
  const ssize_t written =
      pwrite(journalFd_, line.data(), line.size(), static_cast<off_t>(journalBytes_));
  if (written != static_cast<ssize_t>(line.size())) {
    // A line cut short names nothing; the next one must start where it started.
    if (written > 0) (void)ftruncate(journalFd_, static_cast<off_t>(journalBytes_));
    return Fail(journal_, written < 0 ? errno : ENOSPC);
  }
  journalBytes_ += static_cast<int64_t>(line.size());
  expected_.push_back(destination);
  return true;
}

void ReplacementGroup::Forget(const std::string& destination) {
  const auto same = [&](const Entry& e) { return e.destination == destination; };
  const auto found = std::find_if(entries_.begin(), entries_.end(), same);
  if (found == entries_.end()) return;
  if (found->action == Action::kReplace) (void)RemoveIfThere(StagedPath(destination));
  entries_.erase(found);
}

void ReplacementGroup::AddStaged(const std::string& destination, std::span<const uint8_t> bytes) {
  entries_.push_back({Action::kReplace, destination, bytes.size(), HashBytes(bytes)});
}

bool ReplacementGroup::Stage(ReplacementFile& file, std::span<const uint8_t> bytes) {
  const std::string destination = file.Destination();
  if (destination.empty()) return Fail(folder_, EINVAL);
  if (!Expect(destination) || !file.Write(bytes)) {
    const int error = errno;
    file.Abandon();
    return Fail(destination, error);
  }
  // A second file for the same destination replaces the first.
  Forget(destination);
  if (!file.CommitTo(StagedPath(destination))) return Fail(destination, errno);
  AddStaged(destination, bytes);
  return true;
}

bool ReplacementGroup::Stage(const std::string& destination, std::span<const uint8_t> bytes) {
  if (!Expect(destination)) return false;
  ReplacementFile file;
  if (!file.Begin(destination)) return Fail(destination, errno);
  return Stage(file, bytes);
}

bool ReplacementGroup::StageRemoval(const std::string& destination) {
  if (!Expect(destination)) return false;
  Forget(destination);
  entries_.push_back({Action::kRemove, destination});
  return true;
}

// ---- Commit ------------------------------------------------------------------------------------

// The manifest's text, each destination checked once more where it stands now; nothing when one
// is refused or the text would be longer than a manifest may be.
std::optional<std::string> ReplacementGroup::ManifestText() {
  std::string text = std::string(kManifestHead) + "\n";
  for (const Entry& entry : entries_) {
    std::string why;
    const std::optional<ReplacementScope::Place> place = Locate(entry.destination, &why);
    if (!place) {
      Refuse(entry.destination, why);
      return std::nullopt;
    }
    char identity[64] = "";
    if (entry.action == Action::kReplace) {
      std::snprintf(identity, sizeof(identity), "%" PRIu64 " %016" PRIx64 " ", entry.size,
                    entry.hash);
    }
    text += entry.action == Action::kReplace ? kReplaceWord : kRemoveWord;
    text += place->root + " " + identity + ReplacementList::Escape(place->name) + "\n";
  }
  text += std::string(kManifestEnd) + "\n";
  if (static_cast<int64_t>(text.size()) > ReplacementList::kMaxBytes) {
    Refuse(manifest_, "the save names more files than its manifest may hold");
    return std::nullopt;
  }
  return text;
}

// What can be known before the manifest lands: every staged file is there, and every folder
// that a rename or removal changes can be written.
bool ReplacementGroup::CheckSteps() {
  for (const Entry& entry : entries_) {
    const std::string staged = StagedPath(entry.destination);
    struct stat info;
    if (entry.action == Action::kReplace &&
        (lstat(staged.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
      return Refuse(staged, "the staged file is gone");
    }
    const std::string folder = FolderOf(entry.destination);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return Fail(folder, errno);
  }
  return true;
}

// Syncs the folders of the entries' destinations (and their staged files), and the group's own.
bool ReplacementGroup::SyncFolders(const std::vector<Entry>& entries) {
  std::set<std::string> folders = {folder_};
  for (const Entry& entry : entries) folders.insert(FolderOf(entry.destination));
  for (const std::string& folder : folders) {
    if (!SyncFolder(folder)) return Fail(folder, errno);
  }
  return true;
}

bool ReplacementGroup::WriteManifest(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!FileSystem::WriteFileAtomically(manifest_, std::span(bytes, text.size()))) {
    return Fail(manifest_, errno);
  }
  committed_ = true;
  // The renames that follow must not reach the disk before the manifest does.
  return SyncFolder(folder_) || Fail(folder_, errno);
}

bool ReplacementGroup::PlaceStaged(const Entry& entry, bool verify) {
  const std::string staged = StagedPath(entry.destination);
  if (!Present(staged)) {
    // Renamed before a cut, when the destination holds the new file; lost otherwise.
    if (HoldsFile(entry.destination, entry.size, entry.hash)) return true;
    return Refuse(staged, "the staged file is gone, and " + entry.destination +
                              " does not hold the new file");
  }
  if (verify && !HoldsFile(staged, entry.size, entry.hash)) {
    return Refuse(staged, "the staged file does not hold the new file the manifest describes");
  }
  if (std::rename(staged.c_str(), entry.destination.c_str()) != 0) {
    return Fail(entry.destination, errno);
  }
  PathResolver::Instance().NoteChanged(staged);
  PathResolver::Instance().NoteChanged(entry.destination);
  ++done_.placed;
  return true;
}

bool ReplacementGroup::CarryOut(const std::vector<Entry>& entries, bool verify) {
  for (const Entry& entry : entries) {
    if (entry.action == Action::kReplace) {
      if (!PlaceStaged(entry, verify)) return false;
      continue;
    }
    if (!RemoveIfThere(entry.destination, &done_.removed)) return Fail(entry.destination, errno);
  }
  return true;
}

bool ReplacementGroup::Commit() {
  if (Failed()) {
    Abandon();
    return Fail(failedPath_, failedError_);
  }
  if (journalFd_ < 0 && !OpenJournal()) {
    Abandon();
    return false;
  }
  const std::optional<std::string> text = ManifestText();
  const bool ready = text && CheckSteps() && (fsync(journalFd_) == 0 || Fail(journal_, errno)) &&
                     SyncFolders(entries_);
  if (!ready || !WriteManifest(*text)) {
    Abandon();
    return false;
  }
  if (!CarryOut(entries_, /*verify=*/false) || !SyncFolders(entries_)) return false;
  entries_.clear();
  (void)RemoveIfThere(manifest_);
  (void)RemoveIfThere(journal_);
  CloseJournal();
  expected_.clear();
  return true;
}

void ReplacementGroup::Abandon() {
  const int error = errno;
  // What a landed manifest names is carried out by Recover; the lock goes.
  if (!committed_) {
    for (const Entry& entry : entries_) {
      if (entry.action == Action::kReplace) (void)RemoveIfThere(StagedPath(entry.destination));
    }
    entries_.clear();
    if (journalFd_ >= 0) (void)RemoveIfThere(journal_);
    expected_.clear();
  }
  CloseJournal();
  errno = error;
}

}  // namespace os
