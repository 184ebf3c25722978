// Game folders assembled from source text, run by kvr-headless.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/shell/StartupConfig.h"
#include "platform/os/CodePage.h"
#include "platform/video/PictureDecoder.h"
#include "platform/video/PngFrameSink.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/SoundFiles.h"
#include "tools/StartupFileWriter.h"
#include "tools/asm/ScriptAssembler.h"
#include "tools/asm/ScriptDisassembler.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::AsmError;
using kvr::tools::AsmOptions;
using kvr::tools::ScriptAssembler;
using kvr::tools::ScriptImageFile;

constexpr const char* kGlobals = "global int total, cells[2][3]\nglobal string word\n";

class KvrHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = fs::temp_directory_path() /
           ("kvr-headless-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(game);
    Assemble("global.dat", ".globaldata\n.include \"globals.kvs\"\n");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(game, ec);
  }

  // Assembles source (which sees the globals) into the game folder; the script's source as
  // kvr-disasm prints it is kept in `disassembled`.
  void Assemble(const std::string& name, const std::string& source) {
    AsmOptions options;
    options.fileName = name;
    options.readFile = [](const std::string&) -> std::optional<std::string> { return kGlobals; };
    AsmError error;
    const std::string text =
        source.rfind(".globaldata", 0) == 0 ? source : ".include \"globals.kvs\"\n" + source;
    auto out = ScriptAssembler::Assemble(text, options, &error);
    ASSERT_TRUE(out) << error.Format();
    const auto bytes = out->isGlobalData ? ScriptImageFile::Global(out->global)
                                         : ScriptImageFile::Script(out->script, out->debugMode);
    if (!out->isGlobalData) {
      disassembled = kvr::tools::ScriptDisassembler::Script(out->script, out->debugMode);
    }
    fs::create_directories((game / name).parent_path());
    std::ofstream f(game / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Runs the runner; returns its exit status and keeps its standard output.
  int Run(const std::string& args) {
    const std::string cmd = std::string(KVR_HEADLESS_PATH) + " " + args + " > " +
                            (game / "out.txt").string() + " 2> " + (game / "log.txt").string();
    const int raw = std::system(cmd.c_str());
    output = Read(game / "out.txt");
    log = Read(game / "log.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  fs::path game;
  std::string output;
  std::string log;
  std::string disassembled;
};

TEST_F(KvrHeadlessTest, RunsTheStartScriptAndExitsWithItsResult) {
  Assemble("global.dat", ".globaldata\n.include \"globals.kvs\"\n.preload \"lib\"\n");
  Assemble("lib.spt", "param int n\ntotal += n\nword = \"done\"\n");
  Assemble("Main.spt",
           "int i\n"
           "while (i < 3) {\n"
           "  call(\"LIB.spt\")(i + 4)\n"
           "  cells[1][i] = i * 10\n"
           "  i += 1\n"
           "}\n"
           "return total\n");
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 15) << log;
  EXPECT_NE(output.find("total[0]=15"), std::string::npos) << output;
  EXPECT_NE(output.find("cells[5]=20"), std::string::npos) << output;
  EXPECT_NE(output.find("word[0]=done"), std::string::npos) << output;
}

// A game in debug mode runs to its end: nothing could resume a script stopped for the debugger,
// so each stop is reported and the script goes on.
TEST_F(KvrHeadlessTest, DebugModeStopsAreReportedAndTheScriptGoesOn) {
  Assemble("global.dat", ".globaldata\n.debugmode 1\n.include \"globals.kvs\"\n");
  Assemble("main.spt",  // after the include line
           ".debugmode 1\n"
           "BreakPoint\n"
           "total = 7\n"  // 4
           "BreakPoint\n"
           "total += 1\n"  // 6
           "return total\n");
  EXPECT_EQ(Run("--timeout-ms 60000 " + game.string() + " main.spt"), 8) << log;
  for (const char* line : {"4", "6"}) {
    EXPECT_NE(log.find(std::string("kvr-headless: the debugger stops at main.spt line ") + line +
                       "; a headless run goes on\n"),
              std::string::npos)
        << log;
  }
}

TEST_F(KvrHeadlessTest, ScriptSwitchContinuesInTheTargetWithItsArguments) {
  Assemble("a.spt", "call(\"b.spt\")()\ntotal = 99\n");
  Assemble("b.spt", "int k\nk = 7\nswitchscript(0, \"c%d.spt\", 1)(k, \"w\")\ntotal = 98\n");
  Assemble("c1.spt", "param int k\nparam string s\ntotal = k\nword = s\nreturn k\n");
  EXPECT_EQ(Run("--dump-globals " + game.string() + " a.spt"), 7) << log;
  EXPECT_NE(output.find("word[0]=w"), std::string::npos) << output;
}

TEST_F(KvrHeadlessTest, TextLinesAreRecordedAndBoxesAnswered) {
  // The line is shown as the engine shows it: with a default font, going on by itself.
  Assemble("main.spt",
           "font f\n"
           "Font.Create(f, 24, \"ＭＳ ゴシック\", false, false)\n"
           "Text.SetFontSlot(0, f)\n"
           "text \"はい{wait 5}!{nowait}\"\n"
           "AskBox(3, 2, \"質問\", \"%d?\", 7)\n"
           "total = int(AskBox(3, 2, \"質問\", \"again\"))\n"
           "return total\n");
  EXPECT_EQ(Run("--box no:質問 " + game.string() + " main.spt"), 6) << log;
  // The line's place is its stored line (the fifth source line, counted from 0), the number
  // kvr-disasm marks and the skip map lists.
  EXPECT_NE(log.find("text main.spt:4 はい!"), std::string::npos) << log;
  EXPECT_NE(disassembled.find("text \"はい{wait 5}!{nowait}\"  // line 4\n"), std::string::npos)
      << disassembled;
  EXPECT_NE(log.find("box [質問] 7? -> 7"), std::string::npos) << log;
}

TEST_F(KvrHeadlessTest, FatalErrorWritesTheReportAndExitsWith255) {
  Assemble("main.spt", "int zero\ntotal = 1\ntotal = total % zero line 41\n");
  EXPECT_EQ(Run("--box ok " + game.string() + " main.spt"), 255);
  EXPECT_NE(log.find("Integer Divide by Zero"), std::string::npos) << log;
  EXPECT_EQ(Read(game / "Debug" / "err.txt"),
            os::Utf8ToCp932Lossy("□Error Message\r\nInteger Divide by Zero\r\nスクリプト名:"
                                 "main.spt\r\nライン:41\r\n\r\n□Call Stack Info\r\n"
                                 "スクリプト名:main.spt\r\nライン:41\r\n"));
}

// The data, string, list, registry and timer statements are installed in kvr-headless too: a
// script saves a typed data file and a registry value and reads both back.
TEST_F(KvrHeadlessTest, DataStatementsRunWithoutAWindow) {
  Assemble("main.spt", R"(file f
int back[2], n
stringlist names
timer t
cells[0][0] = 12
cells[0][1] = 34
word = "保存"
Timer.StartTimer(t)
String.MakeFolder("saves")
File.OpenForWrite(f, "saves\\%s.dat", "one")
File.WriteData(f, cells, 2)
File.WriteData(f, word, 1)
File.CloseFile(f)
word = ""
File.OpenForRead(f, "saves\\one.dat")
File.ReadData(f, back, 2)
File.ReadData(f, word, 1)
File.CloseFile(f)
Registry.CreateRegistryKey(1, "Software\\kvr-headless-test")
Registry.WriteRegistryValue("count", back[1], 1)
Registry.ReadRegistryValue("count", n, 1)
ListString.AddListString(names, string(String.FullWidthInt(n)))
ListString.SaveList(names, "names.lst")
total = back[0] * 100 + n + int(Timer.GetElapsed(t)) * 0
return total
)");
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 1234 & 0xFF) << log;
  EXPECT_NE(output.find("total[0]=1234"), std::string::npos) << output;
  EXPECT_NE(output.find("word[0]=保存"), std::string::npos) << output;
  EXPECT_EQ(fs::file_size(game / "saves" / "one.dat"), 4u + 8u + 4u + 4u + 4u);
  EXPECT_EQ(Read(game / "names.lst"), os::Utf8ToCp932Lossy("３４"));
}

// Sprite statements draw on the offscreen device of the mode the start-up file asks for; the
// presented frames are written as the engine writes them and the globals read back.
class KvrHeadlessSpriteTest : public KvrHeadlessTest, public ::testing::WithParamInterface<bool> {
 protected:
  // ARGB of the presented frame's pixel; 0 when the frame cannot be read.
  static uint32_t Pixel(const fs::path& png, uint32_t x, uint32_t y) {
    std::vector<uint8_t> bytes;
    if (!kvr::tools::HostFiles::Read(png.string(), &bytes)) return 0;
    std::string error;
    const auto picture = video::PictureDecoder::Decode(bytes.data(), bytes.size(), &error);
    if (!picture || x >= picture->width || y >= picture->height) return 0;
    const uint8_t* p = &picture->pixels[(static_cast<size_t>(y) * picture->width + x) * 4];
    return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

TEST_P(KvrHeadlessSpriteTest, SpritesDrawOnTheOffscreenDeviceAndFramesAreWritten) {
  const bool gdiMode = GetParam();
  if (gdiMode) {
    StartupFile startup;
    startup.engineOptions.assign(6, false);
    startup.engineOptions[StartupConfig::kGdi] = true;
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                             kvr::tools::WriteStartupFile(startup)));
  }
  constexpr uint32_t kRed = 0xFFFF0000u;
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (game / "red.bmp").string(),
      kvr::tools::WriteBmpPicture(4, 4, std::vector<uint32_t>(16, kRed))));
  Assemble("main.spt",
           "sprite s\nint x, y\n"
           "Sprite.Load(s, \"red.bmp\")\n"
           "Sprite.SetPos(s, 10, 6)\nSprite.Draw(s, false, false, false, 0)\n"
           "Sprite.PresentFrame(true)\n"
           "Sprite.SetPos(s, 20, 12)\nSprite.Draw(s, false, false, false, 0)\n"
           "Sprite.PresentFrame(true)\n"
           "Sprite.GetPosition(s, x, y)\n"
           "cells[0][0] = int(Sprite.GetFrameCount(s))\n"
           "total = x * 100 + y\nword = string(Sprite.GetFileName(s))\n");
  const fs::path frames = game / "frames";
  EXPECT_EQ(Run("--dump-globals --continue --box ok --dump-frames " + frames.string() + " " +
                game.string() + " main.spt"),
            0)
      << log;
  EXPECT_NE(output.find("total[0]=2012"), std::string::npos) << output;
  EXPECT_NE(output.find("word[0]=red.bmp"), std::string::npos) << output;
  const fs::path first = frames / video::PngFrameSink::FileName(1);
  const fs::path second = frames / video::PngFrameSink::FileName(2);
  ASSERT_TRUE(fs::exists(first)) << log;
  ASSERT_TRUE(fs::exists(second)) << log;
  EXPECT_FALSE(fs::exists(frames / video::PngFrameSink::FileName(3)));
  // Each frame shows the picture where it was drawn for that frame, and the back buffer
  // elsewhere: cleared after each present in Direct3D mode, kept in GDI mode.
  EXPECT_EQ(Pixel(first, 10, 6), kRed);
  EXPECT_EQ(Pixel(first, 13, 9), kRed);
  EXPECT_EQ(Pixel(first, 14, 10), 0xFF000000u);
  EXPECT_EQ(Pixel(first, 20, 12), 0xFF000000u);
  EXPECT_EQ(Pixel(second, 20, 12), kRed);
  EXPECT_EQ(Pixel(second, 10, 6), gdiMode ? kRed : 0xFF000000u);
  EXPECT_EQ(Pixel(second, 30, 30), 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, KvrHeadlessSpriteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Gdi" : "Direct3D"; });

// Sound plays silently at its own pace: sounds end, fades and streams run on the timers.
TEST_F(KvrHeadlessTest, SoundsStreamsAndFadesRunWithoutASoundCard) {
  std::vector<int16_t> tone(4410 * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i % 100) * 200 - 10000);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "se.wav").string(),
                                           kvr::tools::SoundFiles::Wave16(44100, 2, tone)));
  std::vector<int16_t> music(44100 * 2 * 2);
  for (size_t i = 0; i < music.size(); ++i) music[i] = static_cast<int16_t>((i % 300) * 50 - 7500);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "bgm.ogg").string(),
                                           kvr::tools::SoundFiles::OggVorbis(44100, 2, music)));
  Assemble("main.spt", R"(
sound se
int n
Sound.SoundLoad(se, "se.wav")
Sound.SoundPlay(se, false)
while (bool(Sound.SoundIsPlaying(se)) && n < 2000) { Sleep(5)
  n += 1 }
if (bool(Sound.SoundIsPlaying(se))) { return 1 }
Sound.SoundLoadFadeIn(se, 300, "se.wav")
while (bool(Sound.SoundIsFading(se))) { Sleep(5) }
if (int(Sound.SoundGetLevel(se)) != 127) { return 2 }
Stream.StreamOpenFadeIn(200, "bgm.ogg")
while (bool(Stream.StreamIsFading())) { Sleep(5) }
if (!bool(Stream.StreamIsPlaying())) { return 3 }
Stream.StreamFadeOut(200)
while (bool(Stream.StreamIsFading())) { Sleep(5) }
if (bool(Stream.StreamIsPlaying())) { return 4 }
Mixer.MixerSetAll(1, 2, 3, 4, 5, 6)
Mixer.MixerGetAll(cells[0][0])
word = string(Sound.SoundGetName(se))
return 0
)");
  EXPECT_EQ(Run("--dump-globals --timeout-ms 60000 " + game.string() + " main.spt"), 0) << log;
  EXPECT_NE(output.find("word[0]=se.wav"), std::string::npos) << output;
  EXPECT_NE(output.find("cells[5]=6"), std::string::npos) << output;
}

