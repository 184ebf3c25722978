// kvr in a window on the X display (Xvfb in CI), with its sound library started, ended by a
// signal as a desktop's log-out ends it: no library has kept a handler for the signal, and the
// game ends as a confirmed quit ends it, also while a box or a dialog is open.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/shell/integration/EndingGame.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

namespace fs = std::filesystem;

namespace {

TEST(KvrWindowSignalTest, ALogOutEndsTheGameInItsWindowAsAConfirmedQuitDoes) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const struct {
    const char* name;
    std::string opening;  // the start script's statements before it waits
    const char* shown;    // the title of the window open when the signal comes; null: none
  } cases[] = {
      {"nothing open", "", nullptr},
      // The player asked to close the game; the log-out is the answer.
      {"the quit confirmation open", "System.RequestClose()\n", "確認"},
      {"a dialog open", "stringlist items\nSystem.ChooseFromList(items, \"choose\")\n", "choose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    endinggame::Write(game, endinggame::End::kReturns, c.opening);
    // On the X display (the tests run offscreen otherwise); the sound library plays into
    // nothing, so that it starts whether or not the machine has a sound card.
    SignalledChild kvr({(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), game.string()},
                       folder.Path(), {}, {"QT_QPA_PLATFORM=xcb", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(endinggame::WaitForRunning(game, kvr)) << kvr.Err();
    XWindows windows;
    if (c.shown != nullptr) {
      ASSERT_TRUE(WaitUntil([&] { return windows.Shown(c.shown) || !kvr.Running(); })) << c.name;
      ASSERT_TRUE(kvr.Running()) << kvr.Err();
    }
    endinggame::ExpectNoHandlers(kvr);
    fs::remove(game / "skip.map");
    kvr.Signal(SIGTERM);
    EXPECT_EQ(kvr.Wait(), 0) << kvr.Err();
    EXPECT_TRUE(fs::exists(game / endinggame::kEndedFile)) << "the end function did not run";
    EXPECT_TRUE(endinggame::SkipMapWritten(game));
  }
}

}  // namespace
