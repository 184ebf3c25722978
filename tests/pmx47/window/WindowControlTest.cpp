#include <gtest/gtest.h>

#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/Application.h"
#include "pmx47/window/MenuItems.h"
#include "pmx47/window/WindowControl.h"

namespace ui = kvr::ui;

namespace {

std::vector<ui::Msg> gCommands;

intptr_t MainProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_COMMAND) gCommands.push_back({window, message, wParam, lParam});
  if (message == ui::WM_USER) return 1;
  return 0;
}

intptr_t Subclass1(HWND, uint32_t message, uintptr_t, intptr_t) {
  return message == ui::WM_USER ? 2 : 0;
}
intptr_t Subclass2(HWND, uint32_t message, uintptr_t, intptr_t) {
  return message == ui::WM_USER ? 3 : 0;
}

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() : system_(host_) {
    ui::WindowSystem::SetCurrent(&system_);
    system_.RegisterClass("main", &MainProc);
    gCommands.clear();
  }
  ~WindowFixture() override { ui::WindowSystem::SetCurrent(nullptr); }

  ui::NullWindowHost host_;
  ui::WindowSystem system_;
};

TEST_F(WindowFixture, PropertiesWithoutAWindowAreHarmless) {
  WindowControl control;
  EXPECT_EQ(control.style.Get(), 0u);
  EXPECT_FALSE(control.visible.Get());
  EXPECT_EQ(control.rect.Get(), Rect());
  EXPECT_EQ(control.caption.Get(), "");
  EXPECT_EQ(control.MessageBox("text", "caption", ui::MB_OK), -1);
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 0);
  EXPECT_FALSE(control.timer.Set(500));
  EXPECT_EQ(control.mouse.X.Get(), 0);
}

TEST_F(WindowFixture, CreateAttachAndTheRectangleCodes) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 640, 480), ui::WS_CAPTION, 0, "main", "t"));
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 1);
  EXPECT_TRUE(control.caption.Format("%s-%d", "game", 3));
  EXPECT_EQ(control.caption.Get(), "game-3");
  EXPECT_TRUE(control.client.SetSize(800, 600));
  EXPECT_EQ(control.client.width.Get(), 800);
  EXPECT_FALSE(control.rect.right.Set(5));  // right and bottom cannot be set
  EXPECT_EQ(control.rect.left.Get(), control.rect.x.Get());
  EXPECT_TRUE(control.style.Add(ui::WS_BORDER));
  const uint32_t withBorder = control.style.Get();
  EXPECT_TRUE(control.style.Toggle(ui::WS_BORDER));
  EXPECT_EQ(control.style.Get(), withBorder & ~ui::WS_BORDER);
  EXPECT_TRUE(control.style.Mask(0));
  EXPECT_EQ(control.style.Get(), 0u);

  WindowControl other;
  EXPECT_TRUE(other.Attach(control.GetHwnd()));
  EXPECT_EQ(other.caption.Get(), "game-3");
  other.Attach(0);
  EXPECT_EQ(other.caption.Get(), "");
}

TEST_F(WindowFixture, CentreAndScaledMouse) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 640, 480), 0, 0, "main", "t"));
  control.rect.Center(0);  // the null host's desktop is 1024 by 768
  EXPECT_EQ(control.rect.Get(), Rect(192, 144, 832, 624));

  control.mouse.SetOrigin(80, 60);
  control.mouse.SetScale(1.5f, 1.5f);
  system_.ReportCursor(control.GetHwnd(), 230, 210);
  EXPECT_EQ(control.mouse.GetPos(), Point(100, 100));
  EXPECT_TRUE(control.mouse.SetPos(100, 100));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(system_.GetCursorPos(control.GetHwnd(), x, y));
  EXPECT_EQ(x, 230);
  EXPECT_EQ(y, 210);
  control.mouse.SetScale(0.0f, 0.0f);  // never divides by zero
  EXPECT_EQ(control.mouse.GetPos(), Point(150, 150));
}

