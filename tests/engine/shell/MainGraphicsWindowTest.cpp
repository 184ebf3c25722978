/*
 * Drives a real window control and a frame presenter through the graphics window interface,
 * against a window system with a null host. Each call is checked where it should take effect:
 * sizes, style and menu on the window, full screen and border colour on the presenter.
 */
#include <gtest/gtest.h>

#include "engine/shell/MainGraphicsWindow.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/WindowControl.h"

namespace ui = kvr::ui;

namespace {

intptr_t Proc(HWND, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

TEST(MainGraphicsWindowTest, TheDevicesDriveTheWindowAndThePresenter) {
  ui::NullWindowHost host;
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  windows.RegisterClass("main", &Proc);
  {
    // The inner scope destroys the window while its window system is still the current one; that
    // is cleared only afterwards.
    WindowControl window;
    ASSERT_TRUE(window.Create(0, Rect(0, 0, 640, 480), ui::WS_CAPTION, 0, "main", "t"));
    const HMENU bar = windows.CreateMenu();
    ui::FramePresenter presenter;
    MainGraphicsWindow graphics(window, presenter);

    graphics.SetClientSize(800, 600);
    EXPECT_EQ(graphics.GetClientWidth(), 800);
    EXPECT_EQ(graphics.GetClientHeight(), 600);
    graphics.MoveTo(12, 34);
    EXPECT_EQ(graphics.GetWindowRect().left, 12);
    graphics.SetStyle(ui::WS_POPUP, 0);
    EXPECT_EQ(graphics.GetStyle(), ui::WS_POPUP);
    graphics.SetMenu(bar);
    EXPECT_EQ(windows.GetMenu(window.GetHwnd()), bar);
    EXPECT_EQ(graphics.GetMenu(), bar);
    graphics.SetMenu(0);
    EXPECT_EQ(windows.GetMenu(window.GetHwnd()), 0u);
    graphics.SetFullScreen(true);
    EXPECT_TRUE(presenter.FullScreen());
    graphics.FillClientRect(Rect(0, 0, 10, 10), 0x123456);
    EXPECT_EQ(presenter.BorderColor(), 0x123456u);
    EXPECT_EQ(graphics.GetMonitorRect(), Rect(0, 0, 1024, 768));
    graphics.SetMouseMapping(80, 60, 2.0f, 2.0f);
    // The mapping subtracts the offset and then divides by the scale: (280 - 80) / 2 = 100 and
    // (260 - 60) / 2 = 100.
    windows.ReportCursor(window.GetHwnd(), 280, 260);
    EXPECT_EQ(window.mouse.GetPos(), Point(100, 100));
  }
  ui::WindowSystem::SetCurrent(nullptr);
}

}  // namespace
