/*
 * Turns the bytes of a start-up file into a StartupFile, or refuses them with a reason. Parse
 * sends one Reader through the head and then the sections. The sections carry no offsets, so each
 * read starts where the one before stopped, and the order of the reads is the file format. A false
 * result travels up through the helpers to Parse while the Reader keeps the message. Names and
 * values are checked only once the whole layout has been read.
 */
#include "engine/shell/StartupFile.h"

#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/JoinPath.h"

namespace {

// A bounded reader of the file that remembers where and why it first failed.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : in_(bytes.data(), bytes.size()) {}

  // Names the part of the file read next, for the failure message.
  void Section(const char* name) { section_ = name; }
  const std::string& Why() const { return why_; }

  // Truncated returns false, so the right side of the || only records the message and the result
  // stays a failure.
  bool Int(int32_t& value) { return in_.ReadI32(&value) || Truncated(4); }
  bool Byte(uint8_t& value) { return in_.ReadU8(&value) || Truncated(1); }
  bool Skip(size_t count) { return in_.Skip(count) || Truncated(count); }
  bool Text(size_t length, std::string& out) {
    std::string_view text;
    if (!in_.ReadView(length, &text)) return Truncated(length);
    // Copies the bytes out of the view, so the text does not depend on the file image.
    out.assign(text);
    return true;
  }
  // A list count: every entry takes at least minEntrySize bytes, so a count above the bytes left
  // is damage and is refused before anything is allocated.
  bool Count(size_t minEntrySize, int32_t& count) {
    // Taken before the read, so that a message gives the position of the count itself, not of the
    // entries after it.
    const size_t at = in_.Position();
    if (!Int(count)) return false;
    // Dividing the bytes left avoids a product that could overflow. With 39 bytes left and 4-byte
    // entries, 39 / 4 = 9, so a count of 10 is refused.
    if (count >= 0 && static_cast<size_t>(count) <= in_.Remaining() / minEntrySize) return true;
    if (count < 0)
      return Fail("the count " + std::to_string(count) + " at byte " + std::to_string(at) +
                  " is negative");
    return Fail("truncated at byte " + std::to_string(at) + ": the count " + std::to_string(count) +
                " there needs more than the " + std::to_string(in_.Remaining()) + " bytes left");
  }
  bool Fail(const std::string& why) {
    // Only the first failure is kept, with the section that was current when it happened.
    if (why_.empty()) why_ = why + " (" + section_ + ")";
    return false;
  }

 private:
  bool Truncated(size_t wanted) {
    return Fail("truncated at byte " + std::to_string(in_.Position()) + ": " +
                std::to_string(wanted) + " more bytes wanted, " + std::to_string(in_.Remaining()) +
                " left");
  }

  ByteCursor in_;
  // Only the pointer is held, so names given to Section must outlive the Reader; string literals
  // do.
  const char* section_ = "the fixed head";
  std::string why_;
};

bool ReadOptionalString(Reader& in, std::string& out) {
  int32_t length = 0;
  if (!in.Int(length)) return false;
  out.clear();  // absent (negative length): the target keeps its empty value
  // The sign is tested before the cast, which would turn -1 into a huge size. Lengths of -1 and 0
  // both give an empty string, so the difference is lost after reading.
  return length < 0 || in.Text(static_cast<size_t>(length), out);
}

bool ReadStringList(Reader& in, std::vector<std::string>& out) {
  int32_t count = 0;
  // The smallest entry is an absent string: its 4-byte length alone.
  if (!in.Count(4, count)) return false;
  out.assign(static_cast<size_t>(count), std::string());
  for (auto& entry : out) {
    if (!ReadOptionalString(in, entry)) return false;
  }
  return true;
}

bool ReadBoolList(Reader& in, std::vector<bool>& out) {
  int32_t count = 0;
  if (!in.Count(1, count)) return false;
  out.assign(static_cast<size_t>(count), false);
  for (int32_t i = 0; i < count; ++i) {
    // An element of vector<bool> cannot bind to uint8_t&, so each byte goes through a local; a
    // nonzero byte counts as true.
    uint8_t value = 0;
    if (!in.Byte(value)) return false;
    out[static_cast<size_t>(i)] = value != 0;
  }
  return true;
}

bool ReadIntList(Reader& in, std::vector<int32_t>& out) {
  int32_t count = 0;
  if (!in.Count(4, count)) return false;
  out.assign(static_cast<size_t>(count), 0);
  for (auto& value : out) {
    if (!in.Int(value)) return false;
  }
  return true;
}

// The skips end each block on its boundary: 4 + 4 + 4 + 4088 = 4100, then 2 + 4094 gives 8196,
// then 1 + 4095 gives 12292, which is kSectionsOffset.
bool ReadHead(Reader& in, StartupFile& file) {
  return in.Int(file.version) && in.Int(file.displayMode) && in.Int(file.refresh) &&
         in.Skip(StartupFile::kBlock1Skip) && in.Byte(file.soundByte0) &&
         in.Byte(file.soundByte1) && in.Skip(StartupFile::kBlock2Skip) && in.Byte(file.cdByte) &&
         in.Skip(StartupFile::kBlock3Skip);
}

