// Runs the kvr executable as a person does, and checks what it tells them when something goes
// wrong: no display, frames that cannot be saved, runtime errors nobody sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs kvr with the arguments; `child` prepares the child process (its environment, limits)
// before the program starts.
Outcome RunKvr(const TempFolder& folder, std::vector<std::string> args,
               const std::function<void()>& child = {}) {
  args.insert(args.begin(), (fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string());
  const std::string errFile = folder / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (child) child();
    const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadAll(errFile)};
}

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

// A game whose start script divides by zero; run option 1 offers to go on after the error.
void WriteFailingGame(const fs::path& game) {
  StartupFile startup;
  startup.scripts = {"", "", "", "", "", "start"};
  startup.gameInfo = {"", "Failing " + game.parent_path().filename().string(), ""};
  startup.runOptions = {false, true};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  const std::string skip = SkipMap().Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));
  AssembleFile(game / "global.dat", ".globaldata\n");
  AssembleFile(game / "start.spt", "int zero, x\nx = 1 % zero line 12\n");
}

TEST(KvrProcessTest, HeadlessRunsPrintEveryBoxAndKeepTheErrorReportWhateverTheAnswer) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  WriteFailingGame(game);
  // The default answer of the runtime error's Yes/No box is Yes, but this error ends the game
  // whatever the answer.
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

}  // namespace
