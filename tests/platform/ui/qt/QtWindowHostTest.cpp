#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/CodePage.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"

namespace kvr::ui {
namespace {

WindowSystem* gSystem = nullptr;
std::vector<uint32_t> gSeen;

intptr_t Proc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  gSeen.push_back(message);
  if (message == WM_TIMER) {
    gSystem->KillTimer(window, static_cast<uint32_t>(wParam));
    gSystem->PostQuitMessage(3);
  }
  return gSystem->DefWindowProc(window, message, wParam, lParam);
}

// The offscreen host and its window system, the windows' procedure pointed at it.
struct OffscreenHost {
  OffscreenHost() {
    host.Attach(system);
    gSystem = &system;
  }
  ~OffscreenHost() { gSystem = nullptr; }

  int argc = 1;
  char name[5] = "test";
  char* argv[2] = {name, nullptr};
  QtWindowHost host{argc, argv, /*offscreen=*/true};
  WindowSystem system{host};
};

// Qt allows one application object per process, so the offscreen host is checked in one run:
// a window with a menu bar and a presented frame, a send from another thread served by Qt's
// loop, a timer, and the quit that ends the loop.
TEST(QtWindowHostTest, ServesTheWindowSystemFromQtsLoopOffscreen) {
  OffscreenHost qt;
  QtWindowHost& host = qt.host;
  WindowSystem& system = qt.system;

  WindowCreate create;
  create.className = "main";
  create.title = "\x83\x65\x83\x58\x83\x67";  // "テスト" in Shift-JIS
  create.width = 640;
  create.height = 480;
  create.proc = &Proc;
  const Hwnd window = system.CreateWindow(create);
  ASSERT_NE(window, 0u);
  const Hmenu bar = system.CreateMenu();
  const Hmenu file = system.CreateMenu();
  ASSERT_TRUE(system.AppendMenu(file, "Save", 100));
  ASSERT_TRUE(system.AppendMenu(bar, "File", 0));
  auto first = system.GetMenuItem(bar, 0);
  first->subMenu = file;
  ASSERT_TRUE(system.SetMenuItem(bar, 0, *first));
  ASSERT_TRUE(system.SetMenu(window, bar));
  ASSERT_TRUE(system.DrawMenuBar(window));
  ASSERT_TRUE(system.ShowWindow(window, true));

  FramePresenter presenter;
  host.SetPresenter(presenter, window);
  std::vector<uint32_t> pixels(640 * 480, 0xFF2040C0u);
  intptr_t sent = -1;
  std::thread script([&] {
    presenter.Present(pixels.data(), 640, 480, 640 * 4);
    sent = system.SendMessage(window, WM_USER, 0, 0);
    system.SetTimer(window, 5, 10);
  });
  EXPECT_EQ(host.RunLoop(system), 3);
  script.join();
  EXPECT_EQ(sent, 0);

  const auto shot = std::filesystem::temp_directory_path() / "kvr-qt-host-test.png";
  ASSERT_TRUE(host.SaveScreenshot(window, shot.string()));
  QImage image(QString::fromStdString(shot.string()));
  ASSERT_EQ(image.width(), 640);  // the menu bar takes nothing from the client area
  ASSERT_EQ(image.height(), 480);
  EXPECT_EQ(image.pixel(320, 240) & 0xFFFFFFu, 0x2040C0u);
  std::filesystem::remove(shot);

  EXPECT_TRUE(system.DestroyWindow(window));
  EXPECT_NE(std::find(gSeen.begin(), gSeen.end(), WM_DESTROY), gSeen.end());
}

// Whether the toolkit's image format plugins are loaded into this process.
bool ImageFormatPluginsLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/imageformats/") != std::string::npos) return true;
  }
  return false;
}

// A top-level window of the class "main" with the recording procedure.
Hwnd MakeMenuWindow(WindowSystem& system, int32_t width, int32_t height) {
  WindowCreate create;
  create.className = "main";
  create.title = "menus";
  create.width = width;
  create.height = height;
  create.proc = &Proc;
  return system.CreateWindow(create);
}

