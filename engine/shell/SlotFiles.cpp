#include "engine/shell/SlotFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"

SlotFiles SlotFiles::ForGame(const GameSystem& game) {
  const GameSystem::DataFolders& folders = game.dataFolders;
  return SlotFiles(folders.userDataFolder.empty() ? folders.programFolder : folders.userDataFolder);
}

std::string SlotFiles::Folder() const {
  return JoinPath(userFolder_, "Thumbs");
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

bool SlotFiles::Recover(int32_t slot) const {
  const std::optional<std::string> folder = HostFolder();
  return !folder || RecoverIn(*folder, slot);  // without a folder no slot was ever saved
}

bool SlotFiles::RecoverIn(const std::string& hostFolder, int32_t slot) {
  os::ReplacementGroup group(hostFolder, GroupTag(slot));
  if (!group.HasLeftovers()) return true;
  switch (group.Recover()) {
    case os::ReplacementGroup::Recovery::kNothing:
      return true;
    case os::ReplacementGroup::Recovery::kFinished:
      std::fprintf(stderr, "kvr: save slot %d: a save cut short after its commit was finished\n",
                   slot + 1);
      return true;
    case os::ReplacementGroup::Recovery::kDropped:
      std::fprintf(stderr,
                   "kvr: save slot %d: a save cut short before its commit was dropped; the "
                   "slot keeps its last save\n",
                   slot + 1);
      return true;
    case os::ReplacementGroup::Recovery::kFailed:
      break;
  }
  std::fprintf(stderr, "kvr: save slot %d cannot be put in order: %s: %s\n", slot + 1,
               group.FailedPath().c_str(), std::strerror(group.FailedError()));
  errno = group.FailedError();
  return false;
}

void SlotFiles::RecoverAll() const {
  const std::optional<std::string> folder = HostFolder();
  // Without the folder no slot was ever saved: nothing to look at, slot by slot.
  std::error_code error;
  if (!folder || !std::filesystem::is_directory(*folder, error)) return;
  for (int32_t slot = 0; slot < kSlotCount; ++slot) (void)RecoverIn(*folder, slot);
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
  std::string text;
  char buffer[4096];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof(buffer));
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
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

bool SlotFiles::MakeFolder() const {
  const std::optional<std::string> host = os::PathResolver::Instance().ForCreate(Folder());
  return host && os::FileSystem::MakeDirectories(*host);
}
