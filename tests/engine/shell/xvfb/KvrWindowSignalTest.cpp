// kvr in a window on the X display (Xvfb in CI), with its sound library started, ended by a
// signal as a desktop's log-out ends it: no library has kept a handler for the signal, and the
// game ends as a confirmed quit ends it, also while a box or a dialog is open, while the end
// function runs, and when the X server ends with the session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/shell/integration/EndingGame.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> KvrInAWindow(const fs::path& game) {
  return {(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), game.string()};
}

// Statements that open the text input dialog (caption "caption") and the name entry dialog
// (caption "name").
constexpr const char* kTextInput =
    "string text\nEditInput.AskText(\"caption\", \"label\", text, 0, 10, \"OK\", \"Cancel\")\n";
constexpr const char* kNameEntry =
    "string first, second\nEditInput.AskName(\"name\", first, second, 10, 10)\n";

// On the X display (the tests run offscreen otherwise); the sound library plays into nothing, so
// that it starts whether or not the machine has a sound card.
const std::vector<std::string> kOnTheDisplay = {"QT_QPA_PLATFORM=xcb", "SDL_AUDIODRIVER=dummy"};

TEST(KvrWindowSignalTest, ALogOutEndsTheGameInItsWindowAsAConfirmedQuitDoes) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const struct {
    const char* name;
    endinggame::Plan plan;
    const char* shown;  // the title of the window open when the signal comes; null: none
    int status;
  } cases[] = {
      {"nothing open", {}, nullptr, 0},
      // The player asked to close the game; the log-out is the answer.
      {"the quit confirmation open", {.opening = "System.RequestClose()\n"}, "確認", 0},
      {"a dialog open",
       {.opening = "stringlist items\nSystem.ChooseFromList(items, \"choose\")\n"},
       "choose",
       0},
      // The statement waits for its dialog, presenting the game's frame meanwhile.
      {"the text input dialog open", {.opening = kTextInput}, "caption", 0},
      {"the name entry dialog open", {.opening = kNameEntry}, "name", 0},
      // The box holds the script: it is answered as a quit answers it (go on), and the scripts
      // then stop at their next statement.
      {"a runtime error's box offering to go on",
       {.opening = "Stream.StreamOpen(\"missing.ogg\")\n", .offerToGoOn = true},
       "ランタイムエラー",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, c.plan);
    SignalledChild kvr(KvrInAWindow(game), folder.Path(), {}, kOnTheDisplay);
    ASSERT_TRUE(endinggame::WaitForRunning(game, kvr)) << kvr.Err();
    XWindows windows;
    if (c.shown != nullptr) {
      ASSERT_TRUE(WaitUntil([&] { return windows.Shown(c.shown) || !kvr.Running(); })) << c.name;
      ASSERT_TRUE(kvr.Running()) << kvr.Err();
    }
    endinggame::ExpectNoHandlers(kvr);
    fs::remove(game / "skip.map");
    kvr.Signal(SIGTERM);
    EXPECT_EQ(kvr.Wait(), c.status) << kvr.Err();
    EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function did not run";
    EXPECT_TRUE(endinggame::SkipMapWritten(game));
  }
}

// An X server of the test's own (the game's display), started on a free display number.
class OwnXServer {
 public:
  explicit OwnXServer(const fs::path& folder) {
    for (int number = 300 + ::getpid() % 400; number < 800 && !server_; ++number) {
      if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      display_ = ":" + std::to_string(number);
      server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", display_, "-screen", "0",
                                               "1024x768x24", "-nolisten", "tcp"},
                      folder);
      // Another server may take the number first: this one then ends, and the next is tried.
      if (!WaitUntil([&] { return XWindows(display_).Connected() || !server_->Running(); }) ||
          !server_->Running()) {
        server_.reset();
      }
    }
  }
  bool Running() { return server_ && server_->Running(); }
  const std::string& Display() const { return display_; }
  // Ends the server as a session's end ends it; false when it does not end.
  bool End() {
    server_->Signal(SIGTERM);
    return server_->Wait().has_value();
  }

 private:
  std::string display_;
  std::optional<SignalledChild> server_;
};