// Without a window: menus keep their items, input queries answer "not in the foreground", the
// queues and the action keys work, buttons and scroll bars compute.
// A sound, stream, song or picture that is refused says why on standard error, before the
// statement's runtime error: the file and what in it the engine does not take.
TEST_F(KvrHeadlessTest, RefusedFilesPrintTheirReason) {
  const std::vector<uint8_t> samples(600, 0);
  std::vector<uint8_t> float32 = kvr::tools::SoundFiles::Wave(44100, 32, 2, samples.data(), 600);
  float32[20] = 3;  // format tag 3: IEEE float samples
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* statement;
    const char* why;
  } cases[] = {
      {"deep.wav", kvr::tools::SoundFiles::Wave(44100, 24, 2, samples.data(), 600),
       "sound s\nSound.SoundLoad(s, \"deep.wav\")",
       "deep.wav: 24 bits per sample; the engine "
       "plays PCM (format tag 1) of 8 or 16 bits"},
      {"float.wav", float32, "Stream.StreamOpen(\"float.wav\")",
       "float.wav: format tag 3 (IEEE float samples)"},
      {"song.mid",
       {'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
       "Midi.MidiLoad(\"song.mid\")",
       "song.mid: the file does not begin with \"MThd\""},
      {"noise.ogg",
       {'O', 'g', 'g', 'S', 1, 2, 3},
       "sound s\nSound.SoundLoad(s, \"noise.ogg\")",
       "noise.ogg: no Ogg Vorbis stream that the decoder opens"},
      {"bad.png",
       {0x89, 'P', 'N', 'G', 1, 2},
       "sprite p\nSprite.Load(p, \"bad.png\")",
       "bad.png: "},
      {"missing.wav", {}, "sound s\nSound.SoundLoad(s, \"nothing.wav\")", "nothing.wav: missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(kvr::tools::HostFiles::Write((game / c.file).string(), c.bytes));
    }
    Assemble("main.spt", std::string(c.statement) + "\nreturn 0\n");
    EXPECT_EQ(Run("--timeout-ms 60000 " + game.string() + " main.spt"), 255) << log;
    const std::string said = "kvr: " + game.string() + "/" + c.why;
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_LT(log.find(said), log.find("kvr: runtime error")) << log;
  }
}

