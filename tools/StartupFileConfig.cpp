/*
 * Turns a parsed text description into a StartupFile and points out text settings that may
 * surprise its maker. The kKeys table gives each key's kind, limits and help text, and
 * ConfigReader works from that table. StartupFileFromConfig resets the result and reads the keys
 * group by group, stopping at the first failure; checks that the table cannot express are in the
 * helper functions. StartupFileWarnings runs afterwards on the filled file, with the same
 * description for the line numbers, and rejects nothing.
 */
#include "tools/StartupFileConfig.h"

namespace kvr::tools {
namespace {

// Entry 1 of the text switches: wrap by column count (else by width).
constexpr size_t kWrapByCountSwitch = 1;

using Kind = ConfigKey::Kind;

// Every key of a start-up file description. The ranges are those the engine accepts or reads;
// list lengths are the entries it reads.
constexpr ConfigKey kKeys[] = {
    {.name = "version",
     .kind = Kind::kInt,
     .min = 0,
     .max = 2,
     .meaning = "the file's form: 1 adds wrap-width, 2 adds user-subpath (default 2)"},
    {.name = "display-mode",
     .kind = Kind::kInt,
     .min = 0,
     .max = 7,
     .meaning = "screen m: 640x480, 800x600, 1024x768 or 1280x1024 for m / 2 = 0 to 3; "
                "32 bits per pixel when m is odd, else 16 (default 1)"},
    {.name = "refresh",
     .kind = Kind::kInt,
     .min = 0,
     .max = 240,
     .meaning = "refresh rate in Hz wanted in full screen (default 60)"},
    {.name = "sound",
     .kind = Kind::kBoolList,
     .maxCount = 2,
     .meaning = "two sound switches: the first changes nothing; the second at 0 lets sound go "
                "on while the window is in the background"},
    {.name = "cd",
     .kind = Kind::kBool,
     .meaning = "1 opens CD audio at start-up and stops it at shutdown"},
    {.name = "scripts",
     .kind = Kind::kTextList,
     .maxCount = StartupFile::kScriptSlotCount,
     .meaning = "the configured scripts: init | exit | end | save | load | start; \".spt\" is "
                "added unless a name ends in \"spt\""},
    {.name = "folders",
     .kind = Kind::kTextList,
     .maxCount = 11,
     .path = true,
     .meaning = "CD folder | user folder | pictures | data | sounds | streams | MIDI | movies | "
                "screenshots | voices | override base; data folders lie in the game folder (else "
                "on the game CD), an empty name is the game folder itself"},
    {.name = "archives",
     .kind = Kind::kTextList,
     .maxCount = 5,
     .path = true,
     .meaning = "pack archives of pictures | data | sounds | streams | MIDI, each in its data "
                "folder; empty: that kind is plain files"},
    {.name = "overrides",
     .kind = Kind::kTextList,
     .maxCount = 6,
     .path = true,
     .meaning = "override folders of the five archives, then of voices, under the override base"},
    {.name = "game-info",
     .kind = Kind::kTextList,
     .maxCount = 3,
     .meaning = "CD marker path (empty: no CD search) | game title (the caption; it also keeps a "
                "second copy of the game from starting) | window icon file"},
    {.name = "run-options",
     .kind = Kind::kBoolList,
     .maxCount = 4,
     .meaning = "effect quality first | runtime errors offer to go on | profiler | unused"},
    {.name = "speeds",
     .kind = Kind::kIntList,
     .min = 0,
     .max = 60000,
     .maxCount = StartupFile::kSpeedCount,
     .meaning = "per-character delays in ms of text speeds 0 to 4, then the initial speed 0-5 "
                "(5: no wait: a line appears whole); left out: 80 | 64 | 48 | 32 | 16 and "
                "speed 5"},
    {.name = "columns",
     .kind = Kind::kInt,
     .min = 0,
     .max = 1000,
     .meaning = "characters per line when lines wrap by count (a double-byte character counts "
                "2); 0 starts a new line at every character"},
    {.name = "text-switches",
     .kind = Kind::kBoolList,
     .maxCount = 14,
     .meaning = "1 wrap by count (else by width) | 3 line feeds break lines | 5 line-end rule "
                "(continuation lines of a text opening with 「 are indented) | 13 line-start rule "
                "(」、。 and the like stay at the end of the full line); the others are not read; "
                "left out: all 0"},
    {.name = "wrap-width",
     .kind = Kind::kInt,
     .min = 0,
     .max = 4096,
     .meaning = "wrap width in pixels when lines wrap by width (version 1 and later); 0 starts "
                "a new line at every character"},
    {.name = "settings-flags",
     .kind = Kind::kBoolList,
     .maxCount = 18,
     .meaning = "0 File menu | 1 Save | 2 Load | 3 Capture | 4 Settings | 5 screen page | 6-11 its "
                "choices | 12 volume page | 13 text page | 14 button page | 15 game version page | "
                "16 engine version page | 17 Exit"},
    {.name = "voice-digits",
     .kind = Kind::kInt,
     .min = 0,
     .max = 9,
     .meaning = "digits of the voice number in numbered voice file names"},
    {.name = "voice",
     .kind = Kind::kRecord,
     .path = true,
     .meaning = "one line per character, in character order: its voice folder (under the voices "
                "folder), voice archive and voice override folder",
     .form = "FOLDER | ARCHIVE | OVERRIDE (fields may be empty)"},
    {.name = "key-defaults",
     .kind = Kind::kTextList,
     .maxCount = StartupFile::kActionCount,
     .meaning = "the keys of the button page's 11 actions",
     .form = "up to 11 KEY:JOYSTICK pairs, key 0-83, joystick 0-14"},
    {.name = "engine-options",
     .kind = Kind::kBoolList,
     .maxCount = 6,
     .meaning = "mixer off | sprite font 2 | movies through VMR7 | through VMR9 | GDI rendering | "
                "user files under the user-files folder"},
    {.name = "user-subpath",
     .kind = Kind::kText,
     .path = true,
     .meaning = "the user-files folder below the Documents folder (version 2 and later)"},
};

// Reads the repeated "voice" key, one record per occurrence. A character is known only by its
// position in file.voices, so the order in which All gives the lines must be kept. Without any
// such line nothing is added.
bool ReadVoices(const ConfigText& config, ConfigReader& r, StartupFile& file) {
  for (const ConfigText::Value& value : config.All("voice")) {
    // Both are made anew for each line, so that no field carries over from the character before.
    std::vector<std::string> parts;
    StartupFile::VoicePaths voice;
    // Fields has to come first, as the conversions index parts[0] to parts[2]; the || chain stops
    // at the first failure. The line number goes along because the key occurs many times and its
    // name alone would not tell which line is meant.
    if (!r.Fields("voice", value, 3, parts) ||
        !r.ConvertText("voice", value.line, parts[0], voice.folder) ||
        !r.ConvertText("voice", value.line, parts[1], voice.archive) ||
        !r.ConvertText("voice", value.line, parts[2], voice.overrideFolder)) {
      return false;
    }
    // Reached only when all three fields have converted, so the list never holds half a record.
    file.voices.push_back(voice);
  }
  return true;
}

// Reads a list whose entries are pairs of numbers with different limits. The table has one range
// per key, so the splitting and the range checks are done here. The pairs are stored in the order
// given.
bool ReadKeyDefaults(const ConfigText& config, ConfigReader& r, StartupFile& file) {
  const ConfigText::Value* value = config.Find("key-defaults");
  // The key may be left out; keyDefaults then stays as StartupFile() made it.
  if (value == nullptr) return true;
  const std::vector<std::string> pairs = ConfigText::SplitList(value->text);
  // Checked before any pair is converted. Fewer pairs than actions are accepted, and the list is
  // then simply shorter. The message spells the limit out, so it must follow a change of
  // kActionCount.
  if (pairs.size() > StartupFile::kActionCount) {
    return r.Fail(value->line, "key-defaults", "more than 11 pairs");
  }
  for (const std::string& pair : pairs) {
    // Splits at the first colon: "12:3" is key 12 with joystick 3, while "1:2:3" leaves "2:3" for
    // the second conversion to judge.
    const auto colon = pair.find(':');
    if (colon == std::string::npos) {
      return r.Fail(value->line, "key-defaults", "expected KEY:JOYSTICK, not '" + pair + "'");
    }
    StartupFile::KeyDefault key;
    // The constants are counts and the limits are inclusive, hence the - 1: the highest valid
    // index is one below the count.
    if (!r.ConvertInt("key-defaults", value->line, pair.substr(0, colon), 0,
                      StartupFile::kKeyIndexCount - 1, key.keyIndex) ||
        !r.ConvertInt("key-defaults", value->line, pair.substr(colon + 1), 0,
                      StartupFile::kJoystickIndexCount - 1, key.joystickIndex)) {
      return false;
    }
    // Pairs before a bad one are already stored when the function fails, so the file must not be
    // used after a false result.
    file.keyDefaults.push_back(key);
  }
  return true;
}

// Keys whose field the file holds only from some version on.
bool CheckVersionedKeys(const ConfigText& config, ConfigReader& r, int32_t version) {
  // Each row must agree with the version tests in WriteStartupFile. A field that a later version
  // adds needs a row here and a test there.
  const struct {
    const char* key;
    int32_t since;
  } versioned[] = {{"wrap-width", 1}, {"user-subpath", 2}};
  for (const auto& entry : versioned) {
    const ConfigText::Value* value = config.Find(entry.key);
    // Only a key that is present can fail: version 0 without wrap-width passes, and version 1 may
    // give wrap-width but not user-subpath. Without this check the value would be accepted here
    // and then dropped by WriteStartupFile without a word.
    if (value != nullptr && version < entry.since) {
      return r.Fail(value->line, entry.key,
                    "needs version " + std::to_string(entry.since) + " or later");
    }
  }
  return true;
}

// Reads the settings at the head of the file. The switches are read as bools first, because the
// file keeps them in byte fields. The version read here is what CheckVersionedKeys needs next.
bool ReadHead(ConfigReader& r, StartupFile& file) {
  std::vector<bool> sound;
  bool cd = false;
  if (!r.Int("version", file.version) || !r.Int("display-mode", file.displayMode) ||
      !r.Int("refresh", file.refresh) || !r.Bools("sound", sound) || !r.Bool("cd", cd)) {
    return false;
  }
  // The list may be shorter than two entries or left out; the resize fills it up with false so
  // that both indexes exist. A list of just one true entry gives the bytes 1 and 0.
  sound.resize(2);
  file.soundByte0 = sound[0] ? 1 : 0;
  file.soundByte1 = sound[1] ? 1 : 0;
  file.cdByte = cd ? 1 : 0;
  return true;
}

// The list mixes two things: delays in milliseconds and, as its last entry, the number of the
// initial speed. The table's range of 0 to 60000 suits the delays, so the last entry gets its own,
// narrower check here.
bool ReadSpeeds(const ConfigText& config, ConfigReader& r, StartupFile& file) {
  if (!r.Ints("speeds", file.speeds)) return false;
  constexpr size_t kSelection = StartupFile::kSpeedCount - 1;
  // A list too short to hold the initial speed passes, and the size test must come first to keep
  // the index in bounds. With six entries, an initial speed of 5 passes and 6 fails.
  if (file.speeds.size() <= kSelection || file.speeds[kSelection] < StartupFile::kSpeedCount) {
    return true;
  }
  // Find gives null for a key left out, so this line relies on the key being present. The speeds
  // that StartupFile() sets must therefore pass the test above.
  return r.Fail(config.Find("speeds")->line, "speeds",
                "the initial speed (the sixth entry) is out of range 0-5");
}

}  // namespace

// The span refers to a constant table that lasts as long as the program, so callers may keep it.
// StartupFileFromConfig reads with the same table, which keeps parsing and reading to the same
// limits.
std::span<const ConfigKey> StartupFileKeys() {
  return kKeys;
}

// Whatever the file held before is discarded at once. After a false result it holds defaults mixed
// with the values read so far.
bool StartupFileFromConfig(const ConfigText& config, StartupFile& file, ConfigError& error) {
  file = StartupFile();
  ConfigReader r(config, kKeys, error);
  // The version must be known before the keys that depend on it can be checked. Doing both first
  // also means that a version conflict is reported ahead of mistakes in the later keys.
  if (!ReadHead(r, file) || !CheckVersionedKeys(config, r, file.version)) return false;
  // Keys are looked up by name, so the description may give them in another order. The order of
  // the calls only decides which of several mistakes is reported.
  if (!r.Texts("scripts", file.scripts) || !r.Texts("folders", file.folders) ||
      !r.Texts("archives", file.archives) || !r.Texts("overrides", file.overrides) ||
      !r.Texts("game-info", file.gameInfo) || !r.Bools("run-options", file.runOptions)) {
    return false;
  }
  // Both columns and wrap-width are read, whichever wrapping the text switches choose;
  // StartupFileWarnings picks the one that applies.
  if (!ReadSpeeds(config, r, file) || !r.Int("columns", file.columns) ||
      !r.Bools("text-switches", file.textSwitches) || !r.Int("wrap-width", file.wrapWidth) ||
      !r.Bools("settings-flags", file.settingsFlags) ||
      !r.Int("voice-digits", file.voiceNumberDigits)) {
    return false;
  }
  // user-subpath needs no version test here, since CheckVersionedKeys has already refused it for
  // versions below 2.
  return ReadVoices(config, r, file) && ReadKeyDefaults(config, r, file) &&
         r.Bools("engine-options", file.engineOptions) &&
         r.Text("user-subpath", file.userFolderSubPath);
}

namespace {

// The line of the key, else of the text switches that chose the wrapping; 0 when neither is given.
int LineOf(const ConfigText& config, const char* key) {
  const ConfigText::Value* given = config.Find(key);
  if (given == nullptr) given = config.Find("text-switches");
  return given == nullptr ? 0 : given->line;
}

}  // namespace

// Gives at most one warning. Wrapping by count with 40 columns warns about one-byte characters and
// names the 40; wrapping by width with 600 pixels gives none; a limit of 0 in either mode warns
// that every character starts a new line. The file must come from the same config, because the
// values are taken from one and the line numbers from the other.
std::vector<ConfigError> StartupFileWarnings(const ConfigText& config, const StartupFile& file) {
  // The switch chooses the wrapping; its limit of 0 puts every character on a line of its own
  // until a script sets the wrapping (Text.SetWrap). A game may mean that, so it is a warning.
  const bool byCount = StartupFile::Flag(file.textSwitches, kWrapByCountSwitch);
  // Only the limit in force matters: columns at 0 is no cause for a warning while lines wrap by
  // width.
  const int32_t limit = byCount ? file.columns : file.wrapWidth;
  // Counting puts one-byte characters at one column, but each is drawn a whole cell wide: a line
  // of one-byte letters grows up to twice the width the count allows. Text of double-byte
  // characters only is what counting fits, and the writer cannot see the text.
  if (byCount && limit != 0) {
    return {{LineOf(config, "columns"),
             "lines wrap by count (text-switches entry 1 is 1): a one-byte character counts one "
             "column but is drawn a whole cell wide, as wide as a double-byte one, so a line with "
             "one-byte letters or digits (\"Enter\", \"12\") runs past the width of " +
                 std::to_string(limit) +
                 " columns; wrap by width (wrap-width) or write such text in double-byte "
                 "characters (\"Ｅｎｔｅｒ\")"}};
  }
  // Wrapping by count with a limit has returned above, so a limit other than 0 is a pixel width
  // here and needs no warning.
  if (limit != 0) return {};
  // Used twice: to find the line to point at, and to name the key that the advice asks for.
  const char* key = byCount ? "columns" : "wrap-width";
  const std::string how =
      byCount ? "lines wrap by count (text-switches entry 1 is 1) and columns is 0"
              : "lines wrap by width (text-switches entry 1 is 0 or left out) and wrap-width is "
                "0";
  return {{LineOf(config, key),
           how +
               ": every character of a text line starts a new line until a script calls "
               "Text.SetWrap; give " +
               std::string(key) + " (or Text.SetWrap in the script)"}};
}

}  // namespace kvr::tools
