#include "engine/shell/StartupFile.h"

#include "pmx47/base/ByteCursor.h"

namespace {

bool ReadInt(ByteCursor& in, int32_t& value) {
  return in.ReadI32(&value);
}
bool ReadByte(ByteCursor& in, uint8_t& value) {
  return in.ReadU8(&value);
}

// Every list entry takes at least one byte, so a count above the bytes left is damage and is
// refused before anything is allocated.
bool ReadCount(ByteCursor& in, size_t minEntrySize, int32_t& count) {
  if (!ReadInt(in, count)) return false;
  return count >= 0 && static_cast<size_t>(count) <= in.Remaining() / minEntrySize;
}

bool ReadOptionalString(ByteCursor& in, std::string& out) {
  int32_t length = 0;
  if (!ReadInt(in, length)) return false;
  out.clear();  // absent (negative length): the target keeps its empty value
  if (length < 0) return true;
  std::string_view text;
  if (!in.ReadView(static_cast<size_t>(length), &text)) return false;
  out.assign(text);
  return true;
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
    if (!ReadByte(in, value)) return false;
    out[static_cast<size_t>(i)] = value != 0;
  }
  return true;
}

bool ReadIntList(ByteCursor& in, std::vector<int32_t>& out) {
  int32_t count = 0;
  if (!ReadCount(in, 4, count)) return false;
  out.assign(static_cast<size_t>(count), 0);
  for (auto& value : out) {
    if (!ReadInt(in, value)) return false;
  }
  return true;
}

bool ReadHead(ByteCursor& in, StartupFile& file) {
  return ReadInt(in, file.version) && ReadInt(in, file.displayMode) && ReadInt(in, file.refresh) &&
         in.Skip(StartupFile::kBlock1Skip) && ReadByte(in, file.soundByte0) &&
         ReadByte(in, file.soundByte1) && in.Skip(StartupFile::kBlock2Skip) &&
         ReadByte(in, file.cdByte) && in.Skip(StartupFile::kBlock3Skip);
}

bool ReadSections1To3(ByteCursor& in, StartupFile& file) {
  if (!ReadStringList(in, file.scripts) || !ReadStringList(in, file.folders) ||
      !ReadStringList(in, file.archives) || !ReadStringList(in, file.overrides) ||
      !ReadStringList(in, file.gameInfo) || !ReadBoolList(in, file.runOptions)) {
    return false;
  }
  if (!ReadIntList(in, file.speeds) || !ReadInt(in, file.columns) ||
      !ReadBoolList(in, file.textSwitches)) {
    return false;
  }
  if (file.version >= 1 && !ReadInt(in, file.wrapWidth)) return false;
  return ReadBoolList(in, file.settingsFlags);
}

bool ReadSections4To7(ByteCursor& in, StartupFile& file) {
  int32_t count = 0;
  if (!ReadCount(in, 6, count)) return false;
  file.unusedRecords.assign(static_cast<size_t>(count), {});
  for (auto& record : file.unusedRecords) {
    if (!ReadInt(in, record.value) || !ReadByte(in, record.first) || !ReadByte(in, record.second)) {
      return false;
    }
  }
  if (!ReadInt(in, file.voiceNumberDigits) || !ReadCount(in, 12, count)) return false;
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
    if (!ReadInt(in, key.keyIndex) || !ReadInt(in, key.joystickIndex)) return false;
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
  ByteCursor in(bytes.data(), bytes.size());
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
