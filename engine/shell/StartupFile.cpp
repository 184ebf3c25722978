#include "engine/shell/StartupFile.h"

#include "engine/shell/ByteCursor.h"

namespace kvr {
namespace {

// Every list entry takes at least one byte, so a count above the bytes left is damage and is
// refused before anything is allocated.
bool ReadCount(ByteCursor& in, size_t minEntrySize, int32_t& count) {
  if (!in.ReadInt32(count)) return false;
  return count >= 0 && static_cast<size_t>(count) <= in.Remaining() / minEntrySize;
}

bool ReadOptionalString(ByteCursor& in, std::string& out) {
  int32_t length = 0;
  if (!in.ReadInt32(length)) return false;
  if (length < 0) {
    out.clear();  // absent: the target keeps its (empty) value
    return true;
  }
  return in.ReadBytes(length, out);
}

bool ReadStringList(ByteCursor& in, std::vector<std::string>& out) {
  int32_t count = 0;
  if (!ReadCount(in, 4, count)) return false;
  out.assign(static_cast<size_t>(count), std::string());
  for (auto& entry : out) {
    if (!ReadOptionalString(in, entry)) return false;
  }
  return true;
}

bool ReadBoolList(ByteCursor& in, std::vector<bool>& out) {
  int32_t count = 0;
  if (!ReadCount(in, 1, count)) return false;
  out.assign(static_cast<size_t>(count), false);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t value = 0;
    if (!in.ReadByte(value)) return false;
    out[static_cast<size_t>(i)] = value != 0;
  }
  return true;
}

bool ReadIntList(ByteCursor& in, std::vector<int32_t>& out) {
  int32_t count = 0;
  if (!ReadCount(in, 4, count)) return false;
  out.assign(static_cast<size_t>(count), 0);
  for (auto& value : out) {
    if (!in.ReadInt32(value)) return false;
  }
  return true;
}

bool ReadHead(ByteCursor& in, StartupFile& file) {
  return in.ReadInt32(file.version) && in.ReadInt32(file.displayMode) &&
         in.ReadInt32(file.refresh) && in.Skip(StartupFile::kBlock1Skip) &&
         in.ReadByte(file.soundByte0) && in.ReadByte(file.soundByte1) &&
         in.Skip(StartupFile::kBlock2Skip) && in.ReadByte(file.cdByte) &&
         in.Skip(StartupFile::kBlock3Skip);
}

bool ReadSections1To3(ByteCursor& in, StartupFile& file) {
  if (!ReadStringList(in, file.scripts) || !ReadStringList(in, file.folders) ||
      !ReadStringList(in, file.archives) || !ReadStringList(in, file.overrides) ||
      !ReadStringList(in, file.gameInfo) || !ReadBoolList(in, file.runOptions)) {
    return false;
  }
  if (!ReadIntList(in, file.speeds) || !in.ReadInt32(file.columns) ||
      !ReadBoolList(in, file.textSwitches)) {
    return false;
  }
  if (file.version >= 1 && !in.ReadInt32(file.wrapWidth)) return false;
  return ReadBoolList(in, file.settingsFlags);
}

bool ReadSections4To7(ByteCursor& in, StartupFile& file) {
  int32_t count = 0;
  if (!ReadCount(in, 6, count)) return false;
  file.unusedRecords.assign(static_cast<size_t>(count), {});
  for (auto& record : file.unusedRecords) {
    if (!in.ReadInt32(record.value) || !in.ReadByte(record.first) || !in.ReadByte(record.second)) {
      return false;
    }
  }
  if (!in.ReadInt32(file.voiceNumberDigits) || !ReadCount(in, 12, count)) return false;
  file.voices.assign(static_cast<size_t>(count), {});
  for (auto& voice : file.voices) {
    if (!ReadOptionalString(in, voice.folder) || !ReadOptionalString(in, voice.archive) ||
        !ReadOptionalString(in, voice.overrideFolder)) {
      return false;
    }
  }
  if (!ReadCount(in, 8, count)) return false;
  file.keyDefaults.assign(static_cast<size_t>(count), {});
  for (auto& key : file.keyDefaults) {
    if (!in.ReadInt32(key.keyIndex) || !in.ReadInt32(key.joystickIndex)) return false;
  }
  if (!ReadBoolList(in, file.engineOptions)) return false;
  return file.version < 2 || ReadOptionalString(in, file.userFolderSubPath);
}

bool CheckValues(const StartupFile& file, std::string& why) {
  if (file.displayMode < 0 || file.displayMode > 7) {
    why = "display mode out of range";
    return false;
  }
  if (file.speeds.size() > 5 &&
      (file.speeds[5] < 0 || file.speeds[5] >= StartupFile::kSpeedCount)) {
    why = "text speed selection out of range";
    return false;
  }
  for (size_t i = 0; i < file.keyDefaults.size() && i < StartupFile::kActionCount; ++i) {
    const auto& key = file.keyDefaults[i];
    if (key.keyIndex < 0 || key.keyIndex >= StartupFile::kKeyIndexCount || key.joystickIndex < 0 ||
        key.joystickIndex >= StartupFile::kJoystickIndexCount) {
      why = "key default out of range";
      return false;
    }
  }
  return true;
}

}  // namespace

const std::string& StartupFile::Entry(const std::vector<std::string>& list, size_t index) {
  static const std::string empty;
  return index < list.size() ? list[index] : empty;
}

bool StartupFile::Flag(const std::vector<bool>& list, size_t index) {
  return index < list.size() && list[index];
}

bool StartupFile::Parse(std::span<const uint8_t> bytes, std::string& why) {
  ByteCursor in(bytes);
  *this = StartupFile();
  if (!ReadHead(in, *this)) {
    why = "file ends inside the fixed head";
    return false;
  }
  if (!ReadSections1To3(in, *this) || !ReadSections4To7(in, *this)) {
    why = "damaged section at byte " + std::to_string(in.Position());
    return false;
  }
  return CheckValues(*this, why);
}

}  // namespace kvr
