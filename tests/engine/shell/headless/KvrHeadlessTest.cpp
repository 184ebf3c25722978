// Game folders assembled from source text, run by kvr-headless.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/shell/StartupConfig.h"
#include "platform/os/CodePage.h"
#include "platform/video/PngFrameSink.h"
#include "tests/engine/shell/headless/HeadlessGame.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SavedFrame.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/BmpPictureWriter.h"
#include "tools/ByteWriter.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/SoundFiles.h"
#include "tools/StartupFileWriter.h"
#include "tools/asm/ScriptAssembler.h"
#include "tools/asm/ScriptDisassembler.h"

namespace {

namespace fs = std::filesystem;

class KvrHeadlessTest : public HeadlessGame {};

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

// A kill or Ctrl+C stops the script at its next statement and the run ends as after a return:
// the globals are printed and the exit code is 0. A signal the runner was started with ignored
// (nohup) stays ignored, so the one after it is the first.
TEST_F(KvrHeadlessTest, ASignalEndsTheRunAsAReturnDoes) {
  Assemble("main.spt",
           "total = 7\n"
           "file mark\n"
           "File.OpenForWrite(mark, \"running.txt\")\n"
           "File.CloseFile(mark)\n"
           "while (true) {\n"
           "  Sleep(10)\n"
           "}\n");
  const struct {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> sent;
  } cases[] = {
      {"SIGTERM", {}, {SIGTERM}},
      {"SIGINT", {}, {SIGINT}},
      {"SIGHUP", {}, {SIGHUP}},
      {"SIGHUP ignored, then SIGTERM", {SIGHUP}, {SIGHUP, SIGTERM}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(game / "running.txt");
    SignalledChild runner({KVR_HEADLESS_PATH, "--dump-globals", game.string(), "main.spt"}, game,
                          c.ignored);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / "running.txt") || !runner.Running(); }));
    ASSERT_TRUE(runner.Running()) << runner.Err();
    for (int signal : c.sent) runner.Signal(signal);
    EXPECT_EQ(runner.Wait(), 0) << runner.Err();
    EXPECT_NE(runner.Out().find("total[0]=7"), std::string::npos) << runner.Out();
  }
}