// Turns Qt's loop until a top-level window has a visible child of the type (named `name` when one
// is given); null when none came.
template <typename Widget>
Widget* ShownChild(const char* name = nullptr) {
  Widget* shown = nullptr;
  for (int round = 0; round < 1000 && (shown == nullptr || !shown->isVisible()); ++round) {
    QApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = name != nullptr ? top->findChild<Widget*>(name) : top->findChild<Widget*>())
        shown = found;
    }
  }
  return shown != nullptr && shown->isVisible() ? shown : nullptr;
}

// A window's menu bar makes its button for menus that do not fit, with the style's icon: the
// icon is read (and the image format plugins with it) only when the button is first drawn, and
// it is then the style's own.
TEST(QtWindowHostTest, TheMenuBarReadsItsOverflowIconOnlyWhenItShows) {
  // An earlier test run in the same process may have read a picture already.
  const bool readBefore = ImageFormatPluginsLoaded();
  OffscreenHost qt;
  WindowSystem& system = qt.system;
  const Hwnd window = MakeMenuWindow(system, 90, 60);
  ASSERT_NE(window, 0u);
  if (!readBefore) {
    EXPECT_FALSE(ImageFormatPluginsLoaded());
  }

  const Hmenu bar = system.CreateMenu();
  for (const char* title : {"File", "Edit", "View", "Options", "Window", "Help"}) {
    ASSERT_TRUE(system.AppendMenu(bar, title, 0));
  }
  ASSERT_TRUE(system.SetMenu(window, bar));
  ASSERT_TRUE(system.DrawMenuBar(window));
  ASSERT_TRUE(system.ShowWindow(window, true));
  QToolButton* overflow = ShownChild<QToolButton>("qt_menubar_ext_button");
  ASSERT_NE(overflow, nullptr);
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  ASSERT_NE(fusion, nullptr);
  const QImage expected =
      fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage();
  ASSERT_FALSE(expected.isNull());
  EXPECT_EQ(overflow->icon().pixmap(16, 16).toImage(), expected);
  EXPECT_TRUE(system.DestroyWindow(window));
}

// The game's menus are Japanese: the bar and its pop-ups show them in a face that writes Japanese
// itself, as the system's menus do, rather than in a Latin face filled in from others.
TEST(QtWindowHostTest, MenusShowTheirJapaneseTextsInAJapaneseFace) {
  OffscreenHost qt;
  WindowSystem& system = qt.system;
  const Hwnd window = MakeMenuWindow(system, 320, 200);
  ASSERT_NE(window, 0u);
  const Hmenu bar = system.CreateMenu();
  const Hmenu file = system.CreatePopupMenu();
  ASSERT_TRUE(system.AppendMenu(file, os::Utf8ToCp932Lossy("セーブ(&S)"), 100));
  MenuItemInfo fileItem;
  fileItem.text = os::Utf8ToCp932Lossy("ファイル(&F)");
  fileItem.subMenu = file;
  ASSERT_TRUE(system.InsertMenuItem(bar, 0, fileItem));
  ASSERT_TRUE(system.AppendMenu(bar, os::Utf8ToCp932Lossy("終了(&E)"), 101));
  ASSERT_TRUE(system.SetMenu(window, bar));
  ASSERT_TRUE(system.ShowWindow(window, true));
  QMenuBar* shown = ShownChild<QMenuBar>();
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->actions().isEmpty());
  QMenu* popup = shown->actions().first()->menu();
  ASSERT_NE(popup, nullptr);
  popup->ensurePolished();  // as it is when the player opens it
  for (const QWidget* menu :
       {static_cast<const QWidget*>(shown), static_cast<const QWidget*>(popup)}) {
    const QString family = QFontInfo(menu->font()).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
        << menu->metaObject()->className() << " shows " << family.toStdString();
  }
  EXPECT_TRUE(system.DestroyWindow(window));
}

}  // namespace
}  // namespace kvr::ui