TEST_F(WindowFixture, SubclassingTwiceStillReachesTheWindowsOwnProcedure) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 10, 10), 0, 0, "main", "t"));
  EXPECT_TRUE(control.subClass.Set(&Subclass1));
  EXPECT_TRUE(control.subClass.Set(&Subclass2));
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 3);
  EXPECT_EQ(control.subClass.CallOriginal(control.GetHwnd(), ui::WM_USER, 0, 0), 1);
  EXPECT_TRUE(control.subClass.IsTarget(control.GetHwnd()));
  control.subClass.Remove();
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 1);
  EXPECT_FALSE(control.subClass.Install(nullptr));
}

TEST_F(WindowFixture, MenuItemsBoundByPosition) {
  MenuItems menu;
  MenuItem none = menu.GetItem(0);
  EXPECT_EQ(none.Menu(), nullptr);
  EXPECT_EQ(none.id.Get(), -1);
  EXPECT_EQ(none.text.Get(), "");
  EXPECT_FALSE(none.checked.Set(true));

  ASSERT_TRUE(menu.Add("Save", 7));
  ASSERT_TRUE(menu.Add("Load", 7));
  ASSERT_TRUE(menu.Add("Quit", 9));
  EXPECT_EQ(menu.FindByText("Save").Position(), 0);
  EXPECT_EQ(menu.FindByText("save").Menu(), nullptr);  // case matters
  EXPECT_EQ(menu.FindById(7).Position(), 0);
  MenuItem quit = menu.FindByText("Quit");
  EXPECT_TRUE(quit.rightOrder.Set(false));  // always right-justifies
  EXPECT_TRUE(quit.rightOrder.Get());
  EXPECT_TRUE(quit.enabled.Set(false));
  EXPECT_FALSE(quit.enabled.Get());
  EXPECT_TRUE(quit.enabled.Set(true));
  EXPECT_TRUE(quit.enabled.Get());
  EXPECT_TRUE(quit.tag.Set(0x1234));
  EXPECT_EQ(quit.tag.Get(), 0x1234u);
  MenuItem copy = quit;
  EXPECT_EQ(copy.text.Get(), "Quit");
  EXPECT_TRUE(copy.text.Set("Exit"));
  EXPECT_EQ(quit.text.Get(), "Exit");
  EXPECT_TRUE(menu.GetItem(1).Insert("-", 0));
  EXPECT_EQ(menu.count.Get(), 4);
  menu.DeleteAll();
  EXPECT_EQ(menu.count.Get(), 0);
}

TEST_F(WindowFixture, TheFirstAcceleratorThatHandlesAKeyEndsTheSearch) {
  WindowControl main;
  ASSERT_TRUE(main.Create(0, Rect(0, 0, 10, 10), 0, 0, "main", "t"));
  Application app;
  app.acceleratorWindows[0] = main.GetHwnd();
  app.accelerators[0] = {{'2', ui::kModAlt, 10029}};
  app.acceleratorWindows[1] = main.GetHwnd();
  app.accelerators[1] = {{'2', ui::kModAlt, 555}};
  EXPECT_TRUE(app.PreTranslate({main.GetHwnd(), ui::WM_SYSKEYDOWN, '2', ui::kModAlt}));
  ASSERT_EQ(gCommands.size(), 1u);
  EXPECT_EQ(gCommands[0].wParam, 10029u);
  EXPECT_FALSE(app.PreTranslate({main.GetHwnd(), ui::WM_KEYDOWN, '2', 0}));  // Alt not held
  EXPECT_EQ(app.DialogBox(126, nullptr), -1);
  EXPECT_FALSE(app.BlockSystemKeys(true));  // not blocked: nothing to release
  EXPECT_TRUE(app.BlockSystemKeys(false));
  EXPECT_FALSE(app.BlockSystemKeys(false));
}

TEST_F(WindowFixture, MessagesForAModelessDialogGoToItOnly) {
  WindowControl main, dialog;
  ASSERT_TRUE(main.Create(0, Rect(0, 0, 10, 10), 0, 0, "main", "t"));
  ASSERT_TRUE(dialog.Create(main.GetHwnd(), Rect(0, 0, 5, 5), 0, 0, "", "dlg"));
  Application app;
  app.dialogs[0] = dialog.GetHwnd();
  EXPECT_TRUE(app.PreTranslate({dialog.GetHwnd(), ui::WM_KEYDOWN, 13, 0}));
  EXPECT_FALSE(app.PreTranslate({main.GetHwnd(), ui::WM_KEYDOWN, 13, 0}));
}

}  // namespace