TEST_F(KvrHeadlessTest, InputButtonScrollBarAndMenuStatementsRunWithoutAWindow) {
  Assemble("main.spt",
           "input in\nbutton set\nsprite none\n"
           "Menu.MenuAddItem(2, \"first\")\nMenu.MenuSetText(2, 0, \"renamed\")\n"
           "Menu.MenuGetText(2, 0, word)\n"
           "Popup.PopupAddItem(0, \"item\")\nPopup.PopupShow()\n"
           "if (bool(Input.IsKeyDown(in, 0x41))) { return 1 }\n"
           "Input.SetActionKey(0, 0x41)\ntotal = int(Input.GetActionKey(0))\n"
           "Button.AddButton(set, none, 0, 0)\ncells[0][0] = int(Button.Poll(set))\n"
           "ScrollBar.SetupScrollBar(0, 0, 0, 110, 10, 10, 10, 100, 5, 50.0, false, true)\n"
           "ScrollBar.GetThumbPos(0, cells[0][1], cells[0][2])\n"
           "return int(Input.PopKeyPress())\n");
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 0) << log;
  EXPECT_NE(output.find("word[0]=renamed"), std::string::npos) << output;
  EXPECT_NE(output.find("total[0]=65"), std::string::npos) << output;
  EXPECT_NE(output.find("cells[0]=-1"), std::string::npos) << output;
  EXPECT_NE(output.find("cells[1]=50"), std::string::npos) << output;
}