bool ReadSections1To3(Reader& in, StartupFile& file) {
  in.Section("section 1, names");
  if (!ReadStringList(in, file.scripts) || !ReadStringList(in, file.folders) ||
      !ReadStringList(in, file.archives) || !ReadStringList(in, file.overrides) ||
      !ReadStringList(in, file.gameInfo) || !ReadBoolList(in, file.runOptions)) {
    return false;
  }
  in.Section("section 2, text defaults");
  if (!ReadIntList(in, file.speeds) || !in.Int(file.columns) ||
      !ReadBoolList(in, file.textSwitches)) {
    return false;
  }
  // A version 0 file lacks this word. Reading it there would swallow the count of section 3 and
  // shift all that follows.
  if (file.version >= 1 && !in.Int(file.wrapWidth)) return false;
  in.Section("section 3, settings flags");
  return ReadBoolList(in, file.settingsFlags);
}

bool ReadSections4To7(Reader& in, StartupFile& file) {
  in.Section("section 4");
  int32_t count = 0;
  // The size in the file, 4 + 1 + 1 bytes, not sizeof the record, which may include padding.
  if (!in.Count(6, count)) return false;
  file.unusedRecords.assign(static_cast<size_t>(count), {});
  for (auto& record : file.unusedRecords) {
    if (!in.Int(record.value) || !in.Byte(record.first) || !in.Byte(record.second)) return false;
  }
  in.Section("section 5, voices");
  // Three length words of 4 bytes, the size of a record whose strings are all absent.
  if (!in.Int(file.voiceNumberDigits) || !in.Count(12, count)) return false;
  file.voices.assign(static_cast<size_t>(count), {});
  for (auto& voice : file.voices) {
    if (!ReadOptionalString(in, voice.folder) || !ReadOptionalString(in, voice.archive) ||
        !ReadOptionalString(in, voice.overrideFolder)) {
      return false;
    }
  }
  in.Section("section 6, key defaults");
  if (!in.Count(8, count)) return false;
  file.keyDefaults.assign(static_cast<size_t>(count), {});
  for (auto& key : file.keyDefaults) {
    if (!in.Int(key.keyIndex) || !in.Int(key.joystickIndex)) return false;
  }
  in.Section("section 7, engine options");
  if (!ReadBoolList(in, file.engineOptions)) return false;
  // Below version 2 the sub-path stays empty and reading ends with the engine options.
  return file.version < 2 || ReadOptionalString(in, file.userFolderSubPath);
}

// The folder and file names of the game stay inside the folders they are joined to (the
// program folder, the CD folder, the user-data base, the Documents folder).
bool CheckNames(const StartupFile& file, std::string& why) {
  const auto check = [&why](const std::vector<std::string>& list, const char* what) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (StaysInside(list[i])) continue;
      why = std::string(what) + " " + std::to_string(i) + " \"" + list[i] + "\" leaves its folder";
      return false;
    }
    return true;
  };
  if (!check(file.folders, "folder name") || !check(file.archives, "archive name") ||
      !check(file.overrides, "override folder name")) {
    return false;
  }
  for (size_t i = 0; i < file.voices.size(); ++i) {
    const StartupFile::VoicePaths& voice = file.voices[i];
    if (!check({voice.folder, voice.archive, voice.overrideFolder}, "voice path")) {
      // The index in the message so far is the place within the record, 0 to 2, so the record
      // number is added: a bad archive in record 3 reads "voice path 1 ... (voice record 3)".
      why += " (voice record " + std::to_string(i) + ")";
      return false;
    }
  }
  return check({file.userFolderSubPath}, "user-files sub-path");
}

bool CheckValues(const StartupFile& file, std::string& why) {
  if (!CheckNames(file, why)) return false;
  if (file.displayMode < 0 || file.displayMode > 7) {
    why = "display mode " + std::to_string(file.displayMode) + " is out of range 0-7";
    return false;
  }
  // A list of five entries or fewer has no initial selection and passes; a sixth entry of 6 is
  // refused, as kSpeedCount is 6.
  if (file.speeds.size() > 5 &&
      (file.speeds[5] < 0 || file.speeds[5] >= StartupFile::kSpeedCount)) {
    why = "initial text speed " + std::to_string(file.speeds[5]) + " is out of range 0-5";
    return false;
  }
  // A shorter list passes, and entries past the first kActionCount are kept without a range check.
  for (size_t i = 0; i < file.keyDefaults.size() && i < StartupFile::kActionCount; ++i) {
    const auto& key = file.keyDefaults[i];
    if (key.keyIndex < 0 || key.keyIndex >= StartupFile::kKeyIndexCount || key.joystickIndex < 0 ||
        key.joystickIndex >= StartupFile::kJoystickIndexCount) {
      why = "key default " + std::to_string(i) + " (" + std::to_string(key.keyIndex) + ":" +
            std::to_string(key.joystickIndex) + ") is out of range";
      return false;
    }
  }
  return true;
}

}  // namespace

const std::string& StartupFile::Entry(const std::vector<std::string>& list, size_t index) {
  // Static, so the returned reference stays valid after the call.
  static const std::string empty;
  return index < list.size() ? list[index] : empty;
}

bool StartupFile::Flag(const std::vector<bool>& list, size_t index) {
  return index < list.size() && list[index];
}

// The object is reset first, so nothing from an earlier Parse remains. After a failure it may hold
// the fields read so far; on success `why` is left as it was.
bool StartupFile::Parse(std::span<const uint8_t> bytes, std::string& why) {
  Reader in(bytes);
  *this = StartupFile();
  // The head must come first: its version decides which optional fields the later sections read.
  if (!ReadHead(in, *this) || !ReadSections1To3(in, *this) || !ReadSections4To7(in, *this)) {
    why = in.Why();
    return false;
  }
  return CheckValues(*this, why);
}
