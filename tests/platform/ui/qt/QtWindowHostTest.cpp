#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <thread>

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

// Qt allows one application object per process, so the offscreen host is checked in one run:
// a window with a menu bar and a presented frame, a send from another thread served by Qt's
// loop, a timer, and the quit that ends the loop.
TEST(QtWindowHostTest, ServesTheWindowSystemFromQtsLoopOffscreen) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QtWindowHost host(argc, argv, /*offscreen=*/true);
  WindowSystem system(host);
  host.Attach(system);
  gSystem = &system;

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
  gSystem = nullptr;
}

}  // namespace
}  // namespace kvr::ui
