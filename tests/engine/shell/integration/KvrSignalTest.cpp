// A running kvr ended by signals, as a desktop's log-out, `kill` or Ctrl+C in a terminal end it:
// the game ends as a confirmed quit ends it, and a second signal ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/shell/integration/EndingGame.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> KvrHeadless(const fs::path& game) {
  return {(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), game.string(), "--headless"};
}

// The script runner on the same game: it runs the start script alone, and no end function.
std::vector<std::string> ScriptRunner(const fs::path& game) {
  return {KVR_HEADLESS_PATH, game.string(), "start.spt"};
}

// A program a player ends with a signal, and whether it runs the game's end function.
struct Program {
  const char* name;
  std::vector<std::string> (*argv)(const fs::path& game);
  bool endFunction;
};
constexpr Program kEngine = {"kvr --headless", &KvrHeadless, true};
constexpr Program kScriptRunner = {"kvr-headless", &ScriptRunner, false};

// The run ended as after a confirmed quit: exit 0, and for the engine the end function run and
// the skip map written again.
void ExpectEndedAsAQuitEnds(const Program& program, const fs::path& game, SignalledChild& run) {
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  if (!program.endFunction) return;
  EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function did not run";
  EXPECT_TRUE(endinggame::SkipMapWrittenAgain(game));
}

TEST(KvrSignalTest, ASignalEndsTheGameAsAConfirmedQuitDoes) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, {});
    SignalledChild kvr(KvrHeadless(game), folder.Path());
    ASSERT_TRUE(endinggame::WaitForRunning(game, kvr)) << kvr.Err();
    endinggame::ExpectNoHandlers(kvr);
    // The skip map comes back only if shutdown writes it.
    fs::remove(game / "skip.map");
    kvr.Signal(c.signal);
    EXPECT_EQ(kvr.Wait(), 0) << kvr.Err();
    EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function did not run";
    EXPECT_TRUE(endinggame::SkipMapWritten(game));
  }
}

TEST(KvrSignalTest, ASecondSignalEndsTheEngineAtOnce) {
  TempFolder folder;
  const fs::path game = folder / "game";
  // The end function never returns: only the second signal can end the engine.
  endinggame::Write(game, {.end = endinggame::End::kNeverReturns});
  SignalledChild kvr(KvrHeadless(game), folder.Path());
  ASSERT_TRUE(endinggame::WaitForRunning(game, kvr)) << kvr.Err();
  kvr.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / endinggame::kEndedFile); })) << kvr.Err();
  kvr.Signal(SIGINT);
  EXPECT_EQ(kvr.Wait(), 128 + SIGINT) << kvr.Err();
}

// A signal while the end function runs lets it finish: its records are all written and the
// game ends as after a confirmed quit (exit 0, the skip map written). One that comes after it,
// while the end function still runs, ends the engine at once.
TEST(KvrSignalTest, TheEndFunctionFinishesAfterASignalAndASecondEndsItAtOnce) {
  const struct {
    const char* name;
    endinggame::End end;
    int second;  // 0: none
    int status;
  } cases[] = {{"one signal", endinggame::End::kReturns, 0, 0},
               {"a second signal", endinggame::End::kNeverReturns, SIGINT, 128 + SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    // The start script returns at once: the signal comes while the end function runs.
    endinggame::Write(game, {.startReturns = true, .endWritesRecords = true, .end = c.end});
    SignalledChild kvr(KvrHeadless(game), folder.Path());
    ASSERT_TRUE(endinggame::WaitForTheEndFunction(game, kvr)) << kvr.Err();
    fs::remove(game / "skip.map");
    ASSERT_TRUE(endinggame::SignalAndGoOn(game, kvr, SIGTERM)) << kvr.Err();
    if (c.second != 0) {
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / endinggame::kEndedFile); }))
          << kvr.Err();
      kvr.Signal(c.second);
    }
    EXPECT_EQ(kvr.Wait(), c.status) << kvr.Err();
    EXPECT_TRUE(endinggame::RecordsWhole(game)) << "the end function was cut short";
    EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function was cut short";
    if (c.second == 0) {
      EXPECT_TRUE(endinggame::SkipMapWritten(game));
    }
  }
}

