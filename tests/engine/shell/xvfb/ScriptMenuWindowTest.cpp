// A game whose script adds a menu bar and a pop-up menu and loads its own pointer, run in a real
// window on the X display (Xvfb in CI): clicks on the menu bar's item and on the pop-up's item run
// the functions tied to them, and the window shows the pointer from the game's cursor file. A
// pop-up item with no function is chosen too: the script reads the choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "engine/text/SkipMap.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tools/CursorFileWriter.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;
using xvfbgame::Eventually;
using xvfbgame::GlobalInt;

namespace {

// A 32 by 32 pointer: its top-left quarter red, pointing from (3, 4).
kvr::tools::CursorPictureSpec RedPointer() {
  kvr::tools::CursorPictureSpec p;
  p.width = 32;
  p.height = 32;
  p.hotX = 3;
  p.hotY = 4;
  p.argb.assign(32 * 32, 0);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) p.argb[y * 32 + x] = 0xFFFF0000u;
  }
  return p;
}

void WriteGame(const fs::path& root) {
  xvfbgame::WriteStartupFiles(root, "Menu test");
  ASSERT_TRUE(kvr::tools::HostFiles::Write((root / "pointer.cur").string(),
                                           kvr::tools::WriteCursorFile({RedPointer()})));
  const std::string globals = "global int menuRuns, popupRuns, ready\n";
  AssembleFile(root / "global.dat", ".globaldata\n" + globals);
  // The game has no menu of the engine's: its first item makes menu 3 the bar.
  AssembleFile(
      root / "start.spt",
      globals +
          "int shown\nsprite screen\n"
          "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
          "Sprite.SetColor(screen, -1, 255, 30, 40, 80)\n"
          "Cursor.LoadCursor(0, \"pointer.cur\")\n"
          "Menu.MenuAddItem(3, \"ゲーム\")\nMenu.MenuAddItem(4, \"実行\")\n"
          "Menu.MenuSetSubmenu(3, 0, 4)\nMenu.MenuSetFunction(4, 0, \"menufn.spt\")\n"
          "Popup.PopupAddItem(0, \"ポップアップ\")\n"
          "Popup.PopupSetFunction(0, 0, \"popupfn.spt\")\n"
          "ready = 1\n"
          "while (true) {\n"
          "  Sprite.Draw(screen, false, false, false, 0)\n  Sprite.PresentFrame(true)\n"
          "  if (menuRuns == 1 && shown == 0) {\n    Popup.PopupShow()\n    shown = 1\n  }\n"
          "  Sleep(10)\n}\n");
  AssembleFile(root / "menufn.spt", globals + "menuRuns += 1\nreturn\n");
  AssembleFile(root / "popupfn.spt", globals + "popupRuns += 1\nreturn\n");
}

// Clicks the item of a menu that shows the text.
bool ClickItem(QWidget* menu, const QList<QAction*>& actions, const QString& text,
               const std::function<QRect(QAction*)>& geometry) {
  for (QAction* action : actions) {
    if (action->text() != text) continue;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, geometry(action).center());
    return true;
  }
  return false;
}

// Runs the game of the folder while `play` acts on the player's thread; the game ends once `play`
// returns.
void Play(const fs::path& root, QtDesktop& desktop, const std::function<void()>& play) {
  Engine::Settings settings;
  settings.gameFolder = root.string();
  settings.lockFolder = root.string();
  settings.presenter = &desktop.presenter;
  settings.timeLimitMs = 60000;
  Engine engine(desktop.windows, settings);
  std::thread player([&] {
    play();
    Runtime().runningFlag = false;
  });
  EXPECT_EQ(engine.Run(), 0);
  player.join();
}

