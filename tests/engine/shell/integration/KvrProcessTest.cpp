// Runs the kvr executable as a person does, and checks what it tells them when something goes
// wrong: no display, frames that cannot be saved, runtime errors nobody sees.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace fs = std::filesystem;

namespace {

using kvr_run::Outcome;
using kvr_run::ReadAll;
using kvr_run::RunKvr;

// The demo game, copied: a run writes its skip map and reports into the game folder.
fs::path CopyDemo(const TempFolder& folder) {
  const fs::path game = folder / "game";
  fs::copy(fs::path(std::getenv("KVR_BINARY_DIR")) / "demo" / "game", game,
           fs::copy_options::recursive);
  return game;
}

TEST(KvrProcessTest, WithoutADisplayItSaysSoAndPointsAtHeadless) {
  const struct {
    const char* name;
    std::function<void()> environment;
  } cases[] = {
      {"no display named",
       [] {
         ::unsetenv("DISPLAY");
         ::unsetenv("WAYLAND_DISPLAY");
         ::unsetenv("QT_QPA_PLATFORM");
       }},
      {"a display that does not answer",
       [] {
         ::setenv("DISPLAY", ":97", 1);
         ::unsetenv("WAYLAND_DISPLAY");
         ::unsetenv("QT_QPA_PLATFORM");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const Outcome outcome = RunKvr(folder, {CopyDemo(folder).string()}, c.environment);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("start with --headless to run without a display"), std::string::npos)
        << outcome.err;
  }
}

TEST(KvrProcessTest, AFrameThatCannotBeSavedEndsTheRunAndNamesTheFile) {
  TempFolder folder;
  const fs::path game = CopyDemo(folder);
  // A folder that cannot be made: it would lie below a file.
  std::ofstream(folder / "file") << "x";
  Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--frames", "3", "--dump-frames",
                                    folder / "file/frames"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("--dump-frames " + (folder / "file/frames") + ": cannot make"),
            std::string::npos)
      << outcome.err;
  // A full disk, as the frames see it: no file may grow past a kilobyte.
  const fs::path frames = folder / "frames";
  outcome = RunKvr(folder,
                   {game.string(), "--headless", "--frames", "3", "--time-limit", "20000",
                    "--dump-frames", frames.string()},
                   [] {
                     std::signal(SIGXFSZ, SIG_IGN);
                     const rlimit limit{1024, 1024};
                     ::setrlimit(RLIMIT_FSIZE, &limit);
                   });
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("kvr: cannot write the frame " + frames.string() + "/frame-"),
            std::string::npos)
      << outcome.err;
  for (const auto& entry : fs::directory_iterator(frames)) {
    ADD_FAILURE() << "left behind: " << entry.path() << " (" << entry.file_size() << " bytes)";
  }
}

// A game whose start script divides by zero; run option 1 offers to go on after errors that can.
void WriteFailingGame(const fs::path& game) {
  kvr_run::WriteOneScriptGame(game, "Failing", "int zero, x\nx = 1 % zero line 12\n",
                              [](StartupFile& startup) {
                                startup.runOptions = {false, true};
                              });
}