// The box that asks for the game's CD, as a headless run prints it with the answer retry (4) or
// cancel (2).
constexpr const char* kCdBox =
    "box [エラー] インストール先にフォルダ「pictures」が存在しません。\n"
    "フォルダのデータをＣＤから読み込むため、ＣＤが必要です。\n"
    "正しいＣＤを入れて再試行ボタンを押してください。 -> ";

// A headless run told to answer retry answers the box that asks for a missing data folder's CD
// so, and start-up asks again, without end. A signal or the time limit ends it: the box is
// answered cancel, as a quit answers it, and start-up then ends as a fatal error does. The box is
// printed once in full, and once with the count of its retries.
TEST(KvrSignalTest, ASignalOrTheTimeLimitEndsAStartUpThatAsksAgainAndAgain) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> signals;
  } cases[] = {
      {"SIGTERM", {}, {SIGTERM}},
      {"SIGHUP", {}, {SIGHUP}},
      {"the time limit", {"--time-limit", "1000"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, {.missingFolder = "pictures"});
    std::vector<std::string> argv = KvrHeadless(game);
    argv.insert(argv.end(), {"--answer", "retry"});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    SignalledChild kvr(argv, folder.Path());
    const std::string retried = std::string(kCdBox) + "4\n";
    ASSERT_TRUE(WaitUntil([&] { return kvr.Err().find(retried) != std::string::npos; }))
        << kvr.Err().substr(0, 2000);
    for (int signal : c.signals) kvr.Signal(signal);
    EXPECT_EQ(kvr.Wait(), 255) << kvr.Err().substr(0, 2000);
    const std::string err = kvr.Err();
    // The first retry, the count of them all (when the signal came after more than one), and
    // the cancel; a line that says why start-up ended; and nothing else.
    EXPECT_LT(err.size(), 4096u) << err.substr(0, 2000);
    EXPECT_EQ(err.find(retried), err.rfind(retried)) << err.substr(0, 2000);
    EXPECT_NE(err.find(std::string(kCdBox) + "2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("a data folder of the game is missing"), std::string::npos) << err;
  }
}

// A second signal while the first is still at work ends the engine at once, in start-up too:
// whichever ends it, it ends.
TEST(KvrSignalTest, TwoSignalsEndAStartUpThatAsksAgainAndAgain) {
  TempFolder folder;
  const fs::path game = folder / "game";
  endinggame::Write(game, {.missingFolder = "pictures"});
  std::vector<std::string> argv = KvrHeadless(game);
  argv.insert(argv.end(), {"--answer", "retry"});
  SignalledChild kvr(argv, folder.Path());
  ASSERT_TRUE(WaitUntil([&] { return kvr.Err().find(kCdBox) != std::string::npos; }))
      << kvr.Err().substr(0, 2000);
  kvr.Signal(SIGTERM);
  // Once the engine has read the first (the engine may have ended by then).
  if (kvr.WaitUntilTaken(SIGTERM)) kvr.Signal(SIGINT);
  const std::optional<int> status = kvr.Wait();
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(*status == 255 || *status == 128 + SIGINT) << *status;
  EXPECT_LT(kvr.Err().size(), 4096u) << kvr.Err().substr(0, 2000);
}

// With no answer given, nobody can put the CD in between two boxes of a headless run: the box's
// default, retry, is given once, and the same box coming back is answered cancel, so that start-up
// ends as a fatal error, saying why, instead of asking for ever.
TEST(KvrSignalTest, AHeadlessStartUpWithNoAnswersGivesUpACdNobodyCanPutIn) {
  TempFolder folder;
  const fs::path game = folder / "game";
  endinggame::Write(game, {.missingFolder = "pictures"});
  SignalledChild kvr(KvrHeadless(game), folder.Path());
  const std::optional<int> status = kvr.Wait();
  ASSERT_TRUE(status.has_value()) << "still running: " << kvr.Err().substr(0, 2000);
  EXPECT_EQ(*status, 255) << kvr.Err().substr(0, 2000);
  const std::string err = kvr.Err();
  const size_t retried = err.find(std::string(kCdBox) + "4\n");
  const size_t cancelled = err.find(std::string(kCdBox) + "2\n");
  ASSERT_NE(retried, std::string::npos) << err;
  ASSERT_NE(cancelled, std::string::npos) << err;
  EXPECT_LT(retried, cancelled) << err;
  EXPECT_EQ(err.find("(answered "), std::string::npos) << err;
  EXPECT_NE(err.find("a data folder of the game is missing"), std::string::npos) << err;
}

// A signal that comes while the program is still being readied, before its main function runs
// (a preloaded library's initialiser holds it there), or before the system has loaded any of the
// engine's libraries (the loader holds it there), waits for the engine, which then ends the game
// as a confirmed quit does, in kvr and in kvr-headless alike. A signal the program was started
// with ignored (as nohup leaves SIGHUP) stays ignored: the game runs on.
TEST(KvrSignalTest, ASignalBeforeTheMainFunctionEndsTheGameAsAConfirmedQuitDoes) {
  const std::vector<std::string> initialising = endinggame::HeldAtStart();
  const std::vector<std::string> loading = endinggame::HeldWhileLoading();
  const struct {
    const char* name;
    Program program;
    int signal;
    std::vector<int> ignored;
    const std::vector<std::string>& held;
  } cases[] = {
      {"SIGTERM", kEngine, SIGTERM, {}, initialising},
      {"SIGINT", kEngine, SIGINT, {}, initialising},
      {"SIGHUP", kEngine, SIGHUP, {}, initialising},
      {"SIGTERM", kScriptRunner, SIGTERM, {}, initialising},
      {"SIGHUP ignored at start", kEngine, SIGHUP, {SIGHUP}, initialising},
      {"SIGTERM while the libraries load", kEngine, SIGTERM, {}, loading},
      {"SIGINT while the libraries load", kScriptRunner, SIGINT, {}, loading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + ", " + c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, {});
    endinggame::AgeSkipMap(game);
    SignalledChild run(c.program.argv(game), folder.Path(), c.ignored, c.held);
    ASSERT_TRUE(run.WaitUntilStopped()) << run.Err();
    run.Signal(c.signal);
    run.Signal(SIGCONT);
    if (!c.ignored.empty()) {
      ASSERT_TRUE(endinggame::WaitForRunning(game, run)) << run.Err();
      run.Signal(SIGTERM);
    }
    ExpectEndedAsAQuitEnds(c.program, game, run);
  }
}

// Signals at random moments of start-up, from the libraries' initialisers (the program held
// there, as above, and let go) to the game's first statement, more of them early. Each ends the
// game as a confirmed quit does. The span is measured by a first start, signalled once the game
// runs. KVR_EARLY_SIGNAL_STARTS sets how many starts follow for each program (4).
TEST(KvrSignalTest, ASignalAtAnyMomentOfStartUpEndsTheGameAsAConfirmedQuitDoes) {
  const char* asked = std::getenv("KVR_EARLY_SIGNAL_STARTS");
  const int starts = asked != nullptr ? std::atoi(asked) : 4;
  std::mt19937 pick(std::random_device{}());
  for (const Program& program : {kEngine, kScriptRunner}) {
    SCOPED_TRACE(program.name);
    std::chrono::microseconds span{0};
    for (int start = 0; start <= starts; ++start) {
      TempFolder folder;
      const fs::path game = folder / "game";
      endinggame::Write(game, {});
      endinggame::AgeSkipMap(game);
      SignalledChild run(program.argv(game), folder.Path(), {}, endinggame::HeldAtStart());
      ASSERT_TRUE(run.WaitUntilStopped()) << run.Err();
      run.Signal(SIGCONT);
      const auto let = std::chrono::steady_clock::now();
      if (start == 0) {
        ASSERT_TRUE(endinggame::WaitForRunning(game, run)) << run.Err();
        span = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - let);
        run.Signal(SIGTERM);
        ExpectEndedAsAQuitEnds(program, game, run);
        continue;
      }
      // The delay only picks the signal's moment: what is checked is how the run ends.
      const double share = std::uniform_real_distribution<double>(0, 1)(pick);
      const auto delay = std::chrono::microseconds(
          static_cast<int64_t>(static_cast<double>(span.count()) * share * share));
      SCOPED_TRACE("signalled " + std::to_string(delay.count()) + " us after being let go, of " +
                   std::to_string(span.count()));
      std::this_thread::sleep_until(let + delay);
      run.Signal(SIGTERM);
      ExpectEndedAsAQuitEnds(program, game, run);
    }
  }
}

}  // namespace
