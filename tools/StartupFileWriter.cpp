/*
 * Writes a StartupFile as one run of bytes in a fixed order, without names or offsets, so each
 * field is found only by reading those before it. SectionWriter adds optional strings and counted
 * lists to a ByteWriter, and WriteStartupFile mixes these with direct writes to the same buffer.
 */
#include "tools/StartupFileWriter.h"

#include "tools/ByteWriter.h"

namespace kvr::tools {
namespace {

class SectionWriter {
 public:
  explicit SectionWriter(EmptyStrings empty) : empty_(empty) {}

  void OptionalString(const std::string& text) {
    // An empty text is the length -1 or 0, depending on empty_; "abc" is the length 3 and three
    // bytes, without a terminator.
    if (text.empty() && empty_ == EmptyStrings::kAbsent) {
      out.Int32(-1);
      return;
    }
    out.Int32(static_cast<int32_t>(text.size()));
    out.Bytes(text);
  }
  void StringList(const std::vector<std::string>& list) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (const auto& entry : list) OptionalString(entry);
  }
  void BoolList(const std::vector<bool>& list) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (bool flag : list) out.Byte(flag ? 1 : 0);
  }
  void IntList(const std::vector<int32_t>& list) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (int32_t value : list) out.Int32(value);
  }

  // Public so that single fields can be written between the lists.
  ByteWriter out;

 private:
  EmptyStrings empty_;
};

}  // namespace

std::vector<uint8_t> WriteStartupFile(const StartupFile& file, EmptyStrings empty) {
  SectionWriter w(empty);
  w.out.Int32(file.version);
  w.out.Int32(file.displayMode);
  w.out.Int32(file.refresh);
  // Zeros stand in for bytes that StartupFile has no field for; without them every later field
  // would shift.
  w.out.Zeros(StartupFile::kBlock1Skip);
  w.out.Byte(file.soundByte0);
  w.out.Byte(file.soundByte1);
  w.out.Zeros(StartupFile::kBlock2Skip);
  w.out.Byte(file.cdByte);
  w.out.Zeros(StartupFile::kBlock3Skip);

  for (const auto* list :
       {&file.scripts, &file.folders, &file.archives, &file.overrides, &file.gameInfo}) {
    w.StringList(*list);
  }
  w.BoolList(file.runOptions);
  w.IntList(file.speeds);
  w.out.Int32(file.columns);
  w.BoolList(file.textSwitches);
  // Version 0 has no placeholder here: the settings flags follow directly.
  if (file.version >= 1) w.out.Int32(file.wrapWidth);
  w.BoolList(file.settingsFlags);

  w.out.Int32(static_cast<int32_t>(file.unusedRecords.size()));
  for (const auto& record : file.unusedRecords) {
    w.out.Int32(record.value);
    w.out.Byte(record.first);
    w.out.Byte(record.second);
  }
  w.out.Int32(file.voiceNumberDigits);
  w.out.Int32(static_cast<int32_t>(file.voices.size()));
  for (const auto& voice : file.voices) {
    w.OptionalString(voice.folder);
    w.OptionalString(voice.archive);
    w.OptionalString(voice.overrideFolder);
  }
  w.out.Int32(static_cast<int32_t>(file.keyDefaults.size()));
  for (const auto& key : file.keyDefaults) {
    w.out.Int32(key.keyIndex);
    w.out.Int32(key.joystickIndex);
  }
  w.BoolList(file.engineOptions);
  // Being last, this field is simply missing from older versions, which end with the engine
  // options.
  if (file.version >= 2) w.OptionalString(file.userFolderSubPath);
  return w.out.Take();
}

}  // namespace kvr::tools
