/*
 * Checks that a start-up file comes back unchanged after being written and read, and that damaged
 * input is refused. The tests turn a StartupFile into bytes with WriteStartupFile and hand them to
 * Parse whole, cut short or altered. SampleFile supplies a valid starting point, so a test that
 * spoils one thing knows what caused the refusal, and ExpectSame compares a result field by field.
 * Each Parse gets a fresh StartupFile and reason string, so nothing carries over from an earlier
 * case.
 */
#include <gtest/gtest.h>

#include "engine/shell/StartupFile.h"
#include "tools/StartupFileWriter.h"

namespace {

// Lists mix filled and empty strings, and flags alternate, so a swapped or dropped entry shows up
// in the comparison. Values with a checked range must stay inside it here, or the refusal tests
// would pass for the wrong reason.
StartupFile SampleFile() {
  StartupFile file;
  file.version = 2;
  file.displayMode = 3;
  file.refresh = 75;
  file.soundByte1 = 1;
  file.cdByte = 1;
  file.scripts = {"init", "exit", "end", "save", "load", "start"};
  file.folders = {"cd", "user", "img", "dat", "se", "bgm", "midi", "mov", "shot", "voice", "ovr"};
  file.archives = {"img.pak", "", "se.pak", "", ""};
  file.overrides = {"o0", "", "", "", "", "v"};
  file.gameInfo = {"", "Title", "icon.ico"};
  file.runOptions = {true, false, true, false};
  file.speeds = {80, 64, 48, 32, 16, 2};
  file.columns = 22;
  file.textSwitches = {false, true, false, true, false, true};
  file.wrapWidth = 500;
  file.settingsFlags.assign(18, true);
  file.unusedRecords = {{7, 1, 2}};
  file.voiceNumberDigits = 5;
  file.voices = {{"a", "a.pak", "ao"}, {"", "", ""}};
  // The remainder keeps the joystick index in 0 to 14, since 15 is refused.
  for (int i = 0; i < StartupFile::kActionCount; ++i) file.keyDefaults.push_back({i, i % 15});
  file.engineOptions = {false, true, false, false, true, true};
  file.userFolderSubPath = "\\Game";
  return file;
}

void ExpectSame(const StartupFile& a, const StartupFile& b) {
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.displayMode, b.displayMode);
  EXPECT_EQ(a.refresh, b.refresh);
  EXPECT_EQ(a.soundByte0, b.soundByte0);
  EXPECT_EQ(a.soundByte1, b.soundByte1);
  EXPECT_EQ(a.cdByte, b.cdByte);
  EXPECT_EQ(a.scripts, b.scripts);
  EXPECT_EQ(a.folders, b.folders);
  EXPECT_EQ(a.archives, b.archives);
  EXPECT_EQ(a.overrides, b.overrides);
  EXPECT_EQ(a.gameInfo, b.gameInfo);
  EXPECT_EQ(a.runOptions, b.runOptions);
  EXPECT_EQ(a.speeds, b.speeds);
  EXPECT_EQ(a.columns, b.columns);
  EXPECT_EQ(a.textSwitches, b.textSwitches);
  EXPECT_EQ(a.wrapWidth, b.wrapWidth);
  EXPECT_EQ(a.settingsFlags, b.settingsFlags);
  // Only the number of records is compared, as for keyDefaults below.
  ASSERT_EQ(a.unusedRecords.size(), b.unusedRecords.size());
  EXPECT_EQ(a.voiceNumberDigits, b.voiceNumberDigits);
  // Fatal, because the loop indexes b.voices by the size of a.voices.
  ASSERT_EQ(a.voices.size(), b.voices.size());
  for (size_t i = 0; i < a.voices.size(); ++i) {
    EXPECT_EQ(a.voices[i].folder, b.voices[i].folder);
    EXPECT_EQ(a.voices[i].archive, b.voices[i].archive);
    EXPECT_EQ(a.voices[i].overrideFolder, b.voices[i].overrideFolder);
  }
  ASSERT_EQ(a.keyDefaults.size(), b.keyDefaults.size());
  EXPECT_EQ(a.engineOptions, b.engineOptions);
  EXPECT_EQ(a.userFolderSubPath, b.userFolderSubPath);
}