// The X server that shows the game ends (the player's session ends, and the server with it)
// while a statement waits for its dialog, with the log-out's signal read first or without one:
// the game ends as a confirmed quit does before anything the scripts use is destroyed (the
// display's library ends the process from the window thread). Without the signal the run fails,
// and says why.
TEST(KvrWindowSignalTest, TheDisplayEndingWhileAStatementWaitsForItsDialogEndsTheGame) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "needs Xvfb to start a display to end";
  const struct {
    const char* name;
    const char* opening;
    const char* shown;
    bool signalFirst;
    int status;
  } cases[] = {
      {"text input, the display alone", kTextInput, "caption", false, 1},
      {"text input, a log-out", kTextInput, "caption", true, 0},
      {"name entry, the display alone", kNameEntry, "name", false, 1},
      {"list choice, the display alone",
       "stringlist items\nSystem.ChooseFromList(items, \"choose\")\n", "choose", false, 1},
      {"message box, the display alone", "MessageBox(\"notice\", \"text\")\n", "notice", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, {.opening = c.opening});
    fs::create_directories(folder / "server");
    OwnXServer server(folder / "server");
    ASSERT_TRUE(server.Running());
    std::vector<std::string> environment = kOnTheDisplay;
    environment.push_back("DISPLAY=" + server.Display());
    SignalledChild kvr(KvrInAWindow(game), folder.Path(), {}, environment);
    ASSERT_TRUE(endinggame::WaitForRunning(game, kvr)) << kvr.Err();
    {
      // Closed before the server ends.
      XWindows windows(server.Display());
      ASSERT_TRUE(WaitUntil([&] { return windows.Shown(c.shown) || !kvr.Running(); }));
    }
    ASSERT_TRUE(kvr.Running()) << kvr.Err();
    fs::remove(game / "skip.map");
    if (c.signalFirst) {
      kvr.Signal(SIGTERM);
      ASSERT_TRUE(kvr.WaitUntilTaken(SIGTERM)) << kvr.Err();
    }
    ASSERT_TRUE(server.End());
    EXPECT_EQ(kvr.Wait(), c.status) << kvr.Err();
    EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function did not run";
    EXPECT_TRUE(endinggame::SkipMapWritten(game));
    EXPECT_EQ(kvr.Err().find("runtime error:"), std::string::npos) << kvr.Err();
    EXPECT_EQ(kvr.Err().find("Sanitizer"), std::string::npos) << kvr.Err();
    if (c.status != 0) {
      EXPECT_NE(kvr.Err().find("kvr: the display is gone: the game ends as a quit ends it\n"),
                std::string::npos)
          << kvr.Err();
    }
    if (HasFailure()) return;
  }
}

// A log-out while kvr is still being readied, before its main function runs (a preloaded
// library's initialiser holds it there), waits for the engine: the game then ends in its window
// as a confirmed quit ends it.
TEST(KvrWindowSignalTest, ALogOutBeforeTheMainFunctionEndsTheGameAsAConfirmedQuitDoes) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  TempFolder folder;
  const fs::path game = folder / "game";
  endinggame::Write(game, {});
  endinggame::AgeSkipMap(game);
  SignalledChild kvr(KvrInAWindow(game), folder.Path(), {}, endinggame::HeldAtStart(kOnTheDisplay));
  ASSERT_TRUE(kvr.WaitUntilStopped()) << kvr.Err();
  kvr.Signal(SIGTERM);
  kvr.Signal(SIGCONT);
  EXPECT_EQ(kvr.Wait(), 0) << kvr.Err();
  EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function did not run";
  EXPECT_TRUE(endinggame::SkipMapWrittenAgain(game));
}

// A fatal error's box has one answer: the signal gives it, and the game ends as after a fatal
// error (its report written, the skip map kept, exit 255).
TEST(KvrWindowSignalTest, ALogOutAnswersAFatalErrorsBox) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  TempFolder folder;
  const fs::path game = folder / "game";
  endinggame::Write(game, {.opening = "int zero, x\nx = 1 % zero\n"});
  SignalledChild kvr(KvrInAWindow(game), folder.Path(), {}, kOnTheDisplay);
  ASSERT_TRUE(endinggame::WaitForRunning(game, kvr)) << kvr.Err();
  XWindows windows;
  ASSERT_TRUE(WaitUntil([&] { return windows.Shown("ランタイムエラー") || !kvr.Running(); }));
  ASSERT_TRUE(kvr.Running()) << kvr.Err();
  fs::remove(game / "skip.map");
  kvr.Signal(SIGTERM);
  EXPECT_EQ(kvr.Wait(), 255) << kvr.Err();
  EXPECT_NE(kvr.Err().find("box [ランタイムエラー] Integer Divide by Zero"), std::string::npos)
      << kvr.Err();
  EXPECT_TRUE(fs::exists(game / "Debug" / "err.txt"));
  EXPECT_TRUE(endinggame::SkipMapWritten(game));
}