// The dialogs are answered in order from --dialog: the slot dialog opened by its statement saves
// in slot 3 (once the frame it shows has been captured for the thumbnail), the text input gets
// a name, and the list choice, with no answer left, is cancelled.
TEST_F(KvrHeadlessTest, DialogsAreAnsweredFromTheCommandLine) {
  Assemble("main.spt", R"(word = "before"
System.OpenSystemDialog(5)
total = int(System.GetSaveSlot())
if (!bool(EditInput.AskText("c", "l", word, 0, 10, "OK", "Cancel"))) { return 9 }
stringlist items
ListString.AddListString(items, "a")
return int(System.ChooseFromList(items, "pick")) + 2
)");
  EXPECT_EQ(Run("--dump-globals --timeout-ms 60000 --dialog ok:3 --dialog ok:花子 " +
                game.string() + " main.spt"),
            1)
      << log;
  EXPECT_NE(output.find("total[0]=3"), std::string::npos) << output;
  EXPECT_NE(output.find("word[0]=花子"), std::string::npos) << output;
  EXPECT_EQ(Read(game / "Thumbs" / "spd03.sav").substr(0, 2), "BM");
  EXPECT_EQ(Run("--dialog maybe " + game.string() + " main.spt"), 2);
  EXPECT_NE(log.find("bad dialog answer 'maybe'"), std::string::npos) << log;
}