// A signal that lands after the script has returned changes nothing: the run keeps the script's
// own code. The runner is held after the return while it prints the globals into a pipe that
// the test leaves unread until the signal has been taken.
TEST_F(KvrHeadlessTest, ASignalAfterTheReturnKeepsTheScriptsCode) {
  // More than a pipe holds.
  Assemble("global.dat", ".globaldata\nglobal int big[20000]\n");
  Assemble("main.spt", "return 5\n");
  const fs::path run = game / "run";
  fs::create_directories(run);
  ASSERT_EQ(::mkfifo((run / "stdout.txt").c_str(), 0600), 0);
  SignalledChild runner({KVR_HEADLESS_PATH, "--dump-globals", game.string(), "main.spt"}, run);
  const int out = ::open((run / "stdout.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(out, 0);
  // Printing has begun: the script has returned.
  ASSERT_TRUE(WaitUntil([&] {
    pollfd ready{out, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
  }));
  runner.Signal(SIGTERM);
  EXPECT_TRUE(runner.WaitUntilTaken(SIGTERM)) << runner.Err();
  std::string printed;
  EXPECT_TRUE(WaitUntil([&] {
    char buffer[65536];
    const ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n > 0) printed.append(buffer, static_cast<size_t>(n));
    return n == 0;
  }));
  ::close(out);
  EXPECT_EQ(runner.Wait(), 5) << runner.Err();
  EXPECT_NE(printed.find("big[19999]=0"), std::string::npos);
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

// A box answered as the one before it was (a script that asks in a loop) is printed once in
// full, and once with its count when another box comes or the run ends: at a return, or at a
// signal that stops a loop that would ask for ever.
TEST_F(KvrHeadlessTest, ABoxAnsweredAgainAndAgainIsPrintedOnceWithItsCount) {
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  Assemble("main.spt",
           "int i\n"
           "while (i < 300) {\n"
           "  MessageBox(\"同じ\", \"また\")\n"
           "  i += 1\n"
           "}\n"
           "AskBox(3, 2, \"次\", \"別\")\n"
           "AskBox(3, 2, \"次\", \"別\")\n"
           "return 3\n");
  EXPECT_EQ(Run(game.string() + " main.spt"), 3) << log;
  EXPECT_EQ(count(log, "box [同じ]"), 2u) << log.substr(0, 2000);
  const size_t first = log.find("box [同じ] また -> 1\n");
  const size_t again = log.find("box [同じ] また -> 1 (answered 300 times)\n");
  const size_t next = log.find("box [次] 別 -> 6\n");
  const size_t last = log.find("box [次] 別 -> 6 (answered 2 times)\n");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_NE(last, std::string::npos) << log;
  EXPECT_TRUE(first < again && again < next && next < last) << log;

  Assemble("loop.spt",
           "while (true) {\n"
           "  MessageBox(\"同じ\", \"また\")\n"
           "}\n");
  SignalledChild runner({KVR_HEADLESS_PATH, game.string(), "loop.spt"}, game);
  ASSERT_TRUE(WaitUntil([&] {
    return runner.Err().find("box [同じ] また -> 1\n") != std::string::npos || !runner.Running();
  }));
  ASSERT_TRUE(runner.Running()) << runner.Err();
  runner.Signal(SIGTERM);
  EXPECT_EQ(runner.Wait(), 0) << runner.Err().substr(0, 2000);
  const std::string err = runner.Err();
  EXPECT_EQ(count(err, "box [同じ]"), 2u) << err.substr(0, 2000);
  EXPECT_NE(err.find("box [同じ] また -> 1 (answered "), std::string::npos) << err;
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

// A --boxes file answers boxes with its lines (empty ones skipped); one that cannot be read ends
// the command line with the file and the reason, and is never waited on.
TEST_F(KvrHeadlessTest, BoxRulesComeFromAFileThatNamesItselfWhenItCannotBeRead) {
  Assemble("main.spt",
           "AskBox(3, 2, \"質問\", \"one\")\n"
           "AskBox(3, 2, \"確認\", \"two\")\n"
           "return 5\n");
  // The answers as the box gives them: yes 6, no 7.
  const std::string rules = (game / "rules.txt").string();
  ASSERT_TRUE(kvr::tools::HostFiles::WriteText(rules, "\nno:質問\n\nyes:確認\n"));
  EXPECT_EQ(Run("--boxes " + rules + " " + game.string() + " main.spt"), 5) << log;
  EXPECT_NE(log.find("box [質問] one -> 7"), std::string::npos) << log;
  EXPECT_NE(log.find("box [確認] two -> 6"), std::string::npos) << log;

  const fs::path folder = game / "special";
  fs::create_directory(folder);
  int made = 0;
  for (const special_files::Special& special : special_files::kSpecials) {
    const std::string path = (folder / ("rules" + std::to_string(++made))).string();
    SCOPED_TRACE(special.problem);
    const auto socket = special_files::Make(special.kind, path);
    // A runner that waited on a FIFO would be ended by the timeout (124, or 137 when killed).
    EXPECT_EQ(Run("timeout -k 10 120 " + std::string(KVR_HEADLESS_PATH) + " --boxes " + path + " " +
                      game.string() + " main.spt",
                  /*prefixed=*/true),
              2)
        << log;
    EXPECT_NE(log.find("kvr-headless: " + path + ": " + special.problem), std::string::npos) << log;
  }
  const std::string missing = (game / "nothing.txt").string();
  EXPECT_EQ(Run("--boxes " + missing + " " + game.string() + " main.spt"), 2) << log;
  EXPECT_NE(log.find("kvr-headless: " + missing + ": No such file or directory"), std::string::npos)
      << log;
}

// Frames are written whole and renamed into place: a link or a FIFO standing at a frame file's
// name with ".tmp" after it is neither written through nor waited on.
TEST_F(KvrHeadlessTest, FramesAreWrittenWhateverStandsBesideThem) {
  Assemble("main.spt", "Sprite.PresentFrame(true)\nSprite.PresentFrame(true)\nreturn 3\n");
  const fs::path frames = game / "frames";
  fs::create_directory(frames);
  const fs::path other = game / "other.txt";
  ASSERT_TRUE(kvr::tools::HostFiles::WriteText(other.string(), "another file\n"));
  const fs::path first = frames / video::PngFrameSink::FileName(1);
  const fs::path second = frames / video::PngFrameSink::FileName(2);
  fs::create_symlink(other, first.string() + ".tmp");
  ASSERT_EQ(mkfifo((second.string() + ".tmp").c_str(), 0644), 0);
  EXPECT_EQ(Run("timeout -k 10 120 " + std::string(KVR_HEADLESS_PATH) + " --dump-frames " +
                    frames.string() + " " + game.string() + " main.spt",
                /*prefixed=*/true),
            3)
      << log;
  EXPECT_EQ(Read(other), "another file\n") << "nothing was written through the link";
  for (const fs::path& frame : {first, second}) {
    SCOPED_TRACE(frame.string());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(frame)));
    EXPECT_EQ(Pixel(frame, 0, 0), 0xFF000000u);
  }
}

// Sprite statements draw on the offscreen device of the mode the start-up file asks for; the
// presented frames are written as the engine writes them and the globals read back.
class KvrHeadlessSpriteTest : public KvrHeadlessTest, public ::testing::WithParamInterface<bool> {};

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
  // 4800 bytes: more than the 4000 bytes of sound a WAV stream needs, so that the stream is
  // refused for its format.
  const std::vector<uint8_t> samples(4800, 0);
  std::vector<uint8_t> float32 =
      kvr::tools::SoundFiles::Wave(44100, 32, 2, samples.data(), samples.size());
  float32[20] = 3;  // format tag 3: IEEE float samples
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* statement;
    const char* why;
  } cases[] = {
      {"deep.wav", kvr::tools::SoundFiles::Wave(44100, 24, 2, samples.data(), samples.size()),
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

// The first run of a game reads its settings file before any was written: the read transfers
// nothing, the variable keeps the game's default, a line on stderr says so, the game goes on.
TEST_F(KvrHeadlessTest, ReadingASettingsFileThatDoesNotExistYetKeepsTheDefaults) {
  Assemble("main.spt", R"(file f
cells[0][0] = 64
if (bool(File.OpenForRead(f, "config.dat"))) { return 9 }
File.ReadData(f, cells, 1)
return cells[0][0]
)");
  EXPECT_EQ(Run(game.string() + " main.spt"), 64) << log;
  EXPECT_NE(log.find("ReadData on a file that is not open for reading"), std::string::npos) << log;
}

// A save written by an older version of the game holds fewer records than the new script
// reads: what is there is read, the rest keep their values, the game goes on.
TEST_F(KvrHeadlessTest, AnOlderSaveWithFewerRecordsReadsWhatItHas) {
  Assemble("old.spt", R"(file f
int flags[2]
flags[0] = 1
flags[1] = 2
File.OpenForWrite(f, "save.dat")
File.WriteData(f, flags, 2)
File.CloseFile(f)
)");
  Assemble("main.spt", R"(file f
int flags[3]
call("old.spt")()
flags[2] = 30
total = 40
File.OpenForRead(f, "save.dat")
File.ReadData(f, flags, 3)
File.ReadData(f, total, 1)
File.CloseFile(f)
cells[0][0] = flags[0]
cells[0][1] = flags[1]
cells[0][2] = flags[2]
return 0
)");
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 0) << log;
  for (const char* value : {"cells[0]=1\n", "cells[1]=2\n", "cells[2]=30\n", "total[0]=40\n"}) {
    EXPECT_NE(output.find(value), std::string::npos) << value << output;
  }
  EXPECT_NE(log.find("save.dat: the data ends early or is damaged: 2 of 3 elements read"),
            std::string::npos)
      << log;
}

// A file that cannot be created fails when it is opened, so the game's own branch for a save
// that cannot be made runs; data written to a file still open when a fatal error ends the
// engine lands, and stderr says so.
TEST_F(KvrHeadlessTest, OpeningForWritingAnswersWhetherTheFileCanBeMade) {
  // A name longer than the file system takes.
  const std::string tooLong(300, 'x');
  Assemble("main.spt",
           "file f, kept\nif (bool(File.OpenForWrite(f, \"" + tooLong + "\"))) { return 1 }\n" + R"(
if (!bool(File.OpenForWrite(kept, "kept.dat"))) { return 2 }
File.WriteData(kept, 77, 1)
total = 1 % total
return 3
)");
  EXPECT_EQ(Run(game.string() + " main.spt"), 255) << log;
  EXPECT_EQ(Read(game / "kept.dat"), std::string("\0\0\0\0M\0\0\0", 8));
  EXPECT_NE(log.find("kept.dat: still open for writing when the engine ended: the written data "
                     "is stored"),
            std::string::npos)
      << log;
}

// With the user-files folder of the start-up file, its text goes directly before the name, and
// games write inside it with names that start with "\": saved lists in the user folder, data
// files in the user-files folder. Names that leave the folder stay refused.
TEST_F(KvrHeadlessTest, NamesStartingWithABackslashStayInTheUserFolder) {
  StartupFile startup;
  startup.engineOptions.assign(6, false);
  startup.engineOptions[StartupConfig::kUserFolder] = true;
  startup.userFolderSubPath = "Game";
  startup.folders = {"", "Save"};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  const fs::path documents = game / "documents";
  fs::create_directories(documents);
  Assemble("main.spt", R"(stringlist names
file f
ListString.AddListString(names, "one")
ListString.SaveList(names, "\\list.txt")
if (!bool(File.OpenForWrite(f, "\\u3.dat"))) { return 1 }
File.WriteData(f, 3, 1)
File.CloseFile(f)
File.OpenForWrite(f, "\\..\\outside.dat")
return 2
)");
  EXPECT_EQ(Run("XDG_DOCUMENTS_DIR=" + documents.string() + " " + KVR_HEADLESS_PATH + " " +
                    game.string() + " main.spt",
                /*prefixed=*/true),
            255)
      << log;
  EXPECT_EQ(Read(documents / "Game" / "Save" / "list.txt"), "one");
  EXPECT_EQ(fs::file_size(documents / "Game" / "u3.dat"), 8u);
  EXPECT_NE(log.find("ユーザーフォルダの外を指すファイル名です[ \\..\\outside.dat ]"),
            std::string::npos)
      << log;
}

// The scripts read the process's command line as typed: the program path, then the arguments.
TEST_F(KvrHeadlessTest, TheScriptsReadTheCommandLine) {
  Assemble("main.spt", "word = string(System.GetCommandLineText())\n");
  ASSERT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 0) << log;
  EXPECT_NE(output.find(std::string("word[0]=") + KVR_HEADLESS_PATH + " --dump-globals " +
                        game.string() + " main.spt\n"),
            std::string::npos)
      << output;
}

// Old text files end with an end-of-file mark (0x1A) after their last line: it is no line.
TEST_F(KvrHeadlessTest, AListFileEndingInAnEndOfFileMarkLoads) {
  for (const auto& [name, rect] : {std::pair{"a.rec", 1}, std::pair{"b.rec", 5}}) {
    kvr::tools::ByteWriter records;
    records.Int32(1);
    for (int32_t edge = rect; edge < rect + 4; ++edge) records.Int32(edge);
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / name).string(), records.Take()));
  }
  std::ofstream(game / "boxes.lst", std::ios::binary) << "a.rec\r\nb.rec\r\n\x1a";
  std::ofstream(game / "names.lst", std::ios::binary) << "a\r\nb\r\n\x1a";
  Assemble("main.spt", R"(rects boxes[3]
stringlist names
int l, t, r, b
RectList.LoadRectRecordList(boxes, "boxes.lst")
RectList.GetListRect(boxes[1], 0, l, t, r, b)
ListString.LoadList(names, "names.lst")
return r * 10 + int(ListString.GetListCount(names))
)");
  EXPECT_EQ(Run(game.string() + " main.spt"), 72) << log;
}

