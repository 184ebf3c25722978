// A running kvr ended by signals, as a desktop's log-out, `kill` or Ctrl+C in a terminal end it:
// the game ends as a confirmed quit ends it, and a second signal ends it at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace
