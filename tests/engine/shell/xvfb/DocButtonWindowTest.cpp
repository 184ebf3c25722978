// docs/game-files.md's button example, made as the page says and played in a real window on the X
// display (Xvfb in CI): a click on its "no" button, sent through the X server, ends the game, its
// start script returning the choice 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "tests/docs/ButtonExample.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/DocExamples.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XInput.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace fs = std::filesystem;
using xvfbgame::Eventually;
using xvfbgame::GlobalInt;

namespace {

TEST(DocButtonWindowTest, AClickOnTheNoButtonEndsTheGameWithItsIndex) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  XInput input;
  ASSERT_TRUE(input.Available());
  TempFolder folder;
  buttonexample::PaintPictures(folder.Path());
  const docexamples::DocExample example = docexamples::ReadDocExample(
      docexamples::ReadText(fs::path(std::getenv("KVR_SOURCE_DIR")) / "docs" / "game-files.md"));
  ASSERT_EQ(docexamples::RunDocExample(example, folder.Path()), "");
  QtDesktop desktop;
  kvr::ui::WindowSystem& windows = desktop.windows;
  int32_t choice = -5;
  {
    Engine::Settings settings;
    settings.gameFolder = folder.Path();
    settings.lockFolder = folder.Path();
    settings.presenter = &desktop.presenter;
    settings.timeLimitMs = 60000;
    Engine engine(windows, settings);
    std::thread player([&] {
      // The script polls its buttons once it has set its choice to -1.
      unsigned long window = 0;
      int left = 0, top = 0;
      if (!Eventually(windows, [&] {
            QMainWindow* game = QtDesktop::GameWindow();
            if (game == nullptr || GlobalInt(0) != -1 || desktop.presenter.FrameCount() < 3) {
              return false;
            }
            window = game->winId();
            left = game->centralWidget()->x();
            top = game->centralWidget()->y();
            return true;
          })) {
        return;
      }
      input.Focus(window);
      using namespace buttonexample;
      input.MoveTo(window, left + kNoLeft + kCellWidth / 2, top + kNoTop + kCellHeight / 2);
      input.Click();
    });
    EXPECT_EQ(engine.Run(), 0);
    // The start script returned the choice; shutdown has cleared the globals, not the result.
    choice = Runtime().stateStack.current.resultInt;
    player.join();
  }
  EXPECT_EQ(choice, 1);
}

}  // namespace