fs::path GameFolder() {
  const fs::path root =
      fs::temp_directory_path() / ("kvr-menu-game-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  return root;
}

TEST(ScriptMenuWindowTest, MenuAndPopupItemsRunTheirFunctionsAndThePointerIsTheGames) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const fs::path root = GameFolder();
  WriteGame(root);
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;

  bool menuClicked = false, popupClicked = false, pointerShown = false;
  {
    Play(root, desktop, [&] {
      const auto ready = [] { return GlobalInt(2) == 1; };
      if (!Eventually(windows, ready)) return;
      // The bar's item opens its drop-down; its item is clicked there.
      menuClicked =
          Eventually(windows,
                     [] {
                       QMainWindow* window = QtDesktop::GameWindow();
                       if (window == nullptr || window->menuBar()->actions().isEmpty())
                         return false;
                       QMenuBar* bar = window->menuBar();
                       return ClickItem(bar, bar->actions(), QString::fromUtf8("ゲーム"),
                                        [bar](QAction* a) { return bar->actionGeometry(a); });
                     }) &&
          Eventually(windows, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr &&
                   ClickItem(menu, menu->actions(), QString::fromUtf8("実行"),
                             [menu](QAction* a) { return menu->actionGeometry(a); });
          });
      // The menu function runs; the script then shows its pop-up at the cursor.
      popupClicked = Eventually(windows, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return GlobalInt(0) == 1 && menu != nullptr &&
               ClickItem(menu, menu->actions(), QString::fromUtf8("ポップアップ"),
                         [menu](QAction* a) { return menu->actionGeometry(a); });
      });
      Eventually(windows, [] { return GlobalInt(1) == 1; });
      // The game's pointer over the client area: red at the top left, pointing from (3, 4).
      pointerShown = Eventually(windows, [] {
        QMainWindow* window = QtDesktop::GameWindow();
        if (window == nullptr) return false;
        const QCursor cursor = window->centralWidget()->cursor();
        const QImage image = cursor.pixmap().toImage();
        return cursor.shape() == Qt::BitmapCursor && image.width() == 32 &&
               cursor.hotSpot() == QPoint(3, 4) && (image.pixel(2, 2) & 0xFFFFFF) == 0xFF0000 &&
               qAlpha(image.pixel(20, 20)) == 0;
      });
    });
  }
  EXPECT_TRUE(menuClicked);
  EXPECT_TRUE(popupClicked);
  EXPECT_TRUE(pointerShown);
  fs::remove_all(root);
}

// A pop-up whose items have no function: the script shows it when asked and reads the choice
// with PopupGetCommand once a frame. The player chooses the second item; the script reads its
// position in the pop-up.
TEST(ScriptMenuWindowTest, APopupItemWithoutAFunctionIsReadByTheScript) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const fs::path root = GameFolder();
  xvfbgame::WriteStartupFiles(root, "Popup choice");
  const std::string globals = "global int show, chosen, ready\n";
  enum { kShow, kChosen, kReady };
  AssembleFile(root / "global.dat", ".globaldata\n" + globals);
  AssembleFile(root / "start.spt",
               globals +
                   "int c\nsprite screen\n"
                   "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                   "Sprite.SetColor(screen, -1, 255, 30, 40, 80)\n"
                   "Popup.PopupAddItem(0, \"いち\")\nPopup.PopupAddItem(0, \"に\")\n"
                   "chosen = -1\n"
                   "ready = 1\n"
                   "while (true) {\n"
                   "  Sprite.Draw(screen, false, false, false, 0)\n  Sprite.PresentFrame(true)\n"
                   "  if (show == 1) {\n    Popup.PopupShow()\n    show = 2\n  }\n"
                   "  c = int(Popup.PopupGetCommand())\n"
                   "  if (c != -1) { chosen = c }\n"
                   "  Sleep(10)\n}\n");
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  std::string failed;
  int32_t chosen = -1;
  Play(root, desktop, [&] {
    if (!Eventually(windows, [] { return GlobalInt(kReady) == 1 && QtDesktop::GameWindow(); })) {
      failed = "the game did not start";
      return;
    }
    if (!xvfbgame::GameWrite(kShow, 1)) {
      failed = "the game did not take the order to show its pop-up";
      return;
    }
    if (!Eventually(windows, [] {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          return menu != nullptr &&
                 ClickItem(menu, menu->actions(), QString::fromUtf8("に"),
                           [menu](QAction* a) { return menu->actionGeometry(a); });
        })) {
      failed = "the pop-up's item was not clicked";
      return;
    }
    if (!Eventually(windows, [] { return GlobalInt(kChosen) != -1; })) failed = "no choice read";
    chosen = GlobalInt(kChosen);
  });
  EXPECT_EQ(failed, "");
  EXPECT_EQ(chosen, 1) << "pop-up 0, second item";
  fs::remove_all(root);
}

}  // namespace