// The message text statements with a 24-pixel default font; the start-up file turns the line-end
// rule on (a text that opens with a bracket indents its further lines).
class KvrHeadlessTextTest : public KvrHeadlessTest {
 protected:
  static constexpr const char* kFont =
      "font f\nFont.Create(f, 24, \"ＭＳ ゴシック\", false, false)\nText.SetFontSlot(0, f)\n";

  void SetUp() override {
    KvrHeadlessTest::SetUp();
    StartupFile startup;
    startup.textSwitches.assign(6, false);
    startup.textSwitches[5] = true;
    startup.columns = 50;
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                             kvr::tools::WriteStartupFile(startup)));
  }
  // Runs main.spt, writing its frames; answers the path of frame n (from 1).
  int RunWithFrames() {
    return Run("--dump-globals --dump-frames " + (game / "frames").string() + " " + game.string() +
               " main.spt");
  }
  fs::path FramePath(int n) const { return game / "frames" / video::PngFrameSink::FileName(n); }
};

// A backlog file that is damaged or cut short, or a file not open for reading, leaves the
// history as it was; a line on stderr says why and the game goes on.
TEST_F(KvrHeadlessTextTest, ADamagedBacklogFileLeavesTheHistoryAsItWas) {
  kvr::tools::ByteWriter damaged;
  damaged.Int32(1);   // one entry, cut short in its voice name
  damaged.Int32(40);  // a name of 40 bytes, 24 there
  damaged.Bytes(std::string(24, 'v'));
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "bad.dat").string(), damaged.Take()));
  Assemble("main.spt", std::string(kFont) + R"(file lf
text "{nowait}一行目"
text "{nowait}二行目"
Text.LoadBacklog(lf)
File.OpenForRead(lf, "bad.dat")
Text.LoadBacklog(lf)
File.CloseFile(lf)
word = string(Text.GetBacklogText(1, false))
return int(Text.BacklogCount())
)");
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 2) << log;
  EXPECT_NE(output.find("word[0]=一行目\n"), std::string::npos) << output;
  EXPECT_NE(log.find("the backlog was not loaded: the file is not open for reading"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("bad.dat: the backlog was not loaded: entry 0 is damaged or cut short"),
            std::string::npos)
      << log;
}