TEST(KvrProcessTest, HeadlessRunsPrintEveryBoxAndKeepTheErrorReportWhateverTheAnswer) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  WriteFailingGame(game);
  // This error ends the game although the start-up file offers to go on: its box only tells.
  const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
  EXPECT_EQ(outcome.status, 255) << outcome.err;
  EXPECT_NE(outcome.err.find("kvr: runtime error: Integer Divide by Zero"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("box [ランタイムエラー] Integer Divide by Zero"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("kvr: error report: " + (game / "Debug/err.txt").string()),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(ReadAll(game / "Debug" / "err.txt").find("Integer Divide by Zero"), std::string::npos);
}

TEST(KvrProcessTest, AScriptThatDoesNotLoadIsExplainedByItsFile) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  WriteFailingGame(game);
  fs::remove(game / "start.spt");
  const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
  EXPECT_EQ(outcome.status, 255) << outcome.err;
  EXPECT_NE(outcome.err.find("kvr: " + (game / "start.spt").string() + ": missing"),
            std::string::npos)
      << outcome.err;
}

// A transition under way ends at its end picture when the run reaches its time limit: the run
// ends within a frame or two of it, not after the wave's 25,500 frames.
TEST(KvrProcessTest, TheTimeLimitEndsATransitionAtItsEndPicture) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  for (const auto& [name, argb] : {std::pair{"a.bmp", 0xFFFF0000u}, {"b.bmp", 0xFF0000FFu}}) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write(
        (game / name).string(),
        kvr::tools::WriteBmpPicture(64, 48, std::vector<uint32_t>(64 * 48, argb))));
  }
  kvr_run::WriteOneScriptGame(game, "Transition",
                              "sprite a, b\n"
                              "Sprite.Load(a, \"a.bmp\")\n"
                              "Sprite.Load(b, \"b.bmp\")\n"
                              "Sprite.Wave(a, b, 0.01, 10.0, 3.0, 0.1)\n");
  const fs::path frames = folder / "frames";
  // A run that its limit does not end is stopped after a minute. The limit also ends a start-up
  // that outlasts it: a few seconds leave room for a start-up on a loaded machine (a second did
  // not always), and are still a small part of the wave.
  const Outcome outcome = RunKvr(
      folder,
      {game.string(), "--headless", "--time-limit", "5000", "--dump-frames", frames.string()},
      [] { ::alarm(60); });
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_EQ(outcome.err.find("start-up outlasted"), std::string::npos) << outcome.err;
  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(frames)) saved.push_back(entry.path());
  std::sort(saved.begin(), saved.end());  // frame-000001.png, frame-000002.png, ...
  ASSERT_FALSE(saved.empty());
  EXPECT_LT(saved.size(), 25500u);
  // The last frame: the first picture alone, at the top left.
  const kvr_run::SavedFrame last = kvr_run::ReadFrame(saved.back());
  EXPECT_EQ(last.At(8, 8), 0xFF0000u);
  EXPECT_EQ(last.At(100, 100), 0u);
}

// The scripts read the command line the process was started with: the program path first, then
// the arguments as typed, one with a blank in quotes. Started through a link in another folder,
// from a third folder, kvr still finds the engine beside itself, and the path is the link's.
TEST(KvrProcessTest, TheScriptsReadTheCommandLine) {
  TempFolder folder;
  const fs::path game = folder / "my game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(
      game, "Command line",
      "stringlist line\n"
      "ListString.AddListString(line, string(System.GetCommandLineText()))\n"
      "ListString.SaveList(line, \"line.txt\")\n");
  const fs::path kvr = fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr";
  const fs::path link = fs::path(folder.Path()) / "bin" / "kvr";
  fs::create_directories(link.parent_path());
  fs::create_symlink(kvr, link);
  const fs::path elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  const std::string where = elsewhere.string();
  for (const fs::path& program : {kvr, link}) {
    SCOPED_TRACE(program.string());
    fs::remove(game / "line.txt");
    const std::vector<std::string> args = {program.string(), game.string(), "--headless",
                                           "--time-limit", "20000"};
    const Outcome outcome =
        program::Run(folder.Path(), args, [&where] { (void)::chdir(where.c_str()); });
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadAll(game / "line.txt"),
              program.string() + " \"" + game.string() + "\" --headless --time-limit 20000");
  }
}

}  // namespace