TEST_F(KvrHeadlessTest, MissingStartScriptAndDamagedGlobalsFail) {
  EXPECT_EQ(Run(game.string() + " nothing.spt"), 255);
  EXPECT_NE(Read(game / "Debug" / "err.txt").find("nothing.spt"), std::string::npos);
  std::ofstream(game / "global.dat", std::ios::binary) << "abc";
  EXPECT_EQ(Run(game.string() + " nothing.spt"), 1);
  EXPECT_EQ(Run("--bogus"), 2);
}

TEST_F(KvrHeadlessTest, AMissingGameFolderIsNamedAlone) {
  const fs::path missing = game / "nowhere";
  EXPECT_EQ(Run(missing.string() + " start.spt"), 1);
  EXPECT_EQ(log, "kvr-headless: " + missing.string() + ": no such game folder\n");
  std::ofstream(game / "file") << "x";
  EXPECT_EQ(Run((game / "file").string() + " start.spt"), 1);
  EXPECT_EQ(log, "kvr-headless: " + (game / "file").string() +
                     ": not a folder: the game folder is needed\n");
}

// Start-up enters the game folder when the start-up file names a data folder; a folder given
// relative to where the runner started keeps its error report.
TEST_F(KvrHeadlessTest, ARelativeGameFolderKeepsItsErrorReport) {
  Assemble("g3/data/main.spt", "int zero, x\nx = 1 % zero\n");
  StartupFile startup;
  startup.folders = {"", "", "", "data"};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "g3" / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  const std::string command =
      "cd " + game.string() + " && " + KVR_HEADLESS_PATH + " g3 main.spt 2> log.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 255) << Read(game / "log.txt");
  EXPECT_NE(Read(game / "g3" / "Debug" / "err.txt").find("Integer Divide by Zero"),
            std::string::npos)
      << Read(game / "log.txt");
}

}  // namespace