// A speed the table does not hold is kept, and means no wait.
TEST_F(KvrHeadlessTextTest, ATextSpeedOutsideTheTableMeansNoWait) {
  Assemble("main.spt", std::string(kFont) + R"(Text.SetTextSpeed(9, 80, 64, 48, 32, 16)
text "{nowait}速い"
Text.GetTextSpeed(cells)
return cells[0][0]
)");
  EXPECT_EQ(Run(game.string() + " main.spt"), 9) << log;
  EXPECT_NE(log.find("text main.spt:"), std::string::npos) << log;
}

// Lines break where the count of columns, or of pixels, has reached the limit; a character that
// starts before the limit stays on its line. Cells are 24 pixels; line 0 is drawn at y 0 to 24,
// line 1 below it.
TEST_F(KvrHeadlessTextTest, LinesBreakOnceTheyAreFull) {
  Assemble("main.spt", std::string(kFont) + R"(Text.SetWrap(true, 20, 0)
text "{nowait}Aあいうえおかきくけこさ"
Sprite.PresentFrame(true)
Text.SetWrap(false, 0, 110)
text "{nowait}あいうえおか"
Sprite.PresentFrame(true)
Text.SetWrap(false, 0, 90)
text "{nowait}あいう\nえ"
Sprite.PresentFrame(true)
Text.SetWrap(false, 0, 80)
text "{nowait}あいう\nえ"
Sprite.PresentFrame(true)
)");
  ASSERT_EQ(RunWithFrames(), 0) << log;
  // 20 columns: こ starts at column 19 and stays, in the eleventh cell; さ begins line 1.
  EXPECT_TRUE(Ink(FramePath(1), 242, 2, 262, 22));
  EXPECT_TRUE(Ink(FramePath(1), 2, 26, 22, 46));
  EXPECT_FALSE(Ink(FramePath(1), 24, 24, 48, 48));
  // 110 pixels: お starts at 96 and stays; か begins line 1.
  EXPECT_TRUE(Ink(FramePath(2), 98, 2, 118, 22));
  EXPECT_FALSE(Ink(FramePath(2), 24, 24, 48, 48));
  // 90 pixels: the line feed (which does not break lines here) counts half a cell, so え starts
  // at 84 and stays, drawn after う.
  EXPECT_TRUE(Ink(FramePath(3), 74, 2, 94, 22));
  EXPECT_FALSE(Ink(FramePath(3), 0, 24, 24, 48));
  // 80 pixels: え starts at 84, past the width, and begins line 1 (without the line feed's half
  // cell it would start at 72 and stay).
  EXPECT_TRUE(Ink(FramePath(4), 2, 26, 22, 46));
  EXPECT_FALSE(Ink(FramePath(4), 74, 2, 94, 22));
}