// A log-out while the end function runs lets it finish in the window too.
TEST(KvrWindowSignalTest, ALogOutWhileTheEndFunctionRunsLetsItFinish) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  TempFolder folder;
  const fs::path game = folder / "game";
  endinggame::Write(game, {.startReturns = true, .endWritesRecords = true});
  SignalledChild kvr(KvrInAWindow(game), folder.Path(), {}, kOnTheDisplay);
  ASSERT_TRUE(endinggame::WaitForTheEndFunction(game, kvr)) << kvr.Err();
  fs::remove(game / "skip.map");
  ASSERT_TRUE(endinggame::SignalAndGoOn(game, kvr, SIGTERM)) << kvr.Err();
  EXPECT_EQ(kvr.Wait(), 0) << kvr.Err();
  EXPECT_TRUE(endinggame::RecordsWhole(game)) << "the end function was cut short";
  EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function was cut short";
  EXPECT_TRUE(endinggame::SkipMapWritten(game));
}

// The box that asks for the game's CD, answered cancel (2), as standard error shows it.
constexpr const char* kCdBoxCancelled =
    "box [エラー] インストール先にフォルダ「pictures」が存在しません。\n"
    "フォルダのデータをＣＤから読み込むため、ＣＤが必要です。\n"
    "正しいＣＤを入れて再試行ボタンを押してください。 -> 2\n";

// A box of start-up waits for the player: the one that asks for the game's CD when a data
// folder is missing, and a runtime error's (no global data). A log-out answers it as a quit
// would, and so does the time limit (which the window's timers, held by start-up, cannot serve);
// start-up then ends as a fatal error does.
TEST(KvrWindowSignalTest, ALogOutOrTheTimeLimitAnswersABoxOfStartUp) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const endinggame::Plan missingFolder = {.missingFolder = "pictures"};
  const endinggame::Plan noGlobalData = {.noGlobalData = true};
  const std::vector<std::string> timeLimit = {"--time-limit", "3000"};
  const struct {
    const char* name;
    endinggame::Plan plan;
    const char* box;  // its caption
    std::vector<std::string> options;
    int signal;  // 0: none
    const char* answered;
  } cases[] = {
      {"the CD's box, a log-out", missingFolder, "エラー", {}, SIGTERM, kCdBoxCancelled},
      {"the CD's box, the time limit", missingFolder, "エラー", timeLimit, 0, kCdBoxCancelled},
      {"a runtime error's box, a log-out",
       noGlobalData,
       "ランタイムエラー",
       {},
       SIGTERM,
       "box [ランタイムエラー] ﾌｧｲﾙ[ global.dat ]のﾛｰﾄﾞに失敗しました"},
      {"a runtime error's box, the time limit", noGlobalData, "ランタイムエラー", timeLimit, 0,
       "box [ランタイムエラー] ﾌｧｲﾙ[ global.dat ]のﾛｰﾄﾞに失敗しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, c.plan);
    std::vector<std::string> argv = KvrInAWindow(game);
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    SignalledChild kvr(argv, folder.Path(), {}, kOnTheDisplay);
    XWindows windows;
    // The time limit may come before the box is shown; then it is answered unshown.
    ASSERT_TRUE(WaitUntil([&] { return windows.Shown(c.box) || !kvr.Running(); })) << kvr.Err();
    if (c.signal != 0) {
      ASSERT_TRUE(kvr.Running()) << kvr.Err();
      kvr.Signal(c.signal);
    }
    EXPECT_EQ(kvr.Wait(), 255) << kvr.Err();
    EXPECT_NE(kvr.Err().find(c.answered), std::string::npos) << kvr.Err();
  }
}

}  // namespace
