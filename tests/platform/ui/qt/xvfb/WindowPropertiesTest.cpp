// Window properties that the display carries out, on a real X display (Xvfb in CI): files
// dropped on the game's top-level window, the pointer hidden and shown again, and the
// notification-area icon, which a desktop without a notification area (bare Xvfb) refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/WindowSystem.h"
#include "pmx47/window/WindowControl.h"
#include "tests/support/QtTestHost.h"
#include "tests/support/WaitUntil.h"

namespace ui = kvr::ui;

namespace {

std::vector<std::vector<std::string>> gDrops;  // the paths of each WM_DROPFILES the game got

intptr_t GameProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  ui::WindowSystem& system = *ui::WindowSystem::Current();
  if (message != ui::WM_DROPFILES) return system.DefWindowProc(window, message, wParam, lParam);
  const auto drop = static_cast<ui::Hdrop>(wParam);
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < system.DragQueryFileCount(drop); ++i) {
    paths.push_back(system.DragQueryFile(drop, i));
  }
  system.DragFinish(drop);
  gDrops.push_back(paths);
  return 0;
}

class WindowPropertiesTest : public XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped()) return;
    system_->RegisterClass("game", &GameProc);
    gDrops.clear();
    ASSERT_TRUE(
        game_.Create(0, Rect(0, 0, 320, 240), ui::WS_CAPTION | ui::WS_VISIBLE, 0, "game", "game"));
    QApplication::processEvents();
  }
  void TearDown() override {
    if (system_ != nullptr) system_->DestroyWindow(game_.GetHwnd());
    XDisplayTest::TearDown();
  }

  // The top-level window that shows the game's client area.
  QWidget* TopLevel() { return Host().Widget(game_.GetHwnd())->window(); }

  // Drags the files over the middle of the top-level window and drops them there, as the
  // desktop's file manager does; true when the window took the drop.
  bool Drop(const std::vector<QString>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls.push_back(QUrl::fromLocalFile(f));
    data.setUrls(urls);
    QWidget* top = TopLevel();
    const QPointF at(top->width() / 2.0, top->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &drop);
    return drop.isAccepted();
  }

  WindowControl game_;
};

TEST_F(WindowPropertiesTest, FilesDroppedOnTheWindowReachTheGameAsShiftJisPaths) {
  EXPECT_FALSE(TopLevel()->acceptDrops());
  EXPECT_FALSE(Drop({"/tmp/a.txt"}));  // not taken yet
  game_.drop.Set(true);
  EXPECT_TRUE(TopLevel()->acceptDrops());
  // A name with no Shift-JIS form (an emoji) is left out: the game could not open it.
  ASSERT_TRUE(Drop({QString::fromUtf8("/tmp/セーブ.dat"), "/tmp/a.txt",
                    QString::fromUtf8("/tmp/\xF0\x9F\x98\x80.txt")}));
  ASSERT_TRUE(WaitUntil([] {
    QApplication::processEvents();
    return !gDrops.empty();
  }));
  ASSERT_EQ(gDrops.size(), 1u);
  EXPECT_EQ(gDrops[0], (std::vector<std::string>{"/tmp/\x83Z\x81[\x83u.dat", "/tmp/a.txt"}));
  EXPECT_FALSE(Drop({QString::fromUtf8("/tmp/\xF0\x9F\x98\x80.txt")}));  // nothing to give

  game_.drop.Set(false);
  EXPECT_FALSE(TopLevel()->acceptDrops());
}

TEST_F(WindowPropertiesTest, HidingThePointerBlanksItOverTheApplication) {
  ASSERT_TRUE(WinMouse::IsCursorShown());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  WinMouse::ShowCursor(false);
  EXPECT_FALSE(WinMouse::IsCursorShown());
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  WinMouse::ShowCursor(true);
  EXPECT_TRUE(WinMouse::IsCursorShown());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WindowPropertiesTest, TheTrayIconIsRefusedWhereTheDesktopHasNoNotificationArea) {
  const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  EXPECT_EQ(game_.taskIcon.Add("game", 0, ui::WM_USER + 1, 1), tray);
  EXPECT_EQ(game_.taskIcon.Remove(), tray);
}

}  // namespace