// A game folder given relative to where kvr started takes the error report. The start-up file
// names a data folder, as the demo's does.
TEST(KvrProcessTest, ARelativeGameFolderKeepsItsErrorReport) {
  TempFolder folder;
  const fs::path game = folder / "g3";
  fs::create_directories(game / "data");
  kvr_run::WriteOneScriptGame(game, "Relative", "int zero, x\nx = 1 % zero\n",
                              [](StartupFile& startup) {
                                startup.folders = {"", "", "", "data"};
                              });
  fs::rename(game / "start.spt", game / "data" / "start.spt");
  fs::rename(game / "global.dat", game / "data" / "global.dat");
  const std::string where = folder.Path();
  const Outcome outcome = RunKvr(folder, {"g3", "--headless", "--time-limit", "20000"},
                                 [&where] { (void)::chdir(where.c_str()); });
  EXPECT_EQ(outcome.status, 255) << outcome.err;
  EXPECT_NE(outcome.err.find("kvr: error report: " + (game / "Debug/err.txt").string()),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(ReadAll(game / "Debug" / "err.txt").find("Integer Divide by Zero"), std::string::npos);
}

// A save of slot 4 that a kill cut short is put in order as the engine starts, before the game
// reads a slot: finished when its commit had landed, dropped when it had not.
TEST(KvrProcessTest, ASaveCutShortIsPutInOrderAtStart) {
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed);
    TempFolder folder;
    const fs::path game = folder / "game";
    fs::create_directories(game / "Thumbs");
    kvr_run::WriteOneScriptGame(game, "CutSave", "return\n");
    std::ofstream(game / "slot03.dat") << "old data";
    std::ofstream(game / "Thumbs/std03.sav") << "old comment";
    WriteCutSlotSave(game, "slot03",
                     {{game / "slot03.dat", "files", "slot03.dat", "new data"},
                      {game / "Thumbs/std03.sav", "slots", "std03.sav", "new comment"}},
                     committed);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadAll(game / "slot03.dat"), committed ? "new data" : "old data");
    EXPECT_EQ(ReadAll(game / "Thumbs/std03.sav"), committed ? "new comment" : "old comment");
    EXPECT_NE(outcome.err.find(committed ? "save slot 4: a save cut short after its commit was "
                                           "finished"
                                         : "save slot 4: a save cut short before its commit was "
                                           "dropped"),
              std::string::npos)
        << outcome.err;
    std::vector<std::string> thumbs;
    for (const auto& entry : fs::directory_iterator(game / "Thumbs")) {
      thumbs.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(thumbs, std::vector<std::string>{"std03.sav"});
    EXPECT_FALSE(fs::exists(game / "slot03.dat.slot03"));
  }
}

