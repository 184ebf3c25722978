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
#include <map>
#include <set>

#include "platform/os/FileDoor.h"
#include "platform/os/NettleSha256.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementFile.h"
#include "platform/os/ReplacementList.h"

namespace os {
namespace {

constexpr std::string_view kManifestHead = "kvr replacement group 4";
// Of earlier versions, which carried no seal or one bound to nothing but the slot: never acted
// on.
constexpr std::string_view kEarlierManifestHeads[] = {
    "kvr replacement group 1", "kvr replacement group 2", "kvr replacement group 3"};
constexpr std::string_view kJournalHead = "kvr replacement journal 4";
constexpr std::string_view kEarlierJournalHeads[] = {"kvr replacement journal 2",
                                                     "kvr replacement journal 3"};
constexpr std::string_view kCommitPurpose = "commit";
constexpr std::string_view kJournalPurpose = "journal";
constexpr std::string_view kManifestEnd = "end ";
constexpr std::string_view kReplaceWord = "replace ";
constexpr std::string_view kRemoveWord = "remove ";
constexpr std::string_view kManifestSuffix = CommitGenerations::kCommitSuffix;
constexpr std::string_view kJournalSuffix = CommitGenerations::kJournalSuffix;

thread_local ReplacementGroup* tStaging = nullptr;

std::string HashOf(std::span<const uint8_t> bytes) {
  NettleSha256 sha;
  sha.Add(bytes);
  return HexOf(sha.Finish());
}

// Something, even a file that cannot be looked at, stands at the name in the folder (a link is
// not followed).
bool PresentAt(int folder, const std::string& name) {
  struct stat info;
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Removes a name in a folder's descriptor (`shown` is its host path) when it is there; false,
// errno set, when it is there and cannot be removed.
bool RemoveAtIfThere(int folder, const std::string& name, const std::string& shown,
                     int* removed = nullptr) {
  if (folder < 0) return true;  // nothing lies in a folder that is missing
  if (!FileDoor::Remove(folder, name, shown)) return errno == ENOENT;
  if (removed != nullptr) ++*removed;
  return true;
}

// Makes the renames into and out of the folder durable before what follows them. A file system
// that cannot sync a folder (EINVAL) has nothing more to offer.
bool SyncFolderAt(int at, const char* name) {
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// Whether the open file holds exactly `size` bytes whose SHA-256 is `hash`.
bool Holds(HostFile& file, uint64_t size, const std::string& hash) {
  if (file.Size() != static_cast<int64_t>(size) || file.Seek(0, HostFile::Origin::kBegin) != 0) {
    return false;
  }
  NettleSha256 sha;
  uint8_t buffer[65536];
  uint64_t left = size;
  while (left > 0) {
    const int64_t n =
        file.Read(buffer, static_cast<size_t>(std::min<uint64_t>(left, sizeof(buffer))));
    if (n <= 0) return false;
    sha.Add(std::span(buffer, static_cast<size_t>(n)));
    left -= static_cast<uint64_t>(n);
  }
  return HexOf(sha.Finish()) == hash;
}

// Whether the name in the folder (a link not followed) holds exactly the new file.
bool HoldsFile(int folder, const std::string& name, const std::string& shown, uint64_t size,
               const std::string& hash) {
  HostFile file;
  return folder >= 0 && file.OpenAt(folder, name, shown, HostFile::Mode::kReadNoLink) &&
         Holds(file, size, hash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string NoSealWhy() {
  return "it carries no seal of this user's key (" + CommitKey::KeyPath().string() +
         ") for this folder and a save of this slot under way or cut short: this engine did not "
         "write it for this user here, or the save it belongs to was carried out or dropped "
         "already, so nothing it names is acted on";
}

std::string GenerationsPath() {
  return (CommitKey::Folder() / CommitGenerations::kFileName).string();
}

}  // namespace

ReplacementGroup::ReplacementGroup(std::string folder, std::string tag, ReplacementScope scope)
    : folder_(std::move(folder)),
      tag_(std::move(tag)),
      scope_(std::move(scope)),
      manifest_(folder_ + "/" + tag_ + std::string(kManifestSuffix)),
      journal_(folder_ + "/" + tag_ + std::string(kJournalSuffix)),
      manifestName_(tag_ + std::string(kManifestSuffix)),
      journalName_(tag_ + std::string(kJournalSuffix)) {}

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
  const auto holdsOne = [this](int folder) {
    return PresentAt(folder, manifestName_) || PresentAt(folder, journalName_);
  };
  if (home_.IsOpen()) return holdsOne(home_.Get());
  std::string why;
  // A folder that cannot be reached without a link holds nothing a group wrote: no group acts
  // in one.
  const std::optional<FolderHandle> home = scope_.OpenFolder(folder_, &why);
  return home && home->IsOpen() && holdsOne(home->Get());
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

std::optional<ReplacementScope::Spot> ReplacementGroup::Open(const ReplacementScope::Place& place,
                                                             std::string* why) const {
  std::optional<ReplacementScope::Spot> spot = scope_.Open(place, why);
  if (spot && IsStagedName(spot->path, why)) return std::nullopt;
  return spot;
}

std::optional<ReplacementScope::Spot> ReplacementGroup::OpenDestination(
    const std::string& destination) {
  std::string why;
  const std::optional<ReplacementScope::Place> place = Locate(destination, &why);
  std::optional<ReplacementScope::Spot> spot;
  if (place) spot = Open(*place, &why);
  if (!spot) {
    Refuse(destination, why);
    return std::nullopt;
  }
  return spot;
}

std::string ReplacementGroup::StagedName(const ReplacementScope::Spot& spot) const {
  return spot.name + "." + tag_;
}

const CommitKey* ReplacementGroup::Key() {
  if (!key_) {
    std::string why;
    key_ = CommitKey::ForWriting(&why);
    if (!key_) {
      Refuse(CommitKey::KeyPath().string(), why, EIO);
      return nullptr;
    }
  }
  return &*key_;
}

CommitGenerations::Group ReplacementGroup::GenerationGroup() const {
  const std::optional<CommitGenerations::Group> group =
      home_.IsOpen() ? CommitGenerations::GroupOf(home_.Get(), folder_, tag_) : std::nullopt;
  return group.value_or(CommitGenerations::Group{homeId_.device, homeId_.inode, tag_, folder_});
}

std::string ReplacementGroup::Seal(std::string_view purpose, std::string_view text) {
  const CommitKey* key = Key();
  if (key == nullptr) return {};
  return key->Seal({homeId_.device, homeId_.inode, tag_, generation_}, purpose, text);
}

bool ReplacementGroup::Opens(std::string_view purpose, std::string_view text,
                             std::string_view seal) {
  const CommitKey* key = Key();
  return key != nullptr && !generation_.empty() &&
         key->Opens({homeId_.device, homeId_.inode, tag_, generation_}, purpose, text, seal);
}

bool ReplacementGroup::Start() {
  if (Failed()) return Fail(failedPath_, failedError_);
  if (journalFile_.IsOpen()) return true;
  const std::optional<int> home = Home(/*make=*/true);
  if (!home) return false;
  if (*home < 0) return Fail(folder_, ENOENT);
  return StartJournal();
}

bool ReplacementGroup::StartJournal() {
  const CommitKey* key = Key();
  if (key == nullptr || !OpenJournal()) return false;
  std::string why;
  const std::optional<std::string> generation = key->Generations().Begin(GenerationGroup(), &why);
  if (!generation) {
    (void)RemoveAtIfThere(home_.Get(), journalName_, journal_);
    CloseJournal();
    return Refuse(GenerationsPath(), why, EIO);
  }
  generation_ = *generation;
  carriedOut_ = false;
  return true;
}

void ReplacementGroup::MarkCarriedOut() {
  std::string why;
  if (key_ && !generation_.empty() &&
      !key_->Generations().MarkCarriedOut(GenerationGroup(), generation_, &why)) {
    std::fprintf(stderr,
                 "kvr: %s: the save's commit was carried out to its end, but that cannot be "
                 "recorded: %s\n",
                 manifest_.c_str(), why.c_str());
  }
}

void ReplacementGroup::EndGeneration() {
  if (key_ && !generation_.empty()) key_->Generations().End(GenerationGroup(), generation_);
  generation_.clear();
  carriedOut_ = false;
}

// ---- The group's folder -----------------------------------------------------------------------

std::optional<int> ReplacementGroup::Home(bool make) {
  if (!home_.IsOpen()) {
    std::string why;
    std::optional<FolderHandle> home =
        make ? scope_.MakeFolder(folder_, &why) : scope_.OpenFolder(folder_, &why);
    if (!home) {
      Refuse(folder_, why);
      return std::nullopt;
    }
    home_ = *std::move(home);
    if (home_.IsOpen()) {
      const std::optional<ReplacementScope::FolderId> id = ReplacementScope::IdOf(home_.Get());
      if (!id) {
        Fail(folder_, errno);
        return std::nullopt;
      }
      homeId_ = *id;
    }
  }
  return home_.Get();
}

// ---- The journal, which is the group's lock ----------------------------------------------------

bool ReplacementGroup::OpenJournal() {
  const std::optional<int> found = Home();
  if (!found) return false;
  if (*found < 0) return Fail(folder_, ENOENT);
  const int home = *found;
  (void)FileDoor::RemoveLeftovers(home, journalName_, folder_);
  const std::string temporary = FileDoor::TemporaryName(journalName_);
  HostFile file;
  if (!CreateLockedJournal(home, temporary, folder_ + "/" + temporary, &file)) {
    const int error = errno;
    // Made before any file of the save, so the first file the save writes meets it.
    return Refuse(journal_,
                  std::string(std::strerror(error)) + " (the save's journal, which is made " +
                      "before any of its files, cannot be made in " + folder_ + ")",
                  error);
  }
  // The link fails when a journal is there already, and never replaces it.
  const int error = FileDoor::Link(home, temporary, home, journalName_, journal_) ? 0 : errno;
  (void)FileDoor::Remove(home, temporary, folder_ + "/" + temporary);
  bool made = error == 0;
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
    // A file system without links: the journal is created in place, and locked at once.
    made = CreateLockedJournal(home, journalName_, journal_, &file);
  } else if (error != 0) {
    errno = error;
  }
  const int failure = made ? 0 : errno;
  if (failure == EEXIST) {
    return Refuse(journal_, "another save of the slot is under way, or one was cut short", EEXIST);
  }
  if (!made) return Fail(journal_, failure);
  journalFile_ = std::move(file);
  journalBytes_ = static_cast<int64_t>(kJournalHead.size() + 1);
  return true;
}

bool ReplacementGroup::CreateLockedJournal(int folder, const std::string& name,
                                           const std::string& shown, HostFile* file) {
  if (!file->OpenAt(folder, name, shown, HostFile::Mode::kCreateNew)) return false;
  const std::string head = std::string(kJournalHead) + "\n";
  if (flock(file->Descriptor(), LOCK_EX | LOCK_NB) == 0 &&
      file->Write(head.data(), head.size()) == static_cast<int64_t>(head.size())) {
    return true;
  }
  const int error = errno != 0 ? errno : ENOSPC;
  file->Close();
  (void)FileDoor::Remove(folder, name, shown);
  errno = error;
  return false;
}

void ReplacementGroup::CloseJournal() {
  journalFile_.Close();  // the lock goes with it
  journalBytes_ = 0;
}

ReplacementGroup::Lock ReplacementGroup::LockForRecovery() {
  journalMadeHere_ = false;
  const std::optional<int> home = Home();
  if (!home) return Lock::kFailed;
  if (*home < 0) return Lock::kNone;  // a folder that is missing holds nothing of a group
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string why;
    HostFile file;
    if (!ReplacementList::OpenAt(*home, journalName_, journal_, HostFile::Mode::kUpdate, &file,
                                 &why) &&
        errno == ENOENT) {
      if (!PresentAt(*home, manifestName_)) return Lock::kNone;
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
    if (!file.IsOpen()) {
      Refuse(journal_, why);
      return Lock::kFailed;
    }
    struct stat opened {};
    struct stat named {};
    if (fstat(file.Descriptor(), &opened) != 0) {
      Fail(journal_, errno);
      return Lock::kFailed;
    }
    if (flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0) return Lock::kBusy;
    // The owner may have ended the group between the open and the lock.
    if (fstatat(*home, journalName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named)) {
      journalFile_ = std::move(file);
      return Lock::kHeld;
    }
  }
  return Lock::kBusy;
}

// ---- Recovery ----------------------------------------------------------------------------------

ReplacementGroup::Recovery ReplacementGroup::Recover() {
  done_ = {};
  switch (LockForRecovery()) {
    case Lock::kNone:
      // Its commit files are gone: so is any reason to keep a generation of the group, or of any
      // other whose files are gone too.
      CommitGenerations(CommitKey::Folder()).Tidy();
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
  if (recovery == Recovery::kFailed && journalMadeHere_) {
    (void)RemoveAtIfThere(home_.Get(), journalName_, journal_);
  }
  CloseJournal();
  // A generation that stays stands for what is left; a save of the group draws its own.
  generation_.clear();
  carriedOut_ = false;
  return recovery;
}

ReplacementGroup::Recovery ReplacementGroup::RecoverLocked() {
  const CommitKey* key = Key();
  if (key == nullptr) return Recovery::kFailed;
  std::string why;
  const std::optional<CommitGenerations::State> state =
      key->Generations().Of(GenerationGroup(), &why);
  if (!why.empty()) {
    Refuse(GenerationsPath(), why, EIO);
    return Recovery::kFailed;
  }
  generation_ = state ? state->generation : std::string();
  carriedOut_ = state && state->carriedOut;
  // Every name is checked before anything is done to any file.
  const std::optional<std::vector<ReplacementScope::Spot>> journalled = ReadJournal();
  if (!journalled) return Recovery::kFailed;
  const int home = home_.Get();  // open: the journal in it is held
  const bool committed = PresentAt(home, manifestName_);
  std::vector<Entry> steps;
  if (committed) {
    std::optional<std::vector<Entry>> read = ReadManifest();
    if (!read) return Recovery::kFailed;
    steps = std::move(*read);
    // A commit whose steps were all taken before the cut is only removed.
    if (!carriedOut_ && !CarryOut(steps)) {
      // A step the commit cannot take as it stands (its file's folder gone, its new file lost)
      // is the commit's fault: it is reported against the commit file, which stays.
      if (!failedWhy_.empty() && failedPath_ != manifest_) {
        failedWhy_ = failedPath_ + ": " + failedWhy_ + "; the commit cannot be finished";
        failedPath_ = manifest_;
      }
      return Recovery::kFailed;
    }
    if (!carriedOut_ && !SyncFolders(steps)) return Recovery::kFailed;
    if (!carriedOut_) MarkCarriedOut();
    if (!RemoveAtIfThere(home, manifestName_, manifest_)) {
      Fail(manifest_, errno);
      return Recovery::kFailed;
    }
    // A manifest that comes back after a power cut is carried out again, to the same end.
    (void)SyncFolderAt(home, ".");
  }
  // A manifest cut short as it was written is no commit; its temporary file goes too.
  done_.dropped += FileDoor::RemoveLeftovers(home, manifestName_, folder_);
  for (const ReplacementScope::Spot& spot : *journalled) {
    const int folder = spot.folder.Get();
    const std::string staged = spot.path + "." + tag_;
    if (!RemoveAtIfThere(folder, StagedName(spot), staged, &done_.dropped)) {
      Fail(staged, errno);
      return Recovery::kFailed;
    }
    if (folder >= 0) {
      const std::string shownFolder = spot.path.substr(0, spot.path.size() - spot.name.size() - 1);
      done_.dropped += FileDoor::RemoveLeftovers(folder, spot.name, shownFolder);
    }
  }
  (void)FileDoor::RemoveLeftovers(home, journalName_, folder_);
  if (!RemoveAtIfThere(home, journalName_, journal_)) {
    Fail(journal_, errno);
    return Recovery::kFailed;
  }
  EndGeneration();
  if (committed) return Recovery::kFinished;
  return done_.dropped > 0 ? Recovery::kDropped : Recovery::kCleared;
}

// The destinations the held journal names, each checked with its staged file.
std::optional<std::vector<ReplacementScope::Spot>> ReplacementGroup::ReadJournal() {
  std::string why;
  const std::optional<ReplacementList::Text> list = ReplacementList::Read(journalFile_, &why);
  if (!list) {
    Refuse(journal_, why);
    return std::nullopt;
  }
  // An empty one (cut as it was made where links cannot make it whole) names nothing.
  if (list->lines.empty() && list->whole) return std::vector<ReplacementScope::Spot>();
  for (const std::string_view earlier : kEarlierJournalHeads) {
    if (!list->lines.empty() && list->lines.front() == earlier) {
      Refuse(journal_, "a journal of an earlier version of kvr, which this one does not act on: " +
                           NoSealWhy());
      return std::nullopt;
    }
  }
  if (list->lines.empty() || list->lines.front() != kJournalHead) {
    Refuse(journal_, "no journal of a save");
    return std::nullopt;
  }
  // A last line cut short names a destination that nothing was made for yet.
  std::vector<ReplacementScope::Spot> destinations;
  for (size_t i = 1; i < list->lines.size(); ++i) {
    std::string_view line = list->lines[i];
    const std::string seal(ReplacementList::TakeWord(line));
    const std::string_view sealed = line;
    const std::string root(ReplacementList::TakeWord(line));
    const std::optional<std::string> name = ReplacementList::Unescape(line);
    const std::string quoted =
        "line " + std::to_string(i + 1) + " (" + ReplacementList::Quoted(list->lines[i]) + "): ";
    if (!Opens(kJournalPurpose, sealed, seal)) {
      Refuse(journal_, quoted + NoSealWhy());
      return std::nullopt;
    }
    std::optional<ReplacementScope::Spot> destination;
    if (!root.empty() && name) destination = Open({root, *name}, &why);
    if (destination && destination->folder.IsOpen() &&
        !ReplacementScope::IsFileOrMissing(destination->folder.Get(), StagedName(*destination),
                                           &why)) {
      why = destination->path + "." + tag_ + ": " + why;
      destination.reset();
    }
    if (!destination) {
      Refuse(journal_, quoted + (root.empty() || !name ? "no file named" : why));
      return std::nullopt;
    }
    destinations.push_back(*std::move(destination));
  }
  return destinations;
}

std::optional<std::vector<ReplacementGroup::Entry>> ReplacementGroup::ReadManifest() {
  std::string why;
  HostFile file;
  if (!ReplacementList::OpenAt(home_.Get(), manifestName_, manifest_, HostFile::Mode::kReadNoLink,
                               &file, &why)) {
    Refuse(manifest_, why);
    return std::nullopt;
  }
  const std::optional<ReplacementList::Text> list = ReplacementList::Read(file, &why);
  if (!list) {
    Refuse(manifest_, why);
    return std::nullopt;
  }
  for (const std::string_view earlier : kEarlierManifestHeads) {
    if (!list->lines.empty() && list->lines.front() == earlier) {
      Refuse(manifest_,
             "a commit of an earlier version of kvr, which this one does not carry out: " +
                 NoSealWhy());
      return std::nullopt;
    }
  }
  // Ours are written whole before they take their name.
  // Its last line, "end <seal>", without a seal too: the seal is what it lacks then.
  const std::string_view last = list->lines.empty() ? "" : std::string_view(list->lines.back());
  if (!list->whole || list->lines.size() < 2 || list->lines.front() != kManifestHead ||
      !(last.starts_with(kManifestEnd) || last == kManifestEnd.substr(0, 3))) {
    Refuse(manifest_, "no whole manifest of a save");
    return std::nullopt;
  }
  std::string text;
  for (size_t i = 0; i + 1 < list->lines.size(); ++i) text += list->lines[i] + "\n";
  const std::string_view seal = last.substr(std::min(last.size(), kManifestEnd.size()));
  if (!Opens(kCommitPurpose, text, seal)) {
    Refuse(manifest_, NoSealWhy());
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
  const std::string root(ReplacementList::TakeWord(line));
  std::optional<uint64_t> size = uint64_t{0};
  std::string hash;
  if (replace) {
    size = ReplacementList::ParseNumber(ReplacementList::TakeWord(line), 10);
    hash = std::string(ReplacementList::TakeWord(line));
  }
  const std::optional<std::string> name = ReplacementList::Unescape(line);
  if (root.empty() || !size || (replace && hash.size() != 64) || !name) {
    Refuse(manifest_, quoted + ": no step of a commit");
    return std::nullopt;
  }
  std::string why;
  std::optional<ReplacementScope::Spot> destination = Open({root, *name}, &why);
  if (destination && replace && destination->folder.IsOpen() &&
      !ReplacementScope::IsFileOrMissing(destination->folder.Get(), StagedName(*destination),
                                         &why)) {
    why = destination->path + "." + tag_ + ": " + why;
    destination.reset();
  }
  if (!destination) {
    Refuse(manifest_, quoted + ": " + why);
    return std::nullopt;
  }
  const std::string path = destination->path;
  return Entry{replace ? Action::kReplace : Action::kRemove, path, *std::move(destination), *size,
               hash};
}

// ---- Staging -----------------------------------------------------------------------------------

bool ReplacementGroup::Expect(const std::string& destination) {
  if (Failed()) return Fail(failedPath_, failedError_);
  if (std::find(expected_.begin(), expected_.end(), destination) != expected_.end()) return true;
  std::string why;
  const std::optional<ReplacementScope::Place> place = Locate(destination, &why);
  if (!place) return Refuse(destination, why);
  if (!journalFile_.IsOpen() && !StartJournal()) return false;
  const std::string sealed = place->root + " " + ReplacementList::Escape(place->name);
  const std::string line = Seal(kJournalPurpose, sealed) + " " + sealed + "\n";
  if (journalBytes_ + static_cast<int64_t>(line.size()) > ReplacementList::kMaxBytes) {
    return Refuse(destination, "the save names more files than its journal may hold");
  }
  const int fd = journalFile_.Descriptor();
  const ssize_t written = pwrite(fd, line.data(), line.size(), static_cast<off_t>(journalBytes_));
  if (written != static_cast<ssize_t>(line.size())) {
    // A line cut short names nothing; the next one must start where it started.
    if (written > 0) (void)ftruncate(fd, static_cast<off_t>(journalBytes_));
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
  if (found->action == Action::kReplace) {
    (void)RemoveAtIfThere(found->spot.folder.Get(), StagedName(found->spot),
                          StagedPath(destination));
  }
  entries_.erase(found);
}

bool ReplacementGroup::Stage(ReplacementFile& file, std::span<const uint8_t> bytes) {
  const std::string destination = file.Destination();
  if (destination.empty()) return Fail(folder_, EINVAL);
  if (!Expect(destination) || !file.Write(bytes)) {
    const int error = errno;
    file.Abandon();
    return Fail(destination, error);
  }
  std::optional<ReplacementScope::Spot> spot = OpenDestination(destination);
  if (!spot || !spot->folder.IsOpen()) {
    file.Abandon();
    return spot ? Fail(destination, ENOENT) : false;
  }
  // A second file for the same destination replaces the first.
  Forget(destination);
  if (!file.CommitAt(spot->folder.Get(), StagedName(*spot), StagedPath(destination))) {
    return Fail(destination, errno);
  }
  entries_.push_back(
      {Action::kReplace, destination, *std::move(spot), bytes.size(), HashOf(bytes)});
  return true;
}

bool ReplacementGroup::Stage(const std::string& destination, std::span<const uint8_t> bytes) {
  if (!Expect(destination)) return false;
  ReplacementFile file;
  if (!Begin(file, destination)) return Fail(destination, errno);
  return Stage(file, bytes);
}

bool ReplacementGroup::Begin(ReplacementFile& file, const std::string& destination) {
  if (Expect(destination)) {
    const std::optional<ReplacementScope::Spot> spot = OpenDestination(destination);
    if (spot && spot->folder.IsOpen()) {
      return file.BeginAt(spot->folder.Get(), spot->name, FileDoor::FolderOf(spot->path));
    }
  }
  return file.Begin(destination);
}

bool ReplacementGroup::StageRemoval(const std::string& destination) {
  if (!Expect(destination)) return false;
  std::optional<ReplacementScope::Spot> spot = OpenDestination(destination);
  if (!spot) return false;
  Forget(destination);
  entries_.push_back({Action::kRemove, destination, *std::move(spot), 0, {}});
  return true;
}

// ---- Commit ------------------------------------------------------------------------------------

// The manifest's text, each destination checked once more where it stands now (in the folder
// its file was staged in); nothing when one is refused or the text would be longer than a
// manifest may be.
std::optional<std::string> ReplacementGroup::ManifestText() {
  std::string text = std::string(kManifestHead) + "\n";
  for (const Entry& entry : entries_) {
    std::string why;
    const std::optional<ReplacementScope::Place> place = Locate(entry.destination, &why);
    std::optional<ReplacementScope::Spot> now;
    if (place) now = Open(*place, &why);
    if (!now) {
      Refuse(entry.destination, why);
      return std::nullopt;
    }
    const auto staged =
        entry.spot.folder.IsOpen() ? ReplacementScope::IdOf(entry.spot.folder.Get()) : std::nullopt;
    const auto current =
        now->folder.IsOpen() ? ReplacementScope::IdOf(now->folder.Get()) : std::nullopt;
    if (staged != current) {
      Refuse(entry.destination, "its folder was replaced while the save was under way");
      return std::nullopt;
    }
    std::string identity;
    if (entry.action == Action::kReplace) {
      identity = std::to_string(entry.size) + " " + entry.hash + " ";
    }
    text += entry.action == Action::kReplace ? kReplaceWord : kRemoveWord;
    text += place->root + " " + identity + ReplacementList::Escape(place->name) + "\n";
  }
  text += std::string(kManifestEnd) + Seal(kCommitPurpose, text) + "\n";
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
    const int folder = entry.spot.folder.Get();
    if (folder < 0) {
      if (entry.action == Action::kRemove) continue;
      return Refuse(StagedPath(entry.destination), "the staged file is gone");
    }
    struct stat info;
    if (entry.action == Action::kReplace &&
        (fstatat(folder, StagedName(entry.spot).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
         !S_ISREG(info.st_mode))) {
      return Refuse(StagedPath(entry.destination), "the staged file is gone");
    }
    if (faccessat(folder, ".", W_OK | X_OK, 0) != 0)
      return Fail(FileDoor::FolderOf(entry.destination), errno);
  }
  return true;
}

// Syncs the folders of the entries' destinations (and their staged files), and the group's own.
bool ReplacementGroup::SyncFolders(const std::vector<Entry>& entries) {
  if (!home_.IsOpen() || !SyncFolderAt(home_.Get(), ".")) return Fail(folder_, errno);
  std::set<std::pair<dev_t, ino_t>> synced;
  for (const Entry& entry : entries) {
    const int folder = entry.spot.folder.Get();
    if (folder < 0) continue;
    const std::optional<ReplacementScope::FolderId> id = ReplacementScope::IdOf(folder);
    if (id && !synced.insert({id->device, id->inode}).second) continue;
    if (!SyncFolderAt(folder, ".")) return Fail(FileDoor::FolderOf(entry.destination), errno);
  }
  return true;
}

bool ReplacementGroup::WriteManifest(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  RunReplacementStepHook("commit", manifest_);
  ReplacementFile file;
  if (!file.BeginAt(home_.Get(), manifestName_, folder_) ||
      !file.Write(std::span(bytes, text.size())) || !file.Commit()) {
    return Fail(manifest_, errno);
  }
  committed_ = true;
  // The renames that follow must not reach the disk before the manifest does.
  return SyncFolderAt(home_.Get(), ".") || Fail(folder_, errno);
}

// The staged file is checked on the descriptor that is renamed into place, and the destination
// is that file afterwards: a file swapped in between is caught, and all of it happens in the
// folder that was checked.
bool ReplacementGroup::PlaceStaged(const Entry& entry) {
  const int folder = entry.spot.folder.Get();
  const std::string staged = StagedPath(entry.destination);
  const std::string stagedName = StagedName(entry.spot);
  HostFile file;
  if (folder < 0 || !file.OpenAt(folder, stagedName, staged, HostFile::Mode::kReadNoLink)) {
    if (folder >= 0 && errno != ENOENT) return Fail(staged, errno);
    // Renamed before a cut, when the destination holds the new file; lost otherwise.
    if (HoldsFile(folder, entry.spot.name, entry.destination, entry.size, entry.hash)) return true;
    return Refuse(staged, "the staged file is gone, and " + entry.destination +
                              " does not hold the new file");
  }
  if (!Holds(file, entry.size, entry.hash)) {
    return Refuse(staged, "the staged file does not hold the new file the manifest describes");
  }
  FileIdentity before;
  if (!file.GetIdentity(&before)) return Fail(staged, errno);
  file.Close();
  RunReplacementStepHook("rename", entry.destination);
  if (!FileDoor::Rename(folder, stagedName, folder, entry.spot.name, entry.destination)) {
    return Fail(entry.destination, errno);
  }
  PathResolver::Instance().NoteChanged(staged);
  struct stat after;
  if (fstatat(folder, entry.spot.name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
      after.st_dev != before.device || after.st_ino != before.inode) {
    return Refuse(entry.destination,
                  "the staged file was swapped for another as it was put in place");
  }
  ++done_.placed;
  return true;
}

bool ReplacementGroup::RemoveDestination(const Entry& entry) {
  const int folder = entry.spot.folder.Get();
  if (folder < 0) return true;  // nothing lies in a folder that is missing
  std::string why;
  if (!ReplacementScope::IsFileOrMissing(folder, entry.spot.name, &why)) {
    return Refuse(entry.destination, why);
  }
  RunReplacementStepHook("remove", entry.destination);
  if (!RemoveAtIfThere(folder, entry.spot.name, entry.destination, &done_.removed)) {
    return Fail(entry.destination, errno);
  }
  return true;
}

bool ReplacementGroup::CarryOut(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    const bool done =
        entry.action == Action::kReplace ? PlaceStaged(entry) : RemoveDestination(entry);
    if (!done) return false;
  }
  return true;
}

bool ReplacementGroup::Commit() {
  if (Failed()) {
    Abandon();
    return Fail(failedPath_, failedError_);
  }
  if (!journalFile_.IsOpen() && !StartJournal()) {
    Abandon();
    return false;
  }
  const std::optional<std::string> text = ManifestText();
  const bool ready = text && CheckSteps() && (journalFile_.Sync() || Fail(journal_, errno)) &&
                     SyncFolders(entries_);
  if (!ready || !WriteManifest(*text)) {
    Abandon();
    return false;
  }
  if (!CarryOut(entries_) || !SyncFolders(entries_)) return false;
  // From here a commit file of this generation, there still or put back, is only removed.
  MarkCarriedOut();
  entries_.clear();
  (void)RemoveAtIfThere(home_.Get(), manifestName_, manifest_);
  (void)RemoveAtIfThere(home_.Get(), journalName_, journal_);
  CloseJournal();
  EndGeneration();
  expected_.clear();
  return true;
}

void ReplacementGroup::Abandon() {
  const int error = errno;
  // What a landed manifest names is carried out by Recover; the lock goes.
  if (!committed_) {
    for (const Entry& entry : entries_) {
      if (entry.action == Action::kReplace) {
        (void)RemoveAtIfThere(entry.spot.folder.Get(), StagedName(entry.spot),
                              StagedPath(entry.destination));
      }
    }
    entries_.clear();
    // A journal that stays keeps its generation, so that Recover may act on it.
    const bool removed =
        !journalFile_.IsOpen() || RemoveAtIfThere(home_.Get(), journalName_, journal_);
    expected_.clear();
    if (removed) EndGeneration();
  }
  // A generation of a commit that landed stays for Recover.
  generation_.clear();
  CloseJournal();
  errno = error;
}

}  // namespace os
