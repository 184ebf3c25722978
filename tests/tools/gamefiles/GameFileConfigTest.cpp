/*
 * Checks how description text becomes the startup file, the global data and the skip map. A
 * ConfigText first parses the text against one writer's key table, then the matching conversion
 * function fills the result, or a ConfigError with a line and a message. Both steps have to use
 * the same writer, which Build arranges for the table of mistakes; the other tests run the steps
 * themselves so that they can inspect the result. The last two tests hold the key tables against
 * the generated reference text and the documentation page, so a changed key also needs a changed
 * page.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "engine/text/SkipMap.h"
#include "tools/AnimationConfig.h"
#include "tools/ConfigText.h"
#include "tools/GameFileConfig.h"
#include "tools/StartupFileConfig.h"

namespace kvr::tools {
namespace {

// The three writers, each from the description text to the error it reports.
enum class Writer { kStartup, kGlobal, kSkipMap };

// The key table decides which keys exist at all: "entry" is unknown to the global writer and
// "debug" to the skip map writer, and the table of mistakes relies on both.
std::span<const ConfigKey> KeysOf(Writer writer) {
  switch (writer) {
    case Writer::kStartup:
      return StartupFileKeys();
    case Writer::kGlobal:
      return GlobalDataKeys();
    case Writer::kSkipMap:
      return SkipMapKeys();
  }
  // The cases above cover every enumerator, so only a value outside the enum gets here.
  return {};
}

// The compiled scripts the skip map entries are checked against: "start.spt" has text
// statements on stored lines 5, 6 and 9, "op.spt" has none, others are missing.
std::optional<std::vector<int32_t>> TextLines(const std::string& script, std::string* why) {
  // Both spellings are listed because one test asks for "Start.spt" and others for "start.spt";
  // the comparison itself is exact.
  if (script == "Start.spt" || script == "start.spt") return std::vector<int32_t>{5, 6, 9};
  if (script == "op.spt") return std::vector<int32_t>{};
  *why = "no such compiled script in scripts";
  // The reason in why ends up in the reported message, after the script's name, as the "next.spt"
  // case expects.
  return std::nullopt;
}

// Runs parsing and conversion as one step and drops the built structure, so a caller learns only
// whether the text was taken and, if not, the error. A mistake may be caught in either step; the
// caller sees no difference.
bool Build(Writer writer, const std::string& text, ConfigError& error) {
  ConfigText config;
  if (!config.Parse(text, KeysOf(writer), error)) return false;
  StartupFile file;
  GlobalDataImage image;
  SkipMap map;
  switch (writer) {
    case Writer::kStartup:
      return StartupFileFromConfig(config, file, error);
    case Writer::kGlobal:
      return GlobalDataFromConfig(config, image, error);
    case Writer::kSkipMap:
      return SkipMapFromConfig(config, &TextLines, map, error);
  }
  return false;
}

TEST(GameFileConfigTest, StartupFileFromText) {
  ConfigText config;
  ConfigError error;
  ASSERT_TRUE(
      config.Parse("version = 1  # comment\n"
                   "scripts = init | | | | | start\n"
                   "game-info = | 題名 |\n"
                   "speeds = 80|64|48|32|16|5\n"
                   "key-defaults = 13:0 | 27:14\n"
                   "voice = a | a.pak | ao\n"
                   "voice = b | |\n"
                   "cd = yes\n"
                   "run-options = true | false | 1 | no\n",
                   StartupFileKeys(), error))
      << error.message;
  StartupFile file;
  ASSERT_TRUE(StartupFileFromConfig(config, file, error)) << error.message;
  EXPECT_EQ(file.version, 1);
  // Empty fields keep their places: "start" is the sixth field of the list, after four empty ones.
  EXPECT_EQ(StartupFile::Entry(file.scripts, StartupFile::kStartScript), "start");
  // The empty field before the title counts too, which puts the title at index 1. Its two
  // characters take two bytes each.
  EXPECT_EQ(file.gameInfo[1], "\x91\xe8\x96\xbc");  // Shift-JIS
  EXPECT_EQ(file.speeds.back(), 5);
  // Stops the test here if the count is wrong, since the next line indexes the list.
  ASSERT_EQ(file.keyDefaults.size(), 2u);
  EXPECT_EQ(file.keyDefaults[1].joystickIndex, 14);
  // A repeated "voice" key adds a record each time, whereas a repeated "refresh" is a mistake.
  ASSERT_EQ(file.voices.size(), 2u);
  // The line "b | |" still has its three fields, the last two empty; with a separator missing it
  // would be refused for its field count.
  EXPECT_EQ(file.voices[1].archive, "");
  EXPECT_EQ(file.cdByte, 1);
  EXPECT_EQ(file.runOptions, (std::vector<bool>{true, false, true, false}));
}

TEST(GameFileConfigTest, GlobalDataAndSkipMapFromText) {
  ConfigText config;
  ConfigError error;
  ASSERT_TRUE(config.Parse("debug = true\nnames = 太郎 | 花子\npreload = a | b.spt\n",
                           GlobalDataKeys(), error));
  GlobalDataImage image;
  ASSERT_TRUE(GlobalDataFromConfig(config, image, error)) << error.message;
  EXPECT_EQ(image.debugMode, 1);
  EXPECT_EQ(image.characterNames.size(), 2u);
  EXPECT_EQ(image.preloadScripts[1], "b.spt");
  // The same ConfigText is parsed again with another key table, and the two entries counted below
  // come from this second text alone.
  ASSERT_TRUE(config.Parse("entry = Start.spt | start.kvs | 5, 6 , 9\nentry = op.spt | op.kvs |\n",
                           SkipMapKeys(), error));
  SkipMap map;
  ASSERT_TRUE(SkipMapFromConfig(config, &TextLines, map, error)) << error.message;
  ASSERT_EQ(map.entries.size(), 2u);
  // Blanks around the commas do not matter: "5, 6 , 9" gives three lines.
  EXPECT_EQ(map.entries[0].lines.size(), 3u);
  EXPECT_EQ(map.entries[0].lines[2].line, 9);
  // The empty third field means no lines, yet the entry itself stays in the map.
  EXPECT_TRUE(map.entries[1].lines.empty());
}

TEST(GameFileConfigTest, BooleansAreZeroOneYesNoTrueFalseAndNothingElse) {
  const struct {
    // Spelling counts exactly: "no" is read but "No" is refused, and so is an empty value.
    const char* value;
    int expected;  // -1: refused
  } cases[] = {{"0", 0},    {"no", 0}, {"false", 0}, {"1", 1},   {"yes", 1},
               {"true", 1}, {"2", -1}, {"No", -1},   {"on", -1}, {"", -1}};
  for (const auto& c : cases) {
    ConfigText config;
    ConfigError error;
    // Parsing has to succeed even for the refused values, because a boolean is only judged when
    // GlobalDataFromConfig reads it.
    ASSERT_TRUE(config.Parse(std::string("debug = ") + c.value + "\n", GlobalDataKeys(), error));
    GlobalDataImage image;
    // Starts from a value that is neither 0 nor 1, so a read that reports success without storing
    // anything would show.
    image.debugMode = 7;
    const bool read = GlobalDataFromConfig(config, image, error);
    EXPECT_EQ(read, c.expected >= 0) << c.value;
    if (read) {
      EXPECT_EQ(image.debugMode, c.expected) << c.value;
    }
  }
}

TEST(GameFileConfigTest, MistakesAreRefusedWithTheirLine) {
  // Lists of n flags: 18 are read, a 19th is a mistake.
  const auto flags = [](int n) {
    // The first flag is written here, so the loop adds n - 1 more: flags(3) gives "1 | 0 | 0".
    std::string list = "1";
    for (int i = 1; i < n; ++i) list += " | 0";
    return list;
  };
  // The limit applies to the converted text: the 130 characters are 390 bytes in UTF-8 but 260 in
  // Shift-JIS, and 260 is the number the message has to give.
  std::string fullName;  // 130 double-byte characters: 260 bytes, one more than a name holds
  for (int i = 0; i < 130; ++i) fullName += "あ";
  const struct {
    Writer writer;
    std::string text;
    int line;
    // Only a part of the message, so wording around it may change without breaking the case.
    const char* said;
  } cases[] = {
      {Writer::kStartup, "version = 2\nscirpts = init\n", 2, "unknown key 'scirpts'"},
      {Writer::kStartup, "refresh = -5\n", 1, "refresh: -5 is out of range 0-240"},
      {Writer::kStartup, "display-mode = 8\n", 1, "display-mode: 8 is out of range 0-7"},
      {Writer::kStartup, "version = two\n", 1, "version: not a number"},
      {Writer::kStartup, "refresh = 60\n\nrefresh = 70\n", 3, "given again (first on line 1)"},
      {Writer::kStartup, "cd = maybe\n", 1, "cd: 'maybe' is not 0/1"},
      {Writer::kStartup, "run-options = 1 | on\n", 1, "run-options: 'on' is not"},
      {Writer::kStartup, "speeds = 1 | 2 | 3 | 4 | 5 | 6\n", 1, "initial speed"},
      {Writer::kStartup, "speeds = 1 | 2 | 3 | 4 | 5 | 0 | 9\n", 1, "7 entries; at most 6"},
      {Writer::kStartup, "speeds = 1 | x\n", 1, "speeds: not a number: 'x'"},
      {Writer::kStartup, "settings-flags = " + flags(18) + "\n", 0, ""},
      {Writer::kStartup, "settings-flags = " + flags(19) + "\n", 1, "19 entries; at most 18"},
      {Writer::kStartup, "voice = a | b\n", 1, "voice: has 2 fields; a record has 3"},
      {Writer::kStartup, "key-defaults = 13\n", 1, "expected KEY:JOYSTICK"},
      {Writer::kStartup, "key-defaults = 84:0\n", 1, "84 is out of range 0-83"},
      {Writer::kStartup, "key-defaults = 1:15\n", 1, "15 is out of range 0-14"},
      {Writer::kStartup, "version = 0\nwrap-width = 560\n", 2, "wrap-width: needs version 1"},
      {Writer::kStartup, "version = 1\nuser-subpath = x\n", 2, "user-subpath: needs version 2"},
      {Writer::kStartup, "folders = | ../save\n", 1, "'../save' leaves its folder"},
      {Writer::kStartup, "folders = | a/../../save\n", 1, "leaves its folder"},
      {Writer::kStartup, "user-subpath = \\..\\..\\etc\n", 1, "leaves its folder"},
      {Writer::kStartup, "voice = ..\\v | |\n", 1, "leaves its folder"},
      {Writer::kStartup, "game-info = | \xF0\x9F\x98\x80\n", 1, "outside Shift-JIS"},
      {Writer::kStartup, "no equals sign\n", 1, "expected key = value"},
      {Writer::kGlobal, "debug = 2\n", 1, "debug: '2' is not 0/1"},
      {Writer::kGlobal, "names = " + fullName + "\n", 1,
       "takes 260 bytes in Shift-JIS; at most 259"},
      {Writer::kGlobal, "preload = a\nentry = s | s | 1\n", 2, "unknown key 'entry'"},
      {Writer::kSkipMap, "entry = start.spt | start.kvs\n", 1, "entry: has 2 fields"},
      {Writer::kSkipMap, "entry = start.spt | s | 5, x\n", 1, "not a number: 'x'"},
      {Writer::kSkipMap, "entry = start.spt | s | -1\n", 1, "-1 is out of range 0-"},
      {Writer::kSkipMap, "entry = | s | 1\n", 1, "the script name is empty"},
      // Entries that would match nothing: the name without its ending, a line without text.
      {Writer::kSkipMap, "\nentry = start | start.kvs | 5\n", 2,
       "entry: 'start' has no \".spt\" ending; the engine looks lines up by the name it loads, "
       "\"start.spt\""},
      {Writer::kSkipMap, "entry = start.spt | start.kvs | 5, 7\n", 1,
       "entry: start.spt line 7 holds no text statement (its text statements are on lines 5, 6, "
       "9;"},
      {Writer::kSkipMap, "entry = op.spt | op.kvs | 1\n", 1,
       "op.spt line 1 holds no text statement (it has no text statement;"},
      {Writer::kSkipMap, "entry = next.spt | s |\n", 1,
       "entry: next.spt: no such compiled script in scripts"},
      {Writer::kSkipMap, "debug = 1\n", 1, "unknown key 'debug'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigError error;
    const bool built = Build(c.writer, c.text, error);
    if (c.line == 0) {  // the longest list that is read passes
      EXPECT_TRUE(built) << error.message;
      continue;
    }
    EXPECT_FALSE(built);
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
  }
  // Format puts the file name and line in front of the message; the error itself does not know
  // which file it came from.
  EXPECT_EQ((ConfigError{3, "refresh: bad"}).Format("kvr.agi.txt"), "kvr.agi.txt:3: refresh: bad");
}

// Text defaults whose wrapping limit is 0 put every character on a line of its own: written, but
// with a warning that names the key (a game may set the wrapping in its scripts). Wrapping by
// count is warned about too: one-byte characters count half the width they are drawn in.
TEST(GameFileConfigTest, TextDefaultsThatBreakEveryCharacterOrCountOneByteTextAreWarnedAbout) {
  const struct {
    const char* text;
    // A 0 here is a warning about a key that was left out, so there is no line to point to; in the
    // table of mistakes 0 means success instead.
    int line;  // of the warning; -1: no warning
    const char* said;
  } cases[] = {
      {"version = 2\n", 0,
       "lines wrap by width (text-switches entry 1 is 0 or left out) and "
       "wrap-width is 0: every character of a text line starts a new line"},
      {"columns = 24\n", 0, "wrap-width is 0"},
      {"text-switches = 0 | 1\ncolumns = 0\n", 2,
       "lines wrap by count (text-switches entry 1 is 1) and columns is 0"},
      {"text-switches = 0 | 1\n", 1, "columns is 0"},
      {"\nwrap-width = 0\n", 2, "wrap-width is 0"},
      {"wrap-width = 560\n", -1, ""},
      {"text-switches = 0 | 1\ncolumns = 24\n", 2,
       "lines wrap by count (text-switches entry 1 is 1): a one-byte character counts one column "
       "but is drawn a whole cell wide"},
      {"text-switches = 0 | 1\n\ncolumns = 48\n", 3, "runs past the width of 48 columns"},
      {"columns = 48\ntext-switches = 0 | 0\nwrap-width = 528\n", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigText config;
    ConfigError error;
    ASSERT_TRUE(config.Parse(c.text, StartupFileKeys(), error)) << error.message;
    StartupFile file;
    ASSERT_TRUE(StartupFileFromConfig(config, file, error)) << error.message;
    const std::vector<ConfigError> warnings = StartupFileWarnings(config, file);
    if (c.line < 0) {
      // The streamed message is evaluated only if the check fails, which means the list is not
      // empty, so front() has an element to return.
      EXPECT_TRUE(warnings.empty()) << warnings.front().message;
      continue;
    }
    // Exactly one warning is wanted: wrapping by count with columns at 0 must give the zero limit
    // warning without the one about one-byte characters.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, c.line);
    EXPECT_NE(warnings[0].message.find(c.said), std::string::npos) << warnings[0].message;
  }
}

TEST(GameFileConfigTest, EveryKeyIsInTheReferenceWithItsForm) {
  for (const Writer writer : {Writer::kStartup, Writer::kGlobal, Writer::kSkipMap}) {
    const std::string reference = ConfigText::Reference(KeysOf(writer));
    for (const ConfigKey& key : KeysOf(writer)) {
      // Looks for name and form together, so a key listed with an outdated range fails as well as
      // one left out.
      EXPECT_NE(reference.find(std::string(key.name) + " = " + key.Form()), std::string::npos)
          << key.name;
    }
  }
  // Depends on the order of the table: a key inserted before the second one moves this index.
  EXPECT_EQ(StartupFileKeys()[1].Form(), "int 0-7");
}

// docs/game-files.md holds each writer's keys as they are now.
TEST(GameFileConfigTest, TheGameFilesPageHoldsEveryWritersKeys) {
  const char* root = std::getenv("KVR_SOURCE_DIR");
  // Stops before a null pointer would be made into a string; the variable has to name the source
  // root when the test runs.
  ASSERT_NE(root, nullptr);
  // Binary mode keeps the bytes as they are on disk. If the page cannot be opened, the text stays
  // empty and each writer's check below fails.
  std::ifstream in(std::string(root) + "/docs/game-files.md", std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), {});
  const struct {
    const char* tool;
    std::span<const ConfigKey> keys;
  } writers[] = {{"kvr-agi", StartupFileKeys()},
                 {"kvr-global", GlobalDataKeys()},
                 {"kvr-skipmap", SkipMapKeys()},
                 {"kvr-anim", AnimationKeys()}};
  for (const auto& w : writers) {
    // The whole generated table has to stand in the page as one unbroken piece, so a single
    // changed word or range is enough to fail.
    EXPECT_NE(page.find(ConfigText::MarkdownReference(w.keys)), std::string::npos)
        << "docs/game-files.md is out of date: put the table of `" << w.tool
        << " --keys=markdown` in its place";
  }
  // A '|' in a cell is escaped, so that it does not end the cell.
  EXPECT_NE(ConfigText::MarkdownReference(StartupFileKeys()).find("init \\| exit"),
            std::string::npos);
}

}  // namespace
}  // namespace kvr::tools