// A save of slot 4 sleeps in its save function, its data file staged, until the test lets it go
// on. A second start of the game meanwhile is refused as already running and touches nothing;
// kvr-headless, which takes no instance lock, leaves the save under way alone too. The first
// then commits: the slot is all new, nothing of the save is left, and it told of no failure.
TEST(KvrProcessTest, ASecondStartLeavesASaveUnderWayWhole) {
  TempFolder folder;
  TempFolder others;
  const fs::path game = folder / "game";
  fs::create_directories(game / "Thumbs");
  kvr_run::WriteOneScriptGame(game, "SaveUnderWay", "System.OpenSystemDialog(5)\nreturn\n",
                              [](StartupFile& startup) { startup.scripts[3] = "save"; });
  AssembleFile(game / "save.spt", R"(file f
int slot, n
slot = int(System.GetSaveSlot())
if (!bool(File.OpenForWrite(f, "slot%02d.dat", slot))) { return }
n = 7
File.WriteData(f, n, 1)
File.CloseFile(f)
while (!bool(File.FileExists("go.txt"))) { Sleep(5) }
)");
  AssembleFile(game / "idle.spt", "return 0\n");
  std::ofstream(game / "slot03.dat") << "old data";
  std::ofstream(game / "Thumbs/spd03.sav") << "old picture";
  std::ofstream(game / "Thumbs/std03.sav") << "old comment";
  const std::string kvr = (fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string();
  const program::Running first = program::Start(
      folder.Path(),
      {kvr, game.string(), "--headless", "--dialog", "ok:3|new", "--time-limit", "300000"});
  const bool staged =
      WaitUntil([&] { return fs::exists(game / "slot03.dat.slot03"); }, std::chrono::seconds(120));
  if (!staged) {
    ::kill(first.pid, SIGKILL);
    const Outcome ended = program::Wait(first);
    FAIL() << "the save function never staged its file: " << ended.err;
  }
  const auto untouched = [&] {
    EXPECT_EQ(ReadAll(game / "slot03.dat"), "old data");
    EXPECT_EQ(ReadAll(game / "Thumbs/std03.sav"), "old comment");
    EXPECT_TRUE(fs::exists(game / "slot03.dat.slot03"));
    EXPECT_TRUE(fs::exists(game / "Thumbs/slot03.staging"));
  };
  const Outcome second =
      program::Run(others.Path(), {kvr, game.string(), "--headless", "--time-limit", "20000"});
  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_NE(second.err.find("is already running"), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find("save slot"), std::string::npos) << second.err;
  untouched();
  const Outcome unlocked =
      program::Run(others.Path(), {KVR_HEADLESS_PATH, game.string(), "idle.spt"});
  EXPECT_EQ(unlocked.status, 0) << unlocked.err;
  EXPECT_NE(unlocked.err.find("save slot 4: a save under way in another process"),
            std::string::npos)
      << unlocked.err;
  untouched();
  std::ofstream(game / "go.txt") << "go";
  const Outcome saved = program::Wait(first);
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.err.find("not saved"), std::string::npos) << saved.err;
  EXPECT_EQ(saved.err.find("slot 4"), std::string::npos) << saved.err;
  EXPECT_EQ(ReadAll(game / "slot03.dat"), std::string("\0\0\0\0\7\0\0\0", 8));
  EXPECT_EQ(ReadAll(game / "Thumbs/std03.sav"), "new\r\n");
  EXPECT_EQ(ReadAll(game / "Thumbs/spd03.sav").substr(0, 2), "BM");
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".slot03") || name.find(".tmp") != std::string::npos ||
                 name == "slot03.commit" || name == "slot03.staging")
        << name;
  }
}

