// Where the game reads and puts the pointer, on a real X display (Xvfb in CI, with and without a
// window manager), through its own statements (Input.GetMousePos, Input.SetMousePos) with the
// pointer moved by the X server's test extension:
// - full screen asked by the first statement, before any frame is presented: the picture's
//   fitting holds from the start (the pointer is read and put in the picture's pixels, not the
//   screen's);
// - with a dialog of the game open over its window (the settings sheet, the save slots): the
//   reading follows the pointer wherever it goes, over the game's picture and over the dialog;
// - at the top edge in full screen, where the menu bar comes over the picture: the picture stays
//   where it was, and every point put or read there is the picture's point under the pointer.
// The picture is 640 by 480 and each of its pixels has a colour of its own, so that the screen
// tells which picture point it shows where. The games that need another screen size run in a
// child process with an X server of that size.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/input/InputState.h"
#include "platform/ui/Dialogs.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbPlayer.h"
#include "tests/engine/shell/xvfb/XvfbScreen.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"

namespace fs = std::filesystem;
namespace ui = kvr::ui;
using xvfbgame::GameRead;
using xvfbgame::GameWrite;
using xvfbscreen::Fitting;
using xvfbscreen::Input;
using xvfbscreen::Text;
using xvfbscreen::Windows;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// A game's start until its first frames: the first of the process also makes the graphics device
// and reads the fonts, some three seconds, and on a heavily loaded machine many times that.
constexpr auto kStart = std::chrono::seconds(60);
constexpr int kPictureWidth = Fitting::kPictureWidth;
constexpr int kPictureHeight = Fitting::kPictureHeight;

// The game's global Ints, in order.
enum Global { kStep, kFullScreen, kX, kY, kSetX, kSetY, kPolls };
constexpr const char* kGlobals = "global int step, full, x, y, setX, setY, polls\n";

// The steps the player orders; the game clears `step` once it has taken one.
enum Step { kEnterFullScreen = 1, kPutPointer = 2 };

// The colour of the picture's pixel (x, y): every pixel its own, so that the colour a screen
// point shows tells the picture's point drawn there.
uint32_t PixelColour(int x, int y) {
  const auto low = static_cast<uint32_t>((x & 3) << 2 | (y & 3));
  return static_cast<uint32_t>(x >> 2) << 16 | static_cast<uint32_t>(y >> 2) << 8 | low << 4;
}
QPoint PointOfColour(uint32_t rgb) {
  const int low = static_cast<int>((rgb & 0xFF) >> 4);
  return {static_cast<int>((rgb >> 16) & 0xFF) * 4 + (low >> 2),
          static_cast<int>((rgb >> 8) & 0xFF) * 4 + (low & 3)};
}

std::string Text(QPoint p) {
  return std::to_string(p.x()) + ", " + std::to_string(p.y());
}

// How a game of these tests starts and what it shows.
struct GameSpec {
  bool fullScreenFirst = false;  // System.SetFullScreen(true) is its first statement
  bool presents = true;          // it draws its picture and presents it at every turn
};

class GamePointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(Input().Available()) << "the X server has no test extension";
    screen_ = Windows().Screen();
  }

  // Runs the game until the player (on a thread of its own) is done; the player finds the game
  // running in its window, and what it says last is in step_.
  void Play(const GameSpec& spec, const std::function<void(Engine&, unsigned long id)>& player) {
    TempFolder root;
    StartupFile startup;
    // The menu bar's File menu with its save item, and the settings item with its screen and
    // volume pages.
    startup.settingsFlags.assign(18, false);
    for (size_t flag : {0, 1, 4, 5, 11, 12}) startup.settingsFlags[flag] = true;
    xvfbgame::WriteStartupFiles(root.Path(), "Game pointer", startup);
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(kPictureWidth) * kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) pixels.push_back(0xFF000000u | PixelColour(x, y));
    }
    ASSERT_TRUE(kvr::tools::HostFiles::Write(
        (fs::path(root.Path()) / "picture.bmp").string(),
        kvr::tools::WriteBmpPicture(kPictureWidth, kPictureHeight, pixels)));
    AssembleFile(fs::path(root.Path()) / "global.dat", std::string(".globaldata\n") + kGlobals);
    const std::string draw = spec.presents ? "  Sprite.Draw(picture, false, false, false, 0)\n"
                                             "  Sprite.PresentFrame(true)\n"
                                           : "";
    AssembleFile(fs::path(root.Path()) / "start.spt",
                 std::string(kGlobals) + "sprite picture\n" +
                     (spec.fullScreenFirst ? "System.SetFullScreen(true)\n" : "") +
                     (spec.presents ? "Sprite.Load(picture, \"picture.bmp\")\n" : "") +
                     "while (true) {\n"
                     "  if (step == 1) {\n    System.SetFullScreen(true)\n    step = 0\n  }\n"
                     "  if (step == 2) {\n    Input.SetMousePos(setX, setY)\n    step = 0\n  }\n"
                     "  full = 1\n  if (bool(System.IsFullScreen())) {\n    full = 2\n  }\n"
                     "  Input.GetMousePos(x, y)\n"
                     "  polls += 1\n" +
                     draw +
                     "  Sleep(5)\n"
                     "}\n");
    desktop_.emplace();
    ui::WindowSystem& windows = desktop_->windows;
    windows.SetBoxResponder(nullptr);
    windows.SetDialogResponder([this](ui::Hwnd dialog, int32_t) { lastDialog_ = dialog; });
    {
      Engine engine(windows, xvfbgame::GameSettings(root.Path(), desktop_->presenter));
      std::thread playing([&] {
        unsigned long id = 0;
        step_ = "the game runs in its window";
        if (!xvfbgame::Eventually(
                windows,
                [&] {
                  QMainWindow* game = QtDesktop::GameWindow();
                  if (game == nullptr) return false;
                  id = game->winId();
                  return true;
                },
                kStart) ||
            !WaitUntil([] { return GameRead(kPolls).value_or(0) > 0; }, kStart)) {
          return;
        }
        player(engine, id);
      });
      std::thread end([&] {
        playing.join();
        // A dialog still open is closed as Cancel would close it: the engine then ends as usual.
        (void)windows.RunOnWindowThread([&] {
          CloseDialogs();
          return intptr_t{0};
        });
        Engine::RequestEnd();
      });
      EXPECT_EQ(engine.Run(), 0);
      end.join();
    }
    windows.SetDialogResponder(nullptr);
    desktop_.reset();
  }

  // Window thread: ends the dialogs that are open, newest first.
  void CloseDialogs() {
    for (int guard = 0; guard < 8; ++guard) {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        modal->done(QMessageBox::Cancel);
        continue;
      }
      if (OpenDialog() != nullptr && desktop_->windows.IsWindow(lastDialog_))
        (void)ui::EndDialog(desktop_->windows, lastDialog_, ui::IDCANCEL);
      return;
    }
  }
  // Window thread: a dialog shown over the game (null: none).
  static QWidget* OpenDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->windowType() == Qt::Dialog) return widget;
    }
    return nullptr;
  }
  bool DialogShown() {
    return desktop_->windows.RunOnWindowThread([] { return intptr_t{OpenDialog() != nullptr}; }) !=
           0;
  }

  static bool Order(int step) {
    return GameWrite(kStep, step) &&
           WaitUntil([&] { return GameRead(kStep) == 0 && GameRead(kPolls).has_value(); },
                     kGenerous);
  }
  // The game has gone round its loop a few more times than now: what it read is new.
  static bool PollsGoOn() {
    const std::optional<int32_t> before = GameRead(kPolls);
    return before &&
           WaitUntil([&] { return GameRead(kPolls).value_or(0) >= *before + 3; }, kGenerous);
  }
  static QPoint Read() { return {GameRead(kX).value_or(-9999), GameRead(kY).value_or(-9999)}; }
  // Waits until the game reads the point; says what it read last when it never does.
  bool Reads(QPoint expected) {
    QPoint read;
    if (WaitUntil(
            [&] {
              read = Read();
              return read == expected;
            },
            kGenerous)) {
      return true;
    }
    step_ += ": the game read " + Text(read) + " for " + Text(expected);
    // Where the window layer has the window and the view, for the failure's message.
    (void)desktop_->windows.RunOnWindowThread([&] {
      const QMainWindow* game = QtDesktop::GameWindow();
      if (game == nullptr || game->centralWidget() == nullptr) return intptr_t{0};
      step_ += " (the window layer has the window at " + Text(game->pos()) + ", " +
               std::to_string(game->width()) + "x" + std::to_string(game->height()) +
               ", the view at " + Text(game->centralWidget()->pos()) + " in it)";
      return intptr_t{0};
    });
    return false;
  }
  QPoint Pointer() {
    QPoint at;
    Input().PointerAt(at.rx(), at.ry());
    return at;
  }

  bool FullScreen(unsigned long id) { return Order(kEnterFullScreen) && CoversScreen(id); }
  bool CoversScreen(unsigned long id) {
    return WaitUntil(
        [&] {
          shown_ = Windows().Outer(id);
          inner_ = Windows().Inner(id);
          return GameRead(kFullScreen) == 2 && shown_ == screen_;
        },
        kGenerous);
  }
  // Gives the game's window the keyboard: the game puts the pointer only while it is in front.
  bool InFront(Engine& engine, unsigned long id) {
    return WaitUntil(
        [&] {
          if (input::InputState::System().ForegroundWindow() == engine.MainWindow()) return true;
          Input().Focus(id);
          return false;
        },
        kGenerous);
  }
  // The game puts the pointer at a picture point: the X server has it where the fitting shows
  // the point, and the game reads the point back.
  bool Puts(QPoint at, const Fitting& fit) {
    step_ = "the game puts the pointer at " + Text(at);
    QPoint pointer;
    if (!GameWrite(kSetX, at.x()) || !GameWrite(kSetY, at.y()) || !Order(kPutPointer)) return false;
    if (!WaitUntil(
            [&] {
              pointer = Pointer();
              return pointer == fit.OnScreen(at);
            },
            kGenerous)) {
      step_ += ": the pointer is at " + Text(pointer) + " on the screen, not at " +
               Text(fit.OnScreen(at));
      return false;
    }
    return true;
  }

  // Window thread: the game's menu bar is on the screen and the client view lies under it.
  static bool MenuBarShown() {
    QMainWindow* game = QtDesktop::GameWindow();
    return game != nullptr && game->menuBar()->isVisible() && game->centralWidget() != nullptr &&
           game->centralWidget()->y() >= game->menuBar()->height();
  }
  static bool MenuBarHidden() {
    QMainWindow* game = QtDesktop::GameWindow();
    return game != nullptr && !game->menuBar()->isVisible() && game->centralWidget() != nullptr &&
           game->centralWidget()->y() == 0;
  }
  // The middle of the item of the game's menu bar, or of the pop-up menu open, whose text
  // begins so; nothing when none is shown.
  static std::optional<QPoint> MenuItemAt(XvfbPlayer& player, const char* text) {
    return player.OnWindowThread([&]() -> std::optional<QPoint> {
      std::vector<QWidget*> menus;
      if (QWidget* popup = QApplication::activePopupWidget()) menus.push_back(popup);
      if (QMainWindow* game = QtDesktop::GameWindow()) menus.push_back(game->menuBar());
      for (QWidget* menu : menus) {
        for (QAction* action : menu->actions()) {
          if (!action->text().startsWith(QString::fromUtf8(text))) continue;
          QRect place;
          if (auto* bar = qobject_cast<QMenuBar*>(menu)) place = bar->actionGeometry(action);
          if (auto* popup = qobject_cast<QMenu*>(menu)) place = popup->actionGeometry(action);
          if (place.isEmpty() || !menu->isVisible()) continue;
          return menu->mapToGlobal(place.center());
        }
      }
      return std::nullopt;
    });
  }
  bool OnWindowThread(bool (*test)()) { return xvfbgame::Eventually(desktop_->windows, test); }
  // The colour the screen shows at a point (0xRRGGBB).
  uint32_t ScreenColour(QPoint at) {
    return static_cast<uint32_t>(desktop_->windows.RunOnWindowThread(
        [&] { return static_cast<intptr_t>(QtDesktop::ScreenColour(at)); }));
  }
  // The picture shows each of the points where the fitting puts it (give or take the pixel that
  // a scale that is not whole shows twice).
  bool PictureWhereItWas(const Fitting& fit, const std::vector<QPoint>& points) {
    for (const QPoint& p : points) {
      QPoint drawn;
      if (!WaitUntil(
              [&] {
                drawn = PointOfColour(ScreenColour(fit.OnScreen(p)));
                return std::abs(drawn.x() - p.x()) <= 1 && std::abs(drawn.y() - p.y()) <= 1;
              },
              kGenerous)) {
        step_ +=
            ": the screen shows the picture's " + Text(drawn) + " where its " + Text(p) + " was";
        return false;
      }
    }
    return true;
  }

  // The test named again on a screen of this size.
  static void OnScreen(const std::string& test, int width, int height) {
    if (xvfbscreen::InChild()) GTEST_SKIP() << "the child plays the test";
    xvfbscreen::PlayOnScreen("GamePointerTest." + test, width, height);
  }

  void ExpectDone() {
    EXPECT_EQ(step_, "done") << "the step that did not come about on a screen of " << screen_.width
                             << "x" << screen_.height << "; the window last seen at "
                             << Text(shown_) << " (inside " << Text(inner_) << ")";
  }

  // The play of the first test: full screen from the first statement, no frame presented.
  void PlayBeforeTheFirstFrame() {
    const Fitting fit(screen_);
    Play({/*fullScreenFirst=*/true, /*presents=*/false}, [&](Engine& engine, unsigned long id) {
      step_ = "full screen from the start";
      if (!CoversScreen(id)) return;
      step_ = "the game's window in front";
      if (!InFront(engine, id)) return;
      // Points of the picture, and points on the bars where the screen has them.
      std::vector<QPoint> screenPoints = {fit.OnScreen({101, 53}), fit.OnScreen({320, 240}),
                                          fit.OnScreen({600, 400}), fit.OnScreen({639, 479})};
      // (Not within the top 10 pixels, where the menu bar comes.)
      if (fit.top / 2 > 10) {
        screenPoints.push_back({screen_.width / 2, fit.top / 2});
        screenPoints.push_back({screen_.width / 4, screen_.height - fit.top / 2});
      }
      if (fit.left > 0) {
        screenPoints.push_back({fit.left / 2, screen_.height / 2});
        screenPoints.push_back({screen_.width - fit.left / 2, screen_.height / 3});
      }
      for (const QPoint& at : screenPoints) {
        step_ = "the pointer moved to the screen's " + Text(at);
        Input().MoveTo(at.x(), at.y());
        if (!Reads(fit.InPicture(at))) return;
      }
      for (const QPoint& at : {QPoint(100, 50), QPoint(0, 0), QPoint(639, 479), QPoint(7, 301)}) {
        if (!Puts(at, fit) || !Reads(at)) return;
      }
      step_ = "no frame was presented";
      if (desktop_->presenter.FrameCount() != 0) return;
      step_ = "done";
    });
    ExpectDone();
  }

  // The play of the dialog test: a dialog opened by the player over the game, and the pointer
  // moved over the game's picture around it and over the dialog.
  void PlayWithADialogOpen(bool fullScreen, const std::function<void(XvfbPlayer&)>& open) {
    // Full screen shows the menu bar only while the pointer is at the top of the screen.
    const auto menuBar = [&] {
      if (!fullScreen) return true;
      Input().MoveTo(screen_.width / 2, 2);
      return OnWindowThread(MenuBarShown);
    };
    Play({}, [&](Engine& engine, unsigned long id) {
      const Fitting fit(screen_);
      if (fullScreen) {
        step_ = "full screen";
        if (!FullScreen(id)) return;
      }
      step_ = "the game's window in front";
      XvfbPlayer player(*desktop_);
      if (!player.Focus(engine.MainWindow())) return;
      step_ = "the dialog opens";
      if (!menuBar()) return;
      open(player);
      if (!WaitUntil([&] { return DialogShown(); }, kGenerous)) return;
      // Where the picture lies on the screen: fitted into it, or at the corner of the client
      // view (below the menu bar) inside the window.
      std::optional<QPoint> corner;
      if (!fullScreen) {
        const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
        const std::optional<QPoint> view = player.OnWindowThread([&]() -> std::optional<QPoint> {
          QWidget* widget = player.WidgetOf(engine.MainWindow());
          if (widget == nullptr) return std::nullopt;
          return widget->mapTo(widget->window(), QPoint(0, 0));
        });
        if (!inner || !view) return;
        corner = QPoint(inner->x + view->x(), inner->y + view->y());
      }
      const auto onScreen = [&](QPoint p) { return corner ? *corner + p : fit.OnScreen(p); };
      const auto inPicture = [&](QPoint s) { return corner ? s - *corner : fit.InPicture(s); };
      const std::optional<QPoint> dialog = player.OnWindowThread([&]() -> std::optional<QPoint> {
        QWidget* shown = OpenDialog();
        if (shown == nullptr) return std::nullopt;
        return shown->mapToGlobal(shown->rect().center());
      });
      if (!dialog) return;
      // The picture's corners (the dialog lies over its middle), points beside the dialog, the
      // dialog's middle, and a point above the picture (on the menu bar).
      const std::vector<QPoint> points = {
          onScreen({12, 14}),   onScreen({628, 16}), onScreen({8, 470}),
          onScreen({631, 466}), onScreen({20, 240}), *dialog,
          onScreen({320, 475}), onScreen({300, 8}),  onScreen({300, -5})};
      for (const QPoint& at : points) {
        step_ = "the pointer moved to the screen's " + Text(at) + " with the dialog open";
        Input().MoveTo(at.x(), at.y());
        if (!Reads(inPicture(at))) return;
      }
      step_ = "the dialog is still open";
      if (!DialogShown()) return;
      step_ = "done";
    });
    ExpectDone();
  }

  // The play of the top-edge test: full screen, the pointer put and moved at the top of the
  // screen, where the menu bar comes over the picture.
  void PlayTheTopEdge() {
    const Fitting fit(screen_);
    Play({}, [&](Engine& engine, unsigned long id) {
      step_ = "full screen";
      if (!FullScreen(id)) return;
      step_ = "the game's window in front";
      if (!InFront(engine, id)) return;
      step_ = "the menu bar hidden at first";
      if (!OnWindowThread(MenuBarHidden)) return;
      const std::vector<QPoint> below = {{20, 100}, {620, 450}, {320, 240}, {600, 60}};
      step_ = "the picture where the fitting puts it";
      if (!PictureWhereItWas(fit, below)) return;
      // The menu bar comes when the pointer is within the top 10 rows of the screen and goes
      // when it is more than 10 rows below the bar; between the two (on the bar) it stays as it
      // was.
      bool menuShown = false;
      int menuHeight = 0;
      const auto menuFollows = [&](int y) {
        if (y < 10) {
          menuShown = true;
        } else if (y > (menuShown ? menuHeight : 0) + 10) {
          menuShown = false;
        }
        if (!OnWindowThread(menuShown ? MenuBarShown : MenuBarHidden)) {
          step_ += menuShown ? ": the menu bar never shows" : ": the menu bar never hides";
          return false;
        }
        if (menuShown && menuHeight == 0) {
          menuHeight = static_cast<int>(desktop_->windows.RunOnWindowThread(
              [] { return static_cast<intptr_t>(QtDesktop::GameWindow()->centralWidget()->y()); }));
        }
        // The picture stays where it was, whatever lies over it.
        return PollsGoOn() && (!menuShown || PictureWhereItWas(fit, below));
      };
      // Points put by the game along the picture's top: on a screen without bars above the
      // picture, the pointer there brings the menu bar.
      for (const QPoint& at : {QPoint(0, 0), QPoint(320, 0), QPoint(639, 0), QPoint(5, 3),
                               QPoint(100, 7), QPoint(200, 12), QPoint(50, 30), QPoint(1, 2)}) {
        if (!Puts(at, fit) || !menuFollows(fit.OnScreen(at).y())) return;
        step_ = "the game reads back " + Text(at);
        if (!Reads(at)) return;
      }
      // The pointer moved by the player along the screen's top edge, and away from it.
      for (const QPoint& at : {QPoint(fit.left, 0), QPoint(screen_.width / 2, 3),
                               QPoint(screen_.width - 1, 9), QPoint(fit.left + 40, 14),
                               QPoint(screen_.width / 3, fit.top + 60), QPoint(fit.left + 3, 2)}) {
        step_ = "the pointer moved to the screen's " + Text(at);
        Input().MoveTo(at.x(), at.y());
        if (!menuFollows(at.y()) || !Reads(fit.InPicture(at))) return;
      }
      step_ = "done";
    });
    ExpectDone();
  }

  std::string step_ = "start";
  XWindows::Geometry screen_;
  std::optional<XWindows::Geometry> shown_, inner_;
  std::optional<QtDesktop> desktop_;
  std::atomic<ui::Hwnd> lastDialog_{0};
};

