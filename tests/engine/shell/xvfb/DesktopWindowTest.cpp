// The game's window as the player meets it on a real X display (Xvfb in CI, with and without a
// window manager): it is active once shown, so the pointer moved over a button with no button
// held shows the button's hover frame; and behind the quit confirmation the window goes on
// showing the game's picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "tests/docs/ButtonExample.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/DocExamples.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

namespace fs = std::filesystem;
namespace ui = kvr::ui;
using xvfbgame::Eventually;
using xvfbgame::GlobalInt;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// A game's start until its first frames: the first of the process also makes the graphics device
// and reads the fonts, some three seconds, and on a heavily loaded machine many times that.
constexpr auto kStart = std::chrono::seconds(60);

// One connection for all the tests: a server that loses its last client resets itself.
XInput& Input() {
  static XInput input;
  return input;
}

// The colour (0xRRGGBB) of the newest frame the game presented at a point of its picture.
uint32_t FrameColour(QtDesktop& desktop, int x, int y) {
  const kvr::ui::Frame frame = desktop.presenter.Newest();
  if (x >= frame.width || y >= frame.height) return 0xFFFFFFFFu;
  return frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFF;
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    if (!Input().Available()) GTEST_SKIP() << "the X server has no test extension";
  }
};

// The game's window is activated as it is shown (nobody gives it the keyboard here), so its
// buttons follow the pointer: over a button with no mouse button held the hover frame shows, and
// off it the normal frame again.
TEST_F(DesktopWindowTest, TheShownGameIsActiveAndItsButtonsFollowThePointer) {
  TempFolder folder;
  buttonexample::PaintPictures(folder.Path());
  const docexamples::DocExample example = docexamples::ReadDocExample(
      docexamples::ReadText(fs::path(std::getenv("KVR_SOURCE_DIR")) / "docs" / "game-files.md"));
  ASSERT_EQ(docexamples::RunDocExample(example, folder.Path()), "");
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  std::string step = "start";
  {
    Engine::Settings settings;
    settings.gameFolder = folder.Path();
    settings.lockFolder = folder.Path();
    settings.presenter = &desktop.presenter;
    settings.timeLimitMs = 60000;
    Engine engine(windows, settings);
    std::thread player([&] {
      using namespace buttonexample;
      // The script polls its buttons once it has set its choice to -1.
      std::optional<QPoint> origin;
      step = "the buttons are polled";
      if (!Eventually(
              windows,
              [&] {
                QMainWindow* game = QtDesktop::GameWindow();
                if (game == nullptr || GlobalInt(0) != -1 || desktop.presenter.FrameCount() < 3) {
                  return false;
                }
                origin = game->centralWidget()->mapToGlobal(QPoint(0, 0));
                return true;
              },
              kStart)) {
        return;
      }
      step = "the game's window is active after start";
      if (!Eventually(windows, [] { return QtDesktop::GameWindow()->isActiveWindow(); })) return;
      const auto shows = [&](uint32_t colour) {
        return WaitUntil(
            [&] {
              return FrameColour(desktop, kYesLeft + kCellWidth / 2, kYesTop + kCellHeight / 2) ==
                     colour;
            },
            kGenerous);
      };
      step = "the hover frame";
      Input().MoveTo(origin->x() + kYesLeft + kCellWidth / 2, origin->y() + kYesTop + 10);
      if (!shows(kYesColours[1])) return;
      step = "the normal frame";
      Input().MoveTo(origin->x() + 4, origin->y() + 4);
      if (!shows(kYesColours[0])) return;
      step = "done";
    });
    std::thread end([&] {
      player.join();
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    end.join();
  }
  EXPECT_EQ(step, "done") << "the step that did not happen";
}

// Two games ask the player whether to quit, behind the box the window shows the game's picture,
// on the screen as the X server has it: one draws and presents in a loop and asks itself; the
// other draws its picture in the wait hook of a line of text and presents it (clearing the frame)
// in the drawn hook, and the player closes its window.
struct BoxGame {
  const char* name;
  bool closedByPlayer;
  std::string globals;
  std::vector<std::pair<std::string, std::string>> scripts;  // file, source after the globals
};

std::vector<BoxGame> BoxGames() {
  const std::string picture =
      "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
      "Sprite.SetColor(screen, -1, 255, 30, 140, 80)\n";
  return {
      {"a loop that asks",
       false,
       "global int ready\nglobal sprite screen\n",
       {{"start.spt", picture +
                          "int frames\n"
                          "while (true) {\n"
                          "  Sprite.Draw(screen, false, false, false, 0)\n"
                          "  Sprite.PresentFrame(true)\n"
                          "  frames += 1\n"
                          "  if (frames == 10) {\n    ready = 1\n    System.RequestClose()\n  }\n"
                          "  Sleep(10)\n"
                          "}\n"}}},
      {"hooks of a line",
       true,
       "global int ready\nglobal sprite screen\n",
       {{"start.spt", picture + "font face\n"
                                "Font.Create(face, 24, \"ＭＳ ゴシック\", false, false)\n"
                                "Text.SetFontSlot(0, face)\n"
                                "Text.SetWaitHook(\"wait.spt\")\n"
                                "Text.SetDrawnHook(\"drawn.spt\")\n"
                                "ready = 1\n"
                                "text \"a line\"\n"
                                "return\n"},
        {"wait.spt", "Sprite.Draw(screen, false, false, false, 0)\nSleep(5)\n"},
        {"drawn.spt", "Sprite.PresentFrame(true)\nSleep(5)\n"}}},
  };
}

class PictureBehindBoxTest : public DesktopWindowTest,
                             public ::testing::WithParamInterface<BoxGame> {};

TEST_P(PictureBehindBoxTest, TheGamesPictureStaysBehindTheQuitConfirmation) {
  constexpr uint32_t kGameColour = 0x1E8C50;
  const BoxGame& game = GetParam();
  TempFolder root;
  xvfbgame::WriteStartupFiles(root.Path(), "Picture behind the box");
  AssembleFile(fs::path(root.Path()) / "global.dat", ".globaldata\n" + game.globals);
  for (const auto& [file, source] : game.scripts)
    AssembleFile(fs::path(root.Path()) / file, game.globals + source);
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  windows.SetBoxResponder(nullptr);  // the player answers the box
  std::string step = "start";
  std::vector<uint32_t> behind;
  {
    Engine engine(windows, xvfbgame::GameSettings(root.Path(), desktop.presenter));
    std::thread player([&] {
      step = "the game shows its picture";
      if (!WaitUntil(
              [&] { return xvfbgame::GameRead(0) == 1 && desktop.presenter.FrameCount() > 5; },
              kStart)) {
        return;
      }
      if (game.closedByPlayer) {
        const auto id = static_cast<unsigned long>(windows.RunOnWindowThread(
            [&] { return static_cast<intptr_t>(QtDesktop::GameWindow()->winId()); }));
        Input().Close(id);
      }
      step = "the quit confirmation shows";
      if (!Eventually(windows, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box != nullptr && box->isVisible();
          })) {
        return;
      }
      // Two corners of the game's picture, away from the box over its middle.
      std::vector<QPoint> points;
      (void)windows.RunOnWindowThread([&] {
        QWidget* view = desktop.host.Widget(engine.MainWindow());
        points = {view->mapToGlobal(QPoint(6, 6)),
                  view->mapToGlobal(QPoint(view->width() - 7, view->height() - 7))};
        return intptr_t{0};
      });
      // The script presents again while the box is open: several of its presents go by.
      const uint64_t frames = desktop.presenter.FrameCount();
      step = "the game's picture behind the box";
      const bool shown = WaitUntil(
          [&] {
            return desktop.presenter.FrameCount() > frames + 3 && windows.RunOnWindowThread([&] {
              behind.clear();
              for (const QPoint& at : points) behind.push_back(QtDesktop::ScreenColour(at));
              return intptr_t{behind[0] == kGameColour && behind[1] == kGameColour};
            }) != 0;
          },
          kGenerous);
      // No: the game goes on.
      (void)windows.RunOnWindowThread([] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
          box->done(QMessageBox::No);
        return intptr_t{0};
      });
      if (shown) step = "done";
    });
    std::thread end([&] {
      player.join();
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    end.join();
  }
  EXPECT_EQ(step, "done") << game.name;
  ASSERT_EQ(behind.size(), 2u);
  EXPECT_EQ(behind[0], kGameColour) << std::hex << behind[0];
  EXPECT_EQ(behind[1], kGameColour) << std::hex << behind[1];
}

INSTANTIATE_TEST_SUITE_P(DesktopWindowTest, PictureBehindBoxTest, ::testing::ValuesIn(BoxGames()),
                         [](const ::testing::TestParamInfo<BoxGame>& info) {
                           return info.param.closedByPlayer ? "HooksOfALine" : "ALoopThatAsks";
                         });

}  // namespace