// The points of --input are the window's client area. In a window that is the picture; in full
// screen a headless run's screen is 800 by 800 pixels, which the picture fills at its width,
// centred between borders above and below: a 640 by 480 picture shows 1.25 times as large from
// y 100, one of 800 by 600 at its own size from y 100.
TEST(KvrProcessTest, InputPointsOfAHeadlessFullScreenRunAreTheScreens) {
  const struct {
    const char* name;
    bool fullScreen;
    int32_t displayMode;  // 1: 640 by 480, 3: 800 by 600
    const char* click;
    const char* seen;
  } cases[] = {
      {"window", false, 1, "320 240", "320 240"},
      {"full screen", true, 1, "400 400", "320 240"},
      {"full screen, the top left", true, 1, "0 100", "0 0"},
      {"full screen, the bottom right", true, 1, "799 699", "639 479"},
      {"full screen of 800 by 600", true, 3, "400 400", "400 300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    fs::create_directories(game);
    kvr_run::WriteOneScriptGame(game, "Input points",
                                std::string("input keys\nint x, y\nbool clicked\n") +
                                    "System.SetFullScreen(" + (c.fullScreen ? "true" : "false") +
                                    ")\n" +
                                    "while (!clicked) {\n"
                                    "  clicked = bool(Input.IsKeyTriggered(keys, 1))\n"
                                    "  Sprite.PresentFrame(true)\n"
                                    "  Sleep(16)\n"
                                    "}\n"
                                    "Input.GetMousePos(x, y)\n"
                                    "MessageBox(\"pointer\", \"%d %d\", x, y)\n",
                                [&](StartupFile& startup) { startup.displayMode = c.displayMode; });
    std::ofstream(folder / "steps.txt") << "10 click " << c.click << "\n";
    const Outcome outcome = RunKvr(
        folder, {game.string(), "--headless", "--input", folder / "steps.txt", "--frames", "2000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string("box [pointer] ") + c.seen + " -> 1"), std::string::npos)
        << outcome.err;
  }
}

TEST(KvrProcessTest, HelpPrintsTheUsage) {
  TempFolder folder;
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const Outcome outcome = RunKvr(folder, {help});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("usage: kvr [GAME_FOLDER]", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("--headless"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
}

// A scripted input that cannot be played is refused before the game starts, with the file, the
// line and what is wrong with it (a run that played only part of it would test nothing), in a
// line of its own whatever the file holds; so is a path that is no file of steps.
TEST(KvrProcessTest, RefusesAScriptedInputItCannotPlay) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Input", "return\n");
  const struct {
    std::string steps;
    std::string why;
  } cases[] = {
      {"# a comment\n10 key Return\n0 key Return\n",
       "line 3: frame 0 comes before the frame of the step above it"},
      {"5 key NoSuchKey\n", "line 1: key takes one key"},
      {"5 hold Ctrl+A\n", "line 1: hold takes one key"},
      {"5 click 10\n", "line 1: click takes the x and y"},
      {"5 wheel left\n", "line 1: wheel takes up or down"},
      {"x key A\n", "line 1: a step is a frame number and what to do"},
      {"5 " + std::string(512 << 10, 'w') + " 13\n",
       "line 1: unknown step '" + std::string(32, 'w') + "...'\n"},
      {"5 " + std::string(4 << 20, 'w') + " 13\n", "is larger than 1 MB, too large for steps\n"},
  };
  const fs::path steps = folder / "steps.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.substr(0, 40));
    std::ofstream(steps, std::ios::binary) << c.steps;
    const Outcome outcome =
        RunKvr(folder, {game.string(), "--headless", "--input", steps.string()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("kvr: --input " + steps.string() + ": " + c.why, 0), 0u)
        << outcome.err.substr(0, 200);
    EXPECT_LT(outcome.err.size(), 2000u);
  }
  const struct {
    std::string path;
    const char* why;
  } paths[] = {
      {folder / "none.txt", "cannot be read"},
      {folder.Path(), "is a folder, not a file of steps"},
      {"/dev/zero", "is not a regular file (a device, pipe or socket cannot hold steps)"},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--input", p.path});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("kvr: --input " + p.path + ": " + p.why + "\n", 0), 0u)
        << outcome.err;
  }
}

// A headless run of a game that does nothing wrong prints nothing; the window toolkit's own
// messages (here: no runtime folder in the environment) need --verbose.
TEST(KvrProcessTest, LibraryMessagesNeedVerbose) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Quiet", "return\n");
  const auto noRuntimeFolder = [] { ::unsetenv("XDG_RUNTIME_DIR"); };
  Outcome outcome = RunKvr(folder, {game.string(), "--headless"}, noRuntimeFolder);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  outcome = RunKvr(folder, {game.string(), "--headless", "--verbose"}, noRuntimeFolder);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("XDG_RUNTIME_DIR"), std::string::npos) << outcome.err;
}

// The libraries that decode JPEG and TGA pictures and Ogg Vorbis sounds are loaded by the first
// such picture or sound, not at the start: a GDI game that shows none has none of them mapped when
// its first statement runs (a program started there reads the engine's memory map, then ends it).
TEST(KvrProcessTest, TheFirstStatementOfAGdiGameRunsWithoutThePictureAndSoundDecoders) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  const fs::path reader = game / "maps.sh";
  std::ofstream(reader) << "#!/bin/sh\ncat /proc/$PPID/maps > '" << (game / "maps.tmp").string()
                        << "'\nmv '" << (game / "maps.tmp").string() << "' '"
                        << (game / "maps.txt").string() << "'\nkill $PPID\n";
  fs::permissions(reader, fs::perms::owner_all);
  kvr_run::WriteOneScriptGame(game, "Decoders",
                              "int waiting\nRunProgram(\"" + reader.string() +
                                  "\")\nwhile (waiting < 1) {\n  Sleep(10)\n}\n",
                              [](StartupFile& startup) {
                                startup.engineOptions.assign(6, false);
                                startup.engineOptions[4] = true;  // GDI mode
                              });
  // The program ends the run; the time limit only bounds a run it never reached.
  const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "60000"});
  const std::string maps = ReadAll(game / "maps.txt");
  ASSERT_NE(maps.find("libQt6Core"), std::string::npos) << outcome.err;
  for (const char* library : {"libjpeg", "libstb", "libvorbisfile", "libvorbis.", "libogg",
                              "libkvr_pictures", "libkvr_vorbis"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  }
}