// The indent before each further line of a bracketed line is saved as a plain character; loaded
// back, the entry draws as it did before saving.
TEST_F(KvrHeadlessTextTest, ALoadedBacklogEntryDrawsAsBeforeSaving) {
  Assemble("main.spt", std::string(kFont) + R"(file lf
Text.SetWrap(true, 6, 0)
text "{nowait}「あいうえおか」"
Sprite.PresentFrame(true)
Text.DrawBacklogEntry(0, 0, 100, f, f)
Sprite.PresentFrame(true)
File.OpenForWrite(lf, "log.dat")
Text.SaveBacklog(lf)
File.CloseFile(lf)
Text.ClearBacklog()
File.OpenForRead(lf, "log.dat")
Text.LoadBacklog(lf)
File.CloseFile(lf)
Text.DrawBacklogEntry(0, 0, 100, f, f)
Sprite.PresentFrame(true)
)");
  ASSERT_EQ(RunWithFrames(), 0) << log;
  const savedframe::SavedFrame before = savedframe::ReadFrame(FramePath(2));
  const savedframe::SavedFrame after = savedframe::ReadFrame(FramePath(3));
  ASSERT_FALSE(before.rgb.empty() || after.rgb.empty());
  EXPECT_TRUE(before.rgb == after.rgb);
  // Lines of six columns from y 100; the second begins with the indent (which counts no
  // columns), then う, え and お.
  EXPECT_TRUE(Ink(FramePath(2), 26, 102, 46, 122));
  EXPECT_FALSE(Ink(FramePath(2), 0, 124, 24, 148));
  EXPECT_TRUE(Ink(FramePath(2), 26, 126, 46, 146));
  EXPECT_TRUE(Ink(FramePath(2), 74, 126, 94, 146));
  EXPECT_FALSE(Ink(FramePath(2), 96, 124, 144, 148));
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

// The test process runs the drawing driver and the OpenMP runtime without worker threads, so that
// it ends with no thread left; the engine (and every program a test starts) runs with the
// library threads as shipped: none of the test process's own settings reaches it.
TEST(TestProgramEnvironmentTest, ProgramsRunTheLibraryThreadsAsShipped) {
  ASSERT_STREQ(std::getenv("LP_NUM_THREADS"), "0");
  ASSERT_STREQ(std::getenv("OMP_NUM_THREADS"), "1");
  TempFolder folder;
  const program::Outcome run = program::Run(folder.Path(), {"env"});
  ASSERT_EQ(run.status, 0) << run.err;
  SignalledChild child({"/usr/bin/env"}, folder.Path());
  ASSERT_EQ(child.Wait(), 0) << child.Err();
  // Each with a line break before its first line, as before every other one.
  for (const std::string& said : {"\n" + run.out, "\n" + child.Out()}) {
    EXPECT_EQ(said.find("\nLP_NUM_THREADS=0\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("\nOMP_NUM_THREADS=1\n"), std::string::npos) << said;
    EXPECT_NE(said.find("\nKVR_BINARY_DIR="), std::string::npos) << said;  // the rest is kept
  }
}

}  // namespace