TEST(StartupFileTest, RoundTripsEveryVersionAndAbsentStrings) {
  for (int version : {0, 1, 2, 3}) {
    // Both ways of storing an empty string must read back as "", so one expected file serves for
    // both.
    for (auto empty : {kvr::tools::EmptyStrings::kZeroLength, kvr::tools::EmptyStrings::kAbsent}) {
      SCOPED_TRACE(version);
      StartupFile file = SampleFile();
      file.version = version;
      // The same object is written and then compared, so fields that an older version does not
      // bring back are emptied first: wrapWidth below version 1, userFolderSubPath below version
      // 2.
      if (version < 1) file.wrapWidth = 0;
      if (version < 2) file.userFolderSubPath.clear();
      const auto bytes = kvr::tools::WriteStartupFile(file, empty);
      StartupFile read;
      std::string why;
      ASSERT_TRUE(read.Parse(bytes, why)) << why;
      ExpectSame(file, read);
    }
  }
}

TEST(StartupFileTest, SectionsStartAtTheirFixedOffset) {
  StartupFile file;
  file.version = 0;
  const auto bytes = kvr::tools::WriteStartupFile(file);
  // An empty file of version 0: the head, then ten empty lists and five words (columns,
  // section 4 count, voice digits, voice count, key count).
  EXPECT_EQ(bytes.size(), static_cast<size_t>(StartupFile::kSectionsOffset + 4 * 15));
}

TEST(StartupFileTest, EveryTruncationFailsCleanly) {
  const auto bytes = kvr::tools::WriteStartupFile(SampleFile());
  // Runs from no bytes at all to one byte short; the full size is left out because it parses.
  for (size_t size = 0; size < bytes.size(); ++size) {
    StartupFile read;
    std::string why;
    EXPECT_FALSE(read.Parse(std::span(bytes.data(), size), why)) << size;
    EXPECT_FALSE(why.empty());
  }
}

TEST(StartupFileTest, RefusesValuesTheEngineIndexesWith) {
  struct Case {
    const char* name;
    void (*damage)(StartupFile&);
  };
  const Case cases[] = {
      {"display mode 8", [](StartupFile& f) { f.displayMode = 8; }},
      {"display mode -1", [](StartupFile& f) { f.displayMode = -1; }},
      {"speed selection 6", [](StartupFile& f) { f.speeds[5] = 6; }},
      {"speed selection -1", [](StartupFile& f) { f.speeds[5] = -1; }},
      {"key index 84", [](StartupFile& f) { f.keyDefaults[3].keyIndex = 84; }},
      {"joystick index 15", [](StartupFile& f) { f.keyDefaults[10].joystickIndex = 15; }},
      {"negative key index", [](StartupFile& f) { f.keyDefaults[0].keyIndex = -1; }},
  };
  for (const auto& c : cases) {
    StartupFile file = SampleFile();
    // The file is damaged before it is written, so its layout stays intact and only the value
    // itself can be refused.
    c.damage(file);
    StartupFile read;
    std::string why;
    EXPECT_FALSE(read.Parse(kvr::tools::WriteStartupFile(file), why)) << c.name;
  }
  StartupFile extraKeys = SampleFile();
  extraKeys.keyDefaults.push_back({500, 500});  // records past the eleven actions are not used
  StartupFile read;
  std::string why;
  EXPECT_TRUE(read.Parse(kvr::tools::WriteStartupFile(extraKeys), why)) << why;
}

TEST(StartupFileTest, RefusesHugeCountsAndLengthsWithoutAllocating) {
  StartupFile file = SampleFile();
  file.scripts = {"start"};
  auto bytes = kvr::tools::WriteStartupFile(file);
  // The sections open with the script list: a four-byte count, then the first name's length.
  const size_t countAt = StartupFile::kSectionsOffset;
  for (int32_t count : {0x7fffffff, -5}) {
    auto damaged = bytes;
    // Stores the count lowest byte first: -5 becomes FB FF FF FF.
    for (int i = 0; i < 4; ++i) damaged[countAt + i] = static_cast<uint8_t>(count >> (8 * i));
    StartupFile read;
    std::string why;
    EXPECT_FALSE(read.Parse(damaged, why)) << count;
  }
  auto longString = bytes;
  // Skips the count and sets the top byte of the length: 0x40 << 24 is 2^30.
  longString[countAt + 4 + 3] = 0x40;  // the first name claims a gigabyte
  StartupFile read;
  std::string why;
  EXPECT_FALSE(read.Parse(longString, why));
}

TEST(StartupFileTest, ShortListsReadAsEmptyAndFalse) {
  StartupFile file;
  EXPECT_EQ(StartupFile::Entry(file.scripts, StartupFile::kStartScript), "");
  EXPECT_FALSE(StartupFile::Flag(file.engineOptions, 5));
  // With six flags index 5 exists, which shows that the false above came from the list being
  // short.
  file.engineOptions = {false, false, false, false, false, true};
  EXPECT_TRUE(StartupFile::Flag(file.engineOptions, 5));
}

}  // namespace
