#include "engine/shell/SlotFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/commands/UserFolderPath.h"
#include "engine/text/SkipMap.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"

namespace {

using FolderId = os::ReplacementScope::FolderId;

std::optional<FolderId> IdOfFolder(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

// The folder (its identity) and the case-folded name of a file.
struct FolderAndName {
  FolderId folder;
  std::string name;
};

std::optional<FolderAndName> Split(const std::optional<std::string>& hostPath) {
  if (!hostPath) return std::nullopt;
  const size_t slash = hostPath->find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<FolderId> folder = IdOfFolder(slash == 0 ? "/" : hostPath->substr(0, slash));
  if (!folder) return std::nullopt;
  return FolderAndName{*folder, os::PathResolver::FoldName(hostPath->substr(slash + 1))};
}

// Whether two digits at `at` of the name number a slot other than `slot`.
bool NumbersOtherSlot(const std::string& name, size_t at, int32_t slot) {
  const char tens = name[at];
  const char ones = name[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
  const int32_t other = (tens - '0') * 10 + (ones - '0');
  return other < SlotFiles::kSlotCount && other != slot;
}

// "spdNN.sav" or "stdNN.sav" (any case) of a slot other than `slot`.
bool IsOtherSlotsFile(const std::string& foldedName, int32_t slot) {
  if (foldedName.size() != 9 || !foldedName.ends_with(".sav")) return false;
  if (!foldedName.starts_with("spd") && !foldedName.starts_with("std")) return false;
  return NumbersOtherSlot(foldedName, 3, slot);
}

// A file that a save of a slot other than `slot` stages beside its destination, "<name>.slotNN"
// (any case): after a cut in that save's commit it may be the only copy of a new file.
bool IsOtherSlotsStagedFile(const std::string& foldedName, int32_t slot) {
  const std::string tag = "." + SlotFiles::GroupTag(0);
  if (foldedName.size() <= tag.size()) return false;
  const size_t at = foldedName.size() - tag.size();
  return foldedName.compare(at, tag.size() - 2, tag, 0, tag.size() - 2) == 0 &&
         NumbersOtherSlot(foldedName, foldedName.size() - 2, slot);
}

// The folder a game path lies in ("" for none).
std::string ParentOf(const std::string& gamePath) {
  const size_t slash = gamePath.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : gamePath.substr(0, slash);
}

}  // namespace

SlotFiles::SlotFiles(std::string userFolder) : userFolder_(std::move(userFolder)) {
  places_.push_back({"user", userFolder_, /*direct=*/false});
}

SlotFiles SlotFiles::ForGame(const GameSystem& game) {
  SlotFiles files(SlotUserFolder(game));
  files.places_.clear();
  files.anchor_ =
      game.UsesUserFolder() ? ParentOf(game.UserBase()) : game.dataFolders.programFolder;
  const std::pair<const char*, UserFileBase> bases[] = {{"files", UserFileBase::kUserFiles},
                                                        {"user", UserFileBase::kUserFolder}};
  for (const auto& [label, base] : bases) {
    const UserFileRoot root = UserFileRootOf(game, base);
    files.places_.push_back({label, root.folder, root.place == NamePlace::kBehindFolder});
  }
  const std::string& program = game.dataFolders.programFolder;
  files.gameFiles_ = {JoinPath(program, "kvr.agi"), JoinPath(program, "global.dat"),
                      JoinPath(program, SkipMap::kFileName)};
  if (game.UsesUserFolder()) {
    files.gameFiles_.push_back(JoinPath(game.UserBase(), SkipMap::kFileName));
  }
  return files;
}

std::string SlotFiles::Folder() const {
  return JoinPath(userFolder_, kSlotFolderName);
}

std::string SlotFiles::SlotPath(const char* prefix, int32_t slot) const {
  char name[16];
  std::snprintf(name, sizeof(name), "%s%02d.sav", prefix, slot);
  return JoinPath(Folder(), name);
}

std::string SlotFiles::ThumbnailPath(int32_t slot) const {
  return SlotPath("spd", slot);
}

std::string SlotFiles::CommentPath(int32_t slot) const {
  return SlotPath("std", slot);
}

std::optional<std::string> SlotFiles::HostFolder() const {
  return os::PathResolver::Instance().ForCreate(Folder());
}

std::string SlotFiles::GroupTag(int32_t slot) {
  char tag[16];
  std::snprintf(tag, sizeof(tag), "slot%02d", slot);
  return tag;
}

os::ReplacementScope SlotFiles::Scope(const std::string& hostFolder) const {
  os::ReplacementScope scope;
  // The way from the folder the player or the game chose down to each root holds no link.
  const std::optional<std::string> anchor =
      anchor_.empty() ? std::nullopt : os::PathResolver::Instance().FindExisting(anchor_);
  const std::string from = anchor.value_or(std::string());
  scope.AddRoot("slots", hostFolder, {}, from);
  for (const WritePlace& place : places_) {
    // A folder whose parent is missing holds nothing a save could have written.
    const std::optional<std::string> host = os::PathResolver::Instance().ForCreate(place.folder);
    if (!host) continue;
    const size_t slash = host->find_last_of('/');
    if (!place.direct || slash == std::string::npos) {
      scope.AddRoot(place.label, *host, {}, from);
      continue;
    }
    // A name following the folder's text lands inside the folder or beside it.
    scope.AddRoot(place.label, slash == 0 ? "/" : host->substr(0, slash), host->substr(slash + 1),
                  from);
  }
  return scope;
}

os::ReplacementScope::Refusal SlotFiles::Refusal(const std::optional<FolderId>& slots,
                                                 int32_t slot) const {
  std::vector<FolderAndName> gameFiles;
  for (const std::string& file : gameFiles_) {
    if (auto split = Split(os::PathResolver::Instance().ForCreate(file))) {
      gameFiles.push_back(*std::move(split));
    }
  }
  return [slots, slot, gameFiles](const std::string&, const FolderId& folder,
                                  const std::string& name) -> std::string {
    const std::string folded = os::PathResolver::FoldName(name);
    if (os::ReplacementGroup::IsOwnFileName(name) || IsOtherSlotsFile(folded, slot)) {
      if (slots && folder == *slots) {
        return os::ReplacementGroup::IsOwnFileName(name)
                   ? "a manifest or journal of the slots' saves"
                   : "a file of another slot";
      }
    }
    if (IsOtherSlotsStagedFile(folded, slot)) return "a file of another slot";
    for (const FolderAndName& file : gameFiles) {
      if (file.name == folded && folder == file.folder) return "one of the game's own files";
    }
    return {};
  };
}

std::unique_ptr<os::ReplacementGroup> SlotFiles::Group(const std::string& hostFolder, int32_t slot,
                                                       std::string* whyNotMade) const {
  os::ReplacementScope scope = Scope(hostFolder);
  // The slot folder as the group holds it from here on, whatever its path names later.
  std::string why;
  const std::optional<os::FolderHandle> held = whyNotMade != nullptr
                                                   ? scope.MakeFolder(hostFolder, &why)
                                                   : scope.OpenFolder(hostFolder, &why);
  if (whyNotMade != nullptr && (!held || !held->IsOpen())) {
    *whyNotMade = held ? "the folder above it is missing or is a file" : why;
    return nullptr;
  }
  std::optional<FolderId> slots;
  if (held && held->IsOpen()) slots = os::ReplacementScope::IdOf(held->Get());
  scope.SetRefusal(Refusal(slots, slot));
  return std::make_unique<os::ReplacementGroup>(hostFolder, GroupTag(slot), std::move(scope));
}

std::optional<SlotFiles::Fault> SlotFiles::Recover(int32_t slot) const {
  const std::optional<std::string> folder = HostFolder();
  if (!folder) return std::nullopt;  // without a folder no slot was ever saved
  // Most slots have nothing left over: their scope is not worked out.
  if (!os::ReplacementGroup(*folder, GroupTag(slot), {}).HasLeftovers()) return std::nullopt;
  return PutInOrder(*Group(*folder, slot), slot);
}

std::optional<SlotFiles::Fault> SlotFiles::PutInOrder(os::ReplacementGroup& group, int32_t slot) {
  using Recovery = os::ReplacementGroup::Recovery;
  const os::ReplacementGroup::Counts& done = group.Done();
  switch (group.Recover()) {
    case Recovery::kNothing:
      return std::nullopt;
    case Recovery::kFinished:
      std::fprintf(stderr,
                   "kvr: save slot %d: a save cut short after its commit was finished: %d new "
                   "files put in place, %d files removed\n",
                   slot + 1, done.placed, done.removed);
      return std::nullopt;
    case Recovery::kDropped:
      std::fprintf(stderr,
                   "kvr: save slot %d: a save cut short before its commit was dropped: %d files "
                   "it had begun were removed; the slot keeps its last save\n",
                   slot + 1, done.dropped);
      return std::nullopt;
    case Recovery::kCleared:
      std::fprintf(stderr,
                   "kvr: save slot %d: the journal of a save was left, naming no file that is "
                   "still staged (the save had ended, or had not begun a file): it was removed, "
                   "and the slot holds its last whole save\n",
                   slot + 1);
      return std::nullopt;
    case Recovery::kBusy:
      std::fprintf(stderr,
                   "kvr: save slot %d: a save under way in another process (it holds %s) is left "
                   "alone\n",
                   slot + 1, group.JournalPath().c_str());
      return Fault{group.JournalPath(), "a save of the slot is under way in another process"};
    case Recovery::kFailed:
      break;
  }
  // A manifest or journal refused as it stands is no file of this engine's: its way out is the
  // player's. A step that failed may succeed when it is tried again.
  const bool refusedList =
      group.FailedPath() == group.ManifestPath() || group.FailedPath() == group.JournalPath();
  std::fprintf(stderr,
               "kvr: save slot %d cannot be put in order: %s: %s; it is left as it is, and the "
               "slot is neither saved nor loaded until %s\n",
               slot + 1, group.FailedPath().c_str(), group.FailedReason().c_str(),
               refusedList ? "that file is removed (a commit removed unfinished may leave the "
                             "slot holding parts of two saves)"
                           : "the step can be taken (its next save, a load of it or the next "
                             "start tries again)");
  return Fault{group.FailedPath(), group.FailedReason()};
}

void SlotFiles::RecoverAll() const {
  const std::optional<std::string> folder = HostFolder();
  // Without the folder no slot was ever saved: nothing to look at, slot by slot.
  std::error_code error;
  if (folder && std::filesystem::is_directory(*folder, error)) {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      if (!os::ReplacementGroup(*folder, GroupTag(slot), {}).HasLeftovers()) continue;
      (void)PutInOrder(*Group(*folder, slot), slot);
    }
  }
  // Then the generations of saves cut short whose folders are gone, moved (once this game's own
  // slots have claimed theirs, wherever the game now lies) or emptied.
  os::CommitGenerations(os::CommitKey::Folder()).Tidy();
}

std::string SlotFiles::Label(int32_t slot) const {
  char text[64];
  os::HostFile file;
  os::FileTimeValue written{};
  os::SystemTime time;
  if (file.OpenGamePath(ThumbnailPath(slot), os::HostFile::Mode::kRead) &&
      file.GetTime(os::FileTimeKind::kLastWrite, &written) &&
      os::FileTimeToLocalSystemTime(written, &time)) {
    std::snprintf(text, sizeof(text), "No %02d Time %02d/%02d/%02d/%02d:%02d", slot + 1,
                  time.year % 100, time.month, time.day, time.hour, time.minute);
  } else {
    std::snprintf(text, sizeof(text), "No %02d Time --/--/--/--:--", slot + 1);
  }
  return text;
}

bool SlotFiles::HasThumbnail(int32_t slot) const {
  return os::FileSystem::FileExists(ThumbnailPath(slot));
}

std::optional<std::string> SlotFiles::ReadComment(int32_t slot) const {
  os::HostFile file;
  if (!file.OpenGamePath(CommentPath(slot), os::HostFile::Mode::kRead)) return std::nullopt;
  const int64_t size = file.Size();
  if (size > kMaxCommentBytes) {
    std::fprintf(stderr,
                 "kvr: %s: %" PRId64 " bytes, more than a slot's comment holds: not shown\n",
                 file.HostPath().c_str(), size);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof(buffer));
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    // One that grows as it is read stops at the most a comment holds.
    if (text.size() > static_cast<size_t>(kMaxCommentBytes)) return std::nullopt;
  }
}

const std::string& SlotFiles::CommentHint() {
  static const std::string text = os::Utf8ToCp932Lossy("ここにコメントを追加できます");
  return text;
}

std::string SlotFiles::CommentText(const std::vector<std::string>& lines) {
  const auto blank = [](const std::string& line) { return line.empty(); };
  if (!lines.empty() && lines[0] == CommentHint() &&
      std::all_of(lines.begin() + 1, lines.end(), blank)) {
    return {};
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    text += lines[i];
    if (i != 2) text += "\r\n";
  }
  return text;
}
