// docs/point-and-click.md's example, made as the page says and played in a real window on the X
// display (Xvfb in CI) with the X server's pointer: over the door the pointer becomes the hand
// and the screen shows the door lit; away from it the arrow and the plain door again; a click on
// the door finds it locked, a click on the key puts it into the inventory bar, and a click on
// the door then opens it and ends the game.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/os/CodePage.h"
#include "tests/docs/PointAndClickExample.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/ColourNear.h"
#include "tests/support/DocExamples.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace fs = std::filesystem;
using namespace pointandclick;
using xvfbgame::Eventually;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);

// Whether the game's window shows the cursor of that colour and hot spot over its picture.
bool PointerIs(uint32_t colour, QPoint hotSpot) {
  QMainWindow* window = QtDesktop::GameWindow();
  if (window == nullptr) return false;
  const QCursor cursor = window->centralWidget()->cursor();
  const QImage image = cursor.pixmap().toImage();
  return cursor.shape() == Qt::BitmapCursor && image.width() == 32 && cursor.hotSpot() == hotSpot &&
         (image.pixel(2, 2) & 0xFFFFFF) == colour && qAlpha(image.pixel(20, 20)) == 0;
}

// Whether the X screen shows the colour at a point of the game's picture.
bool ScreenShows(QPoint picture, uint32_t colour) {
  QMainWindow* window = QtDesktop::GameWindow();
  if (window == nullptr) return false;
  return ColourNear(QtDesktop::ScreenColour(window->centralWidget()->mapToGlobal(picture)), colour,
                    4);
}

TEST(DocPointAndClickWindowTest, ThePointerLightsWhatItIsOverAndAClickUsesIt) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  XInput input;
  ASSERT_TRUE(input.Available());
  TempFolder folder;
  PaintPictures(folder.Path());
  docexamples::DocExample example = docexamples::ReadDocExample(docexamples::ReadText(
      fs::path(std::getenv("KVR_SOURCE_DIR")) / "docs" / "point-and-click.md"));
  // The page's files made by its tools; the game is played here rather than by its own run.
  std::erase_if(example.commands,
                [](const std::string& command) { return command.starts_with("kvr "); });
  ASSERT_EQ(docexamples::RunDocExample(example, folder.Path()), "");
  QtDesktop desktop;
  kvr::ui::WindowSystem& windows = desktop.windows;
  std::mutex mutex;
  std::vector<std::string> boxes;
  windows.SetBoxResponder([&](const kvr::ui::BoxRequest& box) {
    std::lock_guard lock(mutex);
    boxes.push_back(os::Cp932ToUtf8Lossy(box.text));
    return kvr::ui::IDOK;
  });
  const auto boxShown = [&](const std::string& text) {
    return WaitUntil(
        [&] {
          std::lock_guard lock(mutex);
          return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
        },
        kGenerous);
  };
  const QPoint door(kDoorLeft + kDoorWidth / 2, kDoorTop + kDoorHeight / 2);
  const QPoint key(kKeyLeft + kKeySide / 2, kKeyTop + kKeySide / 2);
  const QPoint bare(300, 200);
  const QPoint firstPlace(kFirstPlaceLeft + kKeySide / 2, kFirstPlaceTop + kKeySide / 2);
  const QPoint hand(kHandHotX, kHandHotY), arrow(kArrowHotX, kArrowHotY);
  bool arrowAtStart = false, handOverTheDoor = false, arrowAway = false, locked = false,
       carried = false;
  int32_t result = -5;
  {
    Engine engine(windows, xvfbgame::GameSettings(folder.Path(), desktop.presenter));
    std::thread player([&] {
      // The scene's loop runs once frames come; the arrow is its pointer until one lights.
      unsigned long window = 0;
      QPoint view;
      arrowAtStart = Eventually(windows, [&] {
        QMainWindow* game = QtDesktop::GameWindow();
        if (game == nullptr || desktop.presenter.FrameCount() < 3 ||
            !PointerIs(kArrowColour, arrow)) {
          return false;
        }
        window = game->winId();
        view = game->centralWidget()->pos();
        return true;
      });
      // A step that does not come about ends the game, which the door would have ended.
      const auto stop = [] { Runtime().runningFlag = false; };
      if (!arrowAtStart) return stop();
      input.Focus(window);
      const auto moveTo = [&](QPoint at) {
        input.MoveTo(window, view.x() + at.x(), view.y() + at.y());
      };
      moveTo(door);
      handOverTheDoor = Eventually(windows, [&] {
        return PointerIs(kHandColour, hand) && ScreenShows(door, kDoorColours[1]) &&
               ScreenShows(key, kKeyColours[0]);
      });
      if (!handOverTheDoor) return stop();
      input.Click();
      locked = boxShown("鍵がかかっている。");
      moveTo(bare);
      arrowAway = Eventually(windows, [&] {
        return PointerIs(kArrowColour, arrow) && ScreenShows(door, kDoorColours[0]);
      });
      if (!locked || !arrowAway) return stop();
      moveTo(key);
      input.Click();
      carried = Eventually(windows, [&] {
        return xvfbgame::GlobalInt(1) == 1 && ScreenShows(key, kRoomColour) &&
               ScreenShows(firstPlace, kKeyColours[0]);
      });
      if (!carried) return stop();
      moveTo(door);
      input.Click();
    });
    EXPECT_EQ(engine.Run(), 0);
    // The start script returned 1 once the door opened; shutdown has cleared the globals, not
    // the result.
    result = Runtime().stateStack.current.resultInt;
    player.join();
  }
  windows.SetBoxResponder(nullptr);
  EXPECT_TRUE(arrowAtStart);
  EXPECT_TRUE(handOverTheDoor);
  EXPECT_TRUE(locked);
  EXPECT_TRUE(arrowAway);
  EXPECT_TRUE(carried);
  EXPECT_EQ(result, 1);
  std::lock_guard lock(mutex);
  EXPECT_EQ(boxes, (std::vector<std::string>{"鍵がかかっている。", "鍵で扉を開けた。"}));
}

}  // namespace