// On the display the tests run on (1280 by 1024 under xvfb-run: bars above and below).
TEST_F(GamePointerTest, FullScreenBeforeTheFirstFrame) {
  PlayBeforeTheFirstFrame();
}
TEST_F(GamePointerTest, FullScreenBeforeTheFirstFrameOn800x600) {
  OnScreen("FullScreenBeforeTheFirstFrame", 800, 600);
}

TEST_F(GamePointerTest, TheSettingsSheetOpenOverTheWindow) {
  PlayWithADialogOpen(/*fullScreen=*/false, [](XvfbPlayer& player) {
    // The menu bar's settings item.
    player.Tap('s', XInput::kAlt);
  });
}
TEST_F(GamePointerTest, TheSaveSlotsOpenInFullScreen) {
  PlayWithADialogOpen(/*fullScreen=*/true, [](XvfbPlayer& player) {
    // The File menu's save item, clicked.
    if (!player.ClickAt(MenuItemAt(player, "ファイル"))) return;
    (void)WaitUntil([&] { return player.ClickAt(MenuItemAt(player, "セーブ")); }, kGenerous);
  });
}

TEST_F(GamePointerTest, TheTopEdgeInFullScreen) {
  PlayTheTopEdge();
}
TEST_F(GamePointerTest, TheTopEdgeInFullScreenOn800x600) {
  OnScreen("TheTopEdgeInFullScreen", 800, 600);
}
TEST_F(GamePointerTest, TheTopEdgeInFullScreenOn1920x1080) {
  OnScreen("TheTopEdgeInFullScreen", 1920, 1080);
}

}  // namespace
