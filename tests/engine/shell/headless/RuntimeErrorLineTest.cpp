// Every runtime error names the script and the line of the statement that failed, whatever
// command class the statement belongs to: on standard error, in the box and in
// "Debug/err.txt", whose call stack also gives the caller's line.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/CodePage.h"
#include "tests/engine/shell/headless/HeadlessGame.h"

namespace {

class RuntimeErrorLineTest : public HeadlessGame {};

// The failing statement stands on line 8 of "fail.spt" (lines counted from 0, as the engine
// stores them, the globals' include first), which "main.spt" calls from its line 3. Each statement
// fails for good: a file that is not there, a number out of its range, a program that cannot start.
TEST_F(RuntimeErrorLineTest, TheErrorOfEachCommandClassNamesItsStatementsLine) {
  const struct {
    const char* commandClass;
    const char* statement;
  } cases[] = {
      {"cursor", "Cursor.LoadCursor(0, \"none.cur\")"},
      {"cursor slot", "Cursor.SetCursorSprite(4, picture)"},
      {"stream", "Stream.StreamOpen(\"none.ogg\")"},
      {"stream fade", "Stream.StreamCrossFade(100, \"none.ogg\")"},
      {"MIDI", "Midi.MidiLoad(\"none.mid\")"},
      {"MIDI fade", "Midi.MidiLoadFadeIn(100, \"none.mid\")"},
      {"program", "RunProgram(\"/nonexistent/kvr-program\")"},
      {"program waited for", "RunProgramWait(\"/nonexistent/kvr-program\")"},
      {"sound", "Sound.SoundLoad(effect, \"none.wav\")"},
      {"sprite", "Sprite.Load(picture, \"none.png\")"},
      {"string list", "ListString.LoadList(names, \"none.txt\")"},
      {"rectangle list", "RectList.LoadRectRecords(areas, \"none.dat\")"},
      {"file", "File.OpenForWrite(data, \"c:\\\\save.dat\")"},
      {"text", "Text.SetFontSlot(300, face)"},
      {"mixer", "Mixer.MixerSetBgm(200)"},
      {"movie", "Movie.MovieSetVolume(200)"},
      {"input", "Input.GetActionKey(11)"},
      {"registry", "Registry.OpenRegistryKey(9, \"Software\")"},
      {"box", "AskBox(5, 0, \"q\", \"?\")"},
      {"expression", "i = i % zero"},
      {"array", "row[i + 4] = 1"},
      {"call", "call(\"main.spt\")"},
  };
  Assemble("main.spt",
           "int i\n"
           "i = 1\n"
           "call(\"fail.spt\")\n"
           "return 0\n");
  const std::string where = "    " + std::string("スクリプト名:fail.spt\n    ライン:8\n");
  const std::string stack = os::Utf8ToCp932Lossy(
      "□Call Stack Info\r\nスクリプト名:main.spt\r\nライン:3\r\n\r\n"
      "スクリプト名:fail.spt\r\nライン:8\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.commandClass) + ": " + c.statement);
    std::filesystem::remove_all(game / "Debug");
    Assemble("fail.spt",
             "sprite picture\n"
             "sound effect\n"
             "stringlist names\n"
             "rects areas\n"
             "file data\n"
             "font face\n"
             "int i, zero, row[2]\n" +
                 std::string(c.statement) + "\nreturn\n");
    ASSERT_EQ(Run("--box ok " + game.string() + " main.spt"), 255) << log;
    const size_t error = log.find("kvr: runtime error: ");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_NE(log.find(where, error), std::string::npos) << log;
    EXPECT_NE(log.find("box [ランタイムエラー]", error), std::string::npos) << log;
    EXPECT_NE(log.find("スクリプト名:fail.spt\nライン:8\n", error), std::string::npos) << log;
    EXPECT_NE(Read(game / "Debug" / "err.txt").find(stack), std::string::npos)
        << os::Cp932ToUtf8Lossy(Read(game / "Debug" / "err.txt"));
  }
}

}  // namespace