// The software driver generates the code of each drawing state at its first draw, which its disk
// cache keeps for later runs. A Direct3D-mode game's first run draws the states of a game's first
// frames before it ends and notes it in the user's cache folder, so that later starts draw them
// before the first statement; nothing is noted when the driver keeps no code. A start that draws
// them ahead shows the same first frame as one that does not.
TEST(KvrProcessTest, ARunLeavesTheFirstFramesCodeToTheNextStartWhenTheDriverKeepsCode) {
  TempFolder folder;
  const fs::path root = folder.Path();
  const fs::path game = root / "game";
  fs::create_directories(game);
  std::vector<uint32_t> pixels(64 * 48);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "a.bmp").string(),
                                           kvr::tools::WriteBmpPicture(64, 48, pixels)));
  kvr_run::WriteOneScriptGame(
      game, "FirstFrames",
      "sprite a\nSprite.Load(a, \"a.bmp\")\n"
      "Sprite.Draw(a, false, false, false, 0)\nSprite.PresentFrame(true)\n");
  // The records in the user's cache folder, one for each engine program.
  const auto records = [&root] {
    std::vector<std::string> texts;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root / "cache" / "kvr", ignored)) {
      texts.push_back(ReadAll(entry.path()));
    }
    return texts;
  };
  const auto run = [&](bool driverKeepsCode, const std::string& frames) {
    return RunKvr(
        folder,
        {game.string(), "--headless", "--frames", "1", "--dump-frames", (root / frames).string()},
        [&root, driverKeepsCode] {
          ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
          ::setenv("MESA_SHADER_CACHE_DIR", (root / "driver").c_str(), 1);
          if (driverKeepsCode) {
            ::unsetenv("MESA_SHADER_CACHE_DISABLE");
          } else {
            ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
          }
          ::unsetenv("MESA_GLSL_CACHE_DISABLE");
          ::alarm(60);
        });
  };
  const Outcome keptNothing = run(false, "frames-0");
  ASSERT_EQ(keptNothing.status, 0) << keptNothing.err;
  EXPECT_TRUE(records().empty());

  const Outcome first = run(true, "frames-1");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> noted = records();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].rfind("kvr driver code 1\n", 0), 0u) << noted[0];

  const Outcome later = run(true, "frames-2");
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(records(), noted);
  const kvr_run::SavedFrame shown = kvr_run::ReadFrame(root / "frames-2" / "frame-000001.png");
  const kvr_run::SavedFrame expected = kvr_run::ReadFrame(root / "frames-0" / "frame-000001.png");
  ASSERT_EQ(shown.width, expected.width);
  ASSERT_EQ(shown.rgb.size(), expected.rgb.size());
  EXPECT_EQ(shown.rgb, expected.rgb);
  // The picture itself, as written: the drawing is what is compared, not two blank frames.
  EXPECT_EQ(shown.At(5, 7), pixels[7 * 64 + 5] & 0xFFFFFFu);
  EXPECT_EQ(shown.At(100, 100), 0u);
}
