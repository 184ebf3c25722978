/*
 * Tests the window wrapper, its property objects, menus and the application's message filtering on
 * an in-process window system whose host has no display. The fixture makes that system current and
 * registers two window classes: "main", which logs commands and answers WM_USER with 1, and
 * "recorded", which logs whatever message it is given. A test creates a control on one of them,
 * acts through its properties, then checks the logged messages, the system's own state or the
 * calls the recording host kept. The drawing tests repeat one cycle: take the context, fill it,
 * give it back, and read the client picture that results.
 */
#include <gtest/gtest.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/Application.h"
#include "pmx47/window/MenuItems.h"
#include "pmx47/window/WindowControl.h"

namespace ui = kvr::ui;

namespace {

// Both logs are global because window procedures are plain functions; the fixture empties them
// before a test starts.
std::vector<ui::Msg> gCommands;
std::vector<ui::Msg> gReceived;  // what the "recorded" window's procedure was given

// The answer of 1 to WM_USER marks this procedure. The two subclass procedures answer 2 and 3, so
// a reply tells which of them handled the message.
intptr_t MainProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_COMMAND) gCommands.push_back({window, message, wParam, lParam});
  if (message == ui::WM_USER) return 1;
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// Records every message, then handles it as the standard windows do.
intptr_t RecordedProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Logged before it is handled, so messages sent from within the handling come after it in the
  // log.
  gReceived.push_back({window, message, wParam, lParam});
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// Returns copies in the order of arrival, so tests can check both how many messages of a kind were
// sent and their parameters.
std::vector<ui::Msg> Received(uint32_t message) {
  std::vector<ui::Msg> found;
  for (const ui::Msg& m : gReceived) {
    if (m.message == message) found.push_back(m);
  }
  return found;
}

// A display-less host with a notification area, recording what it is told about the pointer.
class RecordingHost : public ui::NullWindowHost {
 public:
  void CursorShown(bool shown) override { changes.push_back(shown); }
  bool AddTrayIcon(const ui::TrayIcon& icon) override {
    // Keeps the icon and reports success, so the caller goes on as though the notification area
    // had taken it.
    trayIcons.push_back(icon);
    return true;
  }
  bool RemoveTrayIcon(HWND window, uint32_t id) override {
    removed.push_back({window, id});
    return true;
  }
  void ClientDrawn(HWND window) override { drawn.push_back(window); }
  std::vector<bool> changes;
  std::vector<HWND> drawn;
  std::vector<ui::TrayIcon> trayIcons;
  std::vector<std::pair<HWND, uint32_t>> removed;
};

// Answers 0 to other messages and passes nothing on, so while it is installed the window's own
// procedure is reached just through CallOriginal.
intptr_t Subclass1(HWND, uint32_t message, uintptr_t, intptr_t) {
  return message == ui::WM_USER ? 2 : 0;
}
intptr_t Subclass2(HWND, uint32_t message, uintptr_t, intptr_t) {
  return message == ui::WM_USER ? 3 : 0;
}

// Pixels are 0xAARRGGBB with full opacity; white is what a client area holds where nothing has
// been drawn.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// Fills a rectangle of the context with a colour given as 0xAARRGGBB.
void Fill(gdi::DeviceContext* dc, const gdi::GdiRect& rect, uint32_t argb) {
  // The assertion leaves only this helper, before the null context is used; the calling test goes
  // on.
  ASSERT_NE(dc, nullptr);
  // The shifts bring red, green and blue to the lowest byte without masking what lies above. For
  // kRed they give 0xFFFF, 0xFFFF00 and 0xFFFF0000, whose low bytes are 255, 0 and 0.
  const gdi::Brush brush{gdi::MakeColorRef(argb >> 16, argb >> 8, argb)};
  EXPECT_TRUE(dc->FillRect(rect, brush));
}

uint32_t PixelAt(const ui::ClientPicture& picture, int32_t x, int32_t y) {
  // Rows are stored one after another with no padding: in a 64 by 48 picture, (63, 47) is 47 * 64
  // + 63 = 3071, the last of 3072. There is no bounds check, so the point must lie inside the
  // picture.
  return picture.pixels[static_cast<size_t>(y) * picture.width + x];
}

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() : system_(host_) {
    // The window procedures find the system through Current(), so it has to be set before a test
    // creates a window.
    ui::WindowSystem::SetCurrent(&system_);
    system_.RegisterClass("main", &MainProc);
    system_.RegisterClass("recorded", &RecordedProc);
    gCommands.clear();
    gReceived.clear();
  }
  // The destructor body runs before the members are destroyed, so Current() never points at a
  // system that is already gone.
  ~WindowFixture() override { ui::WindowSystem::SetCurrent(nullptr); }

  // Declared before system_, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the host outlives the system.
  RecordingHost host_;
  ui::WindowSystem system_;
};

TEST_F(WindowFixture, PropertiesWithoutAWindowAreHarmless) {
  WindowControl control;
  EXPECT_EQ(control.style.Get(), 0u);
  EXPECT_FALSE(control.visible.Get());
  EXPECT_EQ(control.rect.Get(), Rect());
  EXPECT_EQ(control.caption.Get(), "");
  // -1 says that no box was shown, which can't be confused with the number of a pressed button.
  EXPECT_EQ(control.MessageBox("text", "caption", ui::MB_OK), -1);
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 0);
  EXPECT_FALSE(control.timer.Set(500));
  EXPECT_EQ(control.mouse.X.Get(), 0);
}

TEST_F(WindowFixture, CreateAttachAndTheRectangleCodes) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 640, 480), ui::WS_CAPTION, 0, "main", "t"));
  // The answer 1 comes from MainProc, which proves that the control was created on the "main"
  // class.
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 1);
  EXPECT_TRUE(control.caption.Format("%s-%d", "game", 3));
  EXPECT_EQ(control.caption.Get(), "game-3");
  EXPECT_TRUE(control.client.SetSize(800, 600));
  EXPECT_EQ(control.client.width.Get(), 800);
  EXPECT_FALSE(control.rect.right.Set(5));  // right and bottom cannot be set
  EXPECT_EQ(control.rect.left.Get(), control.rect.x.Get());
  EXPECT_TRUE(control.style.Add(ui::WS_BORDER));
  const uint32_t withBorder = control.style.Get();
  // The border bit was just added, so the toggle takes it out and leaves the other bits alone.
  EXPECT_TRUE(control.style.Toggle(ui::WS_BORDER));
  EXPECT_EQ(control.style.Get(), withBorder & ~ui::WS_BORDER);
  // Mask keeps the style bits that are also in its argument, so 0 clears the whole style.
  EXPECT_TRUE(control.style.Mask(0));
  EXPECT_EQ(control.style.Get(), 0u);

  WindowControl other;
  // Attaching binds a second control to an existing window. The caption is read from the window,
  // so both controls see the same text.
  EXPECT_TRUE(other.Attach(control.GetHwnd()));
  EXPECT_EQ(other.caption.Get(), "game-3");
  other.Attach(0);
  EXPECT_EQ(other.caption.Get(), "");
}

// Without a display the place read is the last one the window took: a request refused (a window
// that does not exist, the window itself) leaves it as it was, and a topmost window reads as
// topmost until it is let go.
TEST_F(WindowFixture, TheZOrderReadIsThePlaceTakenNotTheOneAskedFor) {
  WindowControl window;
  WindowControl other;
  ASSERT_TRUE(window.Create(0, Rect(0, 0, 64, 48), 0, 0, "main", "a"));
  ASSERT_TRUE(other.Create(0, Rect(0, 0, 64, 48), 0, 0, "main", "b"));
  EXPECT_EQ(window.zOrder.Get(), WinZOrder::kTop);
  // A window handle used as a place means directly under that window.
  const auto under = static_cast<intptr_t>(other.GetHwnd());
  struct Step {
    intptr_t set;
    bool taken;
    intptr_t read;
  };
  // The steps run on one window and build on each other. The two refused ones leave the place
  // under the other window, so letting go of topmost in the fifth step returns to that same place.
  const Step steps[] = {
      {under, true, under},
      {under + 100, false, under},
      {static_cast<intptr_t>(window.GetHwnd()), false, under},
      {WinZOrder::kTopMost, true, WinZOrder::kTopMost},
      {WinZOrder::kNoTopMost, true, under},
      {WinZOrder::kBottom, true, WinZOrder::kBottom},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.set);
    EXPECT_EQ(window.zOrder.Set(step.set), step.taken);
    EXPECT_EQ(window.zOrder.Get(), step.read);
  }
  // Temporaries without a window: setting is refused and reading gives the same place as a newly
  // created window.
  EXPECT_FALSE(WindowControl().zOrder.Set(WinZOrder::kTop));
  EXPECT_EQ(WindowControl().zOrder.Get(), WinZOrder::kTop);
}

TEST_F(WindowFixture, CentreAndScaledMouse) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 640, 480), 0, 0, "main", "t"));
  control.rect.Center(0);  // the null host's desktop is 1024 by 768
  // Half the space left over on each axis: (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. The
  // right and bottom edges add the unchanged size, giving 832 and 624.
  EXPECT_EQ(control.rect.Get(), Rect(192, 144, 832, 624));

  control.mouse.SetOrigin(80, 60);
  control.mouse.SetScale(1.5f, 1.5f);
  system_.ReportCursor(control.GetHwnd(), 230, 210);
  // The origin is taken off before the scale divides: (230 - 80) / 1.5 = 100 and (210 - 60) / 1.5
  // = 100. SetPos goes the other way, 100 * 1.5 + 80 = 230.
  EXPECT_EQ(control.mouse.GetPos(), Point(100, 100));
  EXPECT_TRUE(control.mouse.SetPos(100, 100));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(system_.GetCursorPos(control.GetHwnd(), x, y));
  EXPECT_EQ(x, 230);
  EXPECT_EQ(y, 210);
  control.mouse.SetScale(0.0f, 0.0f);  // never divides by zero
  // A scale of zero acts as 1, so just the origin is taken off: 230 - 80 and 210 - 60.
  EXPECT_EQ(control.mouse.GetPos(), Point(150, 150));
}

TEST_F(WindowFixture, SubclassingTwiceStillReachesTheWindowsOwnProcedure) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 10, 10), 0, 0, "main", "t"));
  EXPECT_TRUE(control.subClass.Set(&Subclass1));
  // Replaces the first procedure and does not stack on it. The original remembered is still the
  // window's own: CallOriginal answers 1, where a remembered Subclass1 would answer 2.
  EXPECT_TRUE(control.subClass.Set(&Subclass2));
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 3);
  EXPECT_EQ(control.subClass.CallOriginal(control.GetHwnd(), ui::WM_USER, 0, 0), 1);
  EXPECT_TRUE(control.subClass.IsTarget(control.GetHwnd()));
  control.subClass.Remove();
  EXPECT_EQ(control.SendMessage(ui::WM_USER, 0, 0), 1);
  // A null procedure is refused, so the window is not left without one.
  EXPECT_FALSE(control.subClass.Install(nullptr));
}

TEST_F(WindowFixture, MenuItemsBoundByPosition) {
  MenuItems menu;
  MenuItem none = menu.GetItem(0);
  // An item bound to no menu is how a failed lookup is reported; its reads give -1 or empty text
  // and its writes return false.
  EXPECT_EQ(none.Menu(), nullptr);
  EXPECT_EQ(none.id.Get(), -1);
  EXPECT_EQ(none.text.Get(), "");
  EXPECT_FALSE(none.checked.Set(true));

  ASSERT_TRUE(menu.Add("Save", 7));
  ASSERT_TRUE(menu.Add("Load", 7));
  ASSERT_TRUE(menu.Add("Quit", 9));
  EXPECT_EQ(menu.FindByText("Save").Position(), 0);
  EXPECT_EQ(menu.FindByText("save").Menu(), nullptr);  // case matters
  // Two entries share the id 7, and the search by id gives the first of them.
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
  // A copy refers to the same menu entry, so text set through one is read through the other.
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
  // The two tables bind the same key for the same window, so the test can tell from the command
  // number which one answered. The single entry in gCommands shows that the second was not tried.
  app.accelerators[0] = {{'2', ui::kModAlt, 10029}};
  app.acceleratorWindows[1] = main.GetHwnd();
  app.accelerators[1] = {{'2', ui::kModAlt, 555}};
  // A key pressed with Alt held arrives as WM_SYSKEYDOWN, so accelerators have to be looked up for
  // that message as well as for WM_KEYDOWN.
  EXPECT_TRUE(app.PreTranslate({main.GetHwnd(), ui::WM_SYSKEYDOWN, '2', ui::kModAlt}));
  ASSERT_EQ(gCommands.size(), 1u);
  EXPECT_EQ(gCommands[0].wParam, 10029u);
  EXPECT_FALSE(app.PreTranslate({main.GetHwnd(), ui::WM_KEYDOWN, '2', 0}));  // Alt not held
  EXPECT_EQ(app.DialogBox(126, nullptr), -1);
  EXPECT_FALSE(app.BlockSystemKeys(true));  // not blocked: nothing to release
  // The argument says whether the system keys are let through: false blocks them, true releases
  // them. A call that would change nothing returns false, as the second block does.
  EXPECT_TRUE(app.BlockSystemKeys(false));
  EXPECT_FALSE(app.BlockSystemKeys(false));
}

TEST_F(WindowFixture, MessagesForAModelessDialogGoToItOnly) {
  WindowControl main, dialog;
  ASSERT_TRUE(main.Create(0, Rect(0, 0, 10, 10), 0, 0, "main", "t"));
  ASSERT_TRUE(dialog.Create(main.GetHwnd(), Rect(0, 0, 5, 5), 0, 0, "", "dlg"));
  Application app;
  app.dialogs[0] = dialog.GetHwnd();
  // True means the dialog has used the message and the caller must not dispatch it again. The same
  // key for the main window returns false and takes the normal way.
  EXPECT_TRUE(app.PreTranslate({dialog.GetHwnd(), ui::WM_KEYDOWN, 13, 0}));
  EXPECT_FALSE(app.PreTranslate({main.GetHwnd(), ui::WM_KEYDOWN, 13, 0}));
}

TEST_F(WindowFixture, TheFontIsGivenToTheWindowWithoutRedrawing) {
  WindowControl control;
  EXPECT_EQ(control.font.Set(5), 0);
  EXPECT_EQ(control.font.Get(), 0u);
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 10, 10), 0, 0, "recorded", "t"));
  const uintptr_t font = system_.CreateFont({"MS Gothic", 12});
  EXPECT_EQ(control.font.Set(font), 0);  // what WM_SETFONT answers
  const std::vector<ui::Msg> sent = Received(ui::WM_SETFONT);
  // The call made before the window existed sent nothing, so exactly one message is logged.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].window, control.GetHwnd());
  EXPECT_EQ(sent[0].wParam, font);
  EXPECT_EQ(sent[0].lParam, 0);  // no redraw
  // RecordedProc passes the message on to the default handling, and that is where the font gets
  // stored.
  EXPECT_EQ(system_.GetFont(control.GetHwnd()), font);
  EXPECT_EQ(control.font.Get(), font);
  EXPECT_EQ(Received(ui::WM_GETFONT).size(), 1u);
}

TEST_F(WindowFixture, IconsByTypeThroughTheWindowsMessages) {
  WindowControl control;
  EXPECT_EQ(control.icon.SetIcon(3), 0u);
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 10, 10), 0, 0, "recorded", "t"));
  const HWND window = control.GetHwnd();
  const uintptr_t big = system_.CreateIcon({});
  const uintptr_t small = system_.CreateIcon({});
  const uintptr_t other = system_.CreateIcon({});

  // SetIcon sets the big icon while Get reads the small one, so the next line still finds 0.
  EXPECT_EQ(control.icon.SetIcon(big), 0u);  // the big icon; none before
  EXPECT_EQ(control.icon.Get(), 0u);         // the small one is still unset
  EXPECT_EQ(system_.GetIcon(window), big);   // the one the display shows
  EXPECT_EQ(control.icon.Set(small, ui::ICON_SMALL), 0u);
  EXPECT_EQ(control.icon.Get(), small);
  EXPECT_EQ(system_.GetIcon(window), big);
  // Setting an icon answers the previous one of the same type, so the caller learns which handle
  // is no longer in use.
  EXPECT_EQ(control.icon.Set(other, ui::ICON_BIG), big);  // answers the one it replaced
  EXPECT_EQ(system_.GetIcon(window, ui::ICON_BIG), other);
  EXPECT_EQ(control.icon.Set(0, ui::ICON_BIG), other);
  EXPECT_EQ(system_.GetIcon(window), small);  // without a big icon the small one shows

  const std::vector<ui::Msg> sets = Received(ui::WM_SETICON);
  // Four sets reached the window: big, small, other, and the 0 that clears the big one. SetIcon(3)
  // at the top had no window to send to.
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0].wParam, ui::ICON_BIG);
  EXPECT_EQ(sets[0].lParam, static_cast<intptr_t>(big));
  EXPECT_EQ(sets[1].wParam, ui::ICON_SMALL);
  for (const ui::Msg& get : Received(ui::WM_GETICON)) EXPECT_EQ(get.wParam, ui::ICON_SMALL);
}

TEST_F(WindowFixture, ShowCursorCountsToTheWantedSideWithoutAWindow) {
  EXPECT_TRUE(WinMouse::IsCursorShown());  // the count starts at 0
  // Hides by counting down until the count is below 0: one step here, from 0 to -1. The system's
  // own ShowCursor then moves one step per call and returns the new count, -2 and then -3.
  WinMouse::ShowCursor(false);
  EXPECT_FALSE(WinMouse::IsCursorShown());
  EXPECT_EQ(system_.ShowCursor(false), -2);
  EXPECT_EQ(system_.ShowCursor(false), -3);
  WinMouse::ShowCursor(false);  // already hidden: counts once more
  // The hidden pointer's extra count had taken -3 to -4, so one step up gives -3.
  EXPECT_EQ(system_.ShowCursor(true), -3);
  WinMouse::ShowCursor(true);  // counts up from -3 to 0
  EXPECT_TRUE(WinMouse::IsCursorShown());
  // The count stood at 0, so one step gives 1. The next call adds another to make 2, and the step
  // down after it returns 1.
  EXPECT_EQ(system_.ShowCursor(true), 1);
  WinMouse::ShowCursor(true);  // already shown: counts once more
  EXPECT_EQ(system_.ShowCursor(false), 1);
  // The display hears of the pointer only when the count crosses between -1 and 0.
  EXPECT_EQ(host_.changes, (std::vector<bool>{false, true}));
}

TEST_F(WindowFixture, FilesDroppedOnAWindowThatTakesThem) {
  WindowControl control;
  control.drop.Set(true);  // no window: nothing happens
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 10, 10), 0, 0, "recorded", "t"));
  const HWND window = control.GetHwnd();
  EXPECT_FALSE(system_.DropFiles(window, {"/game/a.txt"}));  // not taken yet
  control.drop.Set(true);
  EXPECT_TRUE(system_.AcceptsFiles(window));
  // An empty list makes no drop, even for a window that takes files.
  EXPECT_FALSE(system_.DropFiles(window, {}));
  // The second name has double-byte characters whose second bytes are the ASCII characters Z, [
  // and u, so the name must come through byte for byte.
  ASSERT_TRUE(system_.DropFiles(window, {"/game/a.txt", "/game/\x83Z\x81[\x83u"}));
  // The drop waits in the queue as a message; pumping delivers it to the window procedure, so the
  // log is read afterwards.
  system_.Pump();
  const std::vector<ui::Msg> drops = Received(ui::WM_DROPFILES);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].window, window);
  // The message's wParam carries the drop handle, and the file names are asked for through it
  // until DragFinish ends it, after which the count reads 0.
  const auto drop = static_cast<ui::Hdrop>(drops[0].wParam);
  ASSERT_EQ(system_.DragQueryFileCount(drop), 2u);
  EXPECT_EQ(system_.DragQueryFile(drop, 0), "/game/a.txt");
  EXPECT_EQ(system_.DragQueryFile(drop, 1), "/game/\x83Z\x81[\x83u");
  EXPECT_EQ(system_.DragQueryFile(drop, 2), "");
  system_.DragFinish(drop);
  EXPECT_EQ(system_.DragQueryFileCount(drop), 0u);

  control.drop.Set(false);
  EXPECT_FALSE(system_.DropFiles(window, {"/game/a.txt"}));
}

TEST_F(WindowFixture, TheTrayIconIsAddedOnceAndRemovedWithTheControl) {
  // Kept outside the scope because the last check needs the handle after the control is gone.
  HWND window = 0;
  {
    WindowControl control;
    EXPECT_FALSE(control.taskIcon.Add("tip", 0, ui::WM_USER + 1, 7));  // no window
    EXPECT_FALSE(control.taskIcon.Remove());
    ASSERT_TRUE(control.Create(0, Rect(0, 0, 10, 10), 0, 0, "recorded", "t"));
    window = control.GetHwnd();
    const uintptr_t icon = system_.CreateIcon({});
    // 62 single bytes and a two-byte character: the character would end past byte 63.
    const std::string longTip = std::string(62, 'a') + "\x83Z" + "b";
    // The tip may take 63 bytes. Bytes 63 and 64 would be the two halves of the character, so the
    // cut falls before it and 62 bytes remain, with no half character at the end.
    ASSERT_TRUE(control.taskIcon.Add(longTip, icon, ui::WM_USER + 1, 7));
    EXPECT_FALSE(control.taskIcon.Add("again", icon, ui::WM_USER + 1, 7));  // already added
    ASSERT_EQ(host_.trayIcons.size(), 1u);
    // A reference into the vector, so it must not be used after the second Add below, which
    // appends to the vector and may move its elements.
    const ui::TrayIcon& added = host_.trayIcons[0];
    EXPECT_EQ(added.window, window);
    EXPECT_EQ(added.id, 7u);
    EXPECT_EQ(added.icon, icon);
    EXPECT_EQ(added.callbackMessage, ui::WM_USER + 1);
    EXPECT_EQ(added.tip, std::string(62, 'a'));
    EXPECT_TRUE(control.taskIcon.Remove());
    EXPECT_FALSE(control.taskIcon.Remove());  // removed once
    ASSERT_TRUE(control.taskIcon.Add("tip", icon, ui::WM_USER + 1, 8));
    EXPECT_EQ(host_.trayIcons.back().tip, "tip");
  }
  // The control's end removes the icon it still had.
  EXPECT_EQ(host_.removed, (std::vector<std::pair<HWND, uint32_t>>{{window, 7u}, {window, 8u}}));
}

TEST_F(WindowFixture, WhatIsDrawnThroughTheWindowsContextIsShownOnceItIsGivenBack) {
  WindowControl control;
  EXPECT_FALSE(control.dc.Begin(false));  // no window
  EXPECT_EQ(control.dc.GetHdc(), nullptr);
  EXPECT_FALSE(control.dc.End());
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 64, 48), 0, 0, "recorded", "t"));
  const HWND window = control.GetHwnd();

  ASSERT_TRUE(control.dc.Begin(false));
  Fill(control.dc.GetHdc(), {10, 10, 20, 20}, kRed);
  // Drawing goes to the context first. End is what publishes it as the client picture and tells
  // the host, so a half-finished drawing is not seen.
  EXPECT_EQ(system_.GetClientPicture(window), nullptr);  // nothing shown while drawing
  EXPECT_TRUE(control.dc.End());
  EXPECT_EQ(control.dc.GetHdc(), nullptr);
  EXPECT_EQ(host_.drawn, std::vector<HWND>{window});
  std::shared_ptr<const ui::ClientPicture> picture = system_.GetClientPicture(window);
  ASSERT_NE(picture, nullptr);
  // Pictures are numbered from 1 and the number rises with each one published, so a reader can
  // tell a new picture from the one it has.
  EXPECT_EQ(picture->number, 1u);
  ASSERT_EQ(picture->width, 64);
  ASSERT_EQ(picture->height, 48);
  EXPECT_EQ(PixelAt(*picture, 15, 15), kRed);
  // The rectangle covers 10 to 19 on both axes, so (20, 20) is the first point past its corner.
  EXPECT_EQ(PixelAt(*picture, 20, 20), kWhite);  // the rectangle's far edges are outside
  EXPECT_EQ(PixelAt(*picture, 0, 47), kWhite);   // rows top to bottom

  // A paint pass covers the whole client area and keeps what was drawn before.
  ASSERT_TRUE(control.dc.Begin(true));
  Fill(control.dc.GetHdc(), {0, 40, 64, 48}, 0xFF0000FFu);
  EXPECT_TRUE(control.dc.End());
  picture = system_.GetClientPicture(window);
  EXPECT_EQ(picture->number, 2u);
  EXPECT_EQ(PixelAt(*picture, 15, 15), kRed);
  EXPECT_EQ(PixelAt(*picture, 63, 47), 0xFF0000FFu);

  // A context taken after the client area changed size has the new size and what the old
  // picture held where the two overlap.
  ASSERT_TRUE(control.client.SetSize(32, 96));
  ASSERT_TRUE(control.dc.Begin(false));
  EXPECT_TRUE(control.dc.End());
  picture = system_.GetClientPicture(window);
  ASSERT_EQ(picture->width, 32);
  ASSERT_EQ(picture->height, 96);
  // The old picture was 64 by 48 and the new one is 32 by 96. The points (15, 15) and (5, 44) lie
  // in both and keep their colours, while (5, 60) is below the old height of 48 and is white.
  EXPECT_EQ(PixelAt(*picture, 15, 15), kRed);
  EXPECT_EQ(PixelAt(*picture, 5, 44), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*picture, 5, 60), kWhite);
}

TEST_F(WindowFixture, APaintPassCoversTheClientArea) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 64, 48), 0, 0, "recorded", "t"));
  ui::PaintStruct paint;
  gdi::DeviceContext* dc = system_.BeginPaint(control.GetHwnd(), paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(paint.hdc, dc);
  EXPECT_EQ(paint.paint.right, 64);
  EXPECT_EQ(paint.paint.bottom, 48);
  EXPECT_TRUE(system_.EndPaint(control.GetHwnd(), paint));
  // The first EndPaint already gave the context back, so a second call with the same record is
  // refused.
  EXPECT_FALSE(system_.EndPaint(control.GetHwnd(), paint));  // given back once
}

TEST_F(WindowFixture, AWindowHasOneContextAtATimeAndTheControlGivesItsBack) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 64, 48), 0, 0, "recorded", "t"));
  const HWND window = control.GetHwnd();
  WindowControl other;
  // Two controls on one window, to show that the limit of one context belongs to the window and
  // not to the control.
  other.Attach(window);

  ASSERT_TRUE(control.dc.Begin(false));
  EXPECT_FALSE(other.dc.Begin(false));  // held by the first
  EXPECT_EQ(system_.GetDC(window), nullptr);
  // Works although the window's context is taken, because the holder is this same control.
  ASSERT_TRUE(control.dc.Begin(false));  // gives back the one it holds, then takes it again
  control.Detach();                      // gives it back
  EXPECT_EQ(control.dc.GetHdc(), nullptr);
  ASSERT_TRUE(other.dc.Begin(true));
  {
    WindowControl scoped;
    scoped.Attach(window);
    // The window's context is still with other, so scoped gets it only after other calls End.
    EXPECT_FALSE(scoped.dc.Begin(false));
    other.dc.End();
    ASSERT_TRUE(scoped.dc.Begin(false));
  }  // the control's end gives back its context
  // Getting the context here proves that the destructor of scoped released it; otherwise the
  // result would be null, as it was above.
  gdi::DeviceContext* dc = system_.GetDC(window);
  ASSERT_NE(dc, nullptr);
  // The refused release leaves the context held, so the correct one after it still succeeds.
  EXPECT_FALSE(system_.ReleaseDC(window + 1, dc));  // another window's
  EXPECT_TRUE(system_.ReleaseDC(window, dc));
  other.Attach(0);
}

TEST_F(WindowFixture, AContextWhoseWindowIsDestroyedMeanwhileIsGivenBackHarmlessly) {
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 64, 48), 0, 0, "recorded", "t"));
  ASSERT_TRUE(control.dc.Begin(false));
  ASSERT_TRUE(system_.DestroyWindow(control.GetHwnd()));
  Fill(control.dc.GetHdc(), {0, 0, 64, 48}, kRed);  // still the holder's to draw into
  // There is no window left to show the drawing, so End returns false and the host is not told,
  // yet the control still lets go of the context.
  EXPECT_FALSE(control.dc.End());
  EXPECT_EQ(control.dc.GetHdc(), nullptr);
  EXPECT_TRUE(host_.drawn.empty());
}

TEST_F(WindowFixture, AContextOfTheGamesWindowStartsFromThePresentedFrame) {
  ui::FramePresenter presenter;
  presenter.SetBorderColor(0x00FF00);
  WindowControl control;
  ASSERT_TRUE(control.Create(0, Rect(0, 0, 8, 6), 0, 0, "recorded", "t"));
  const HWND window = control.GetHwnd();
  ASSERT_TRUE(system_.SetClientPresenter(window, &presenter));
  const std::vector<uint32_t> frame(4 * 4, 0xFF000080u);
  // The last argument is the length of a row in bytes: 4 pixels of 4 bytes.
  presenter.Present(frame.data(), 4, 4, 4 * 4);

  ASSERT_TRUE(control.dc.Begin(false));
  Fill(control.dc.GetHdc(), {0, 0, 1, 1}, kRed);
  ASSERT_TRUE(control.dc.End());
  std::shared_ptr<const ui::ClientPicture> picture = system_.GetClientPicture(window);
  EXPECT_EQ(PixelAt(*picture, 0, 0), kRed);
  // The client area is 8 by 6 and the frame 4 by 4, so (3, 3) is the frame's last pixel and (7, 5)
  // lies well outside it.
  EXPECT_EQ(PixelAt(*picture, 3, 3), 0xFF000080u);  // the frame, windowed at the top left
  EXPECT_EQ(PixelAt(*picture, 7, 5), 0xFF00FF00u);  // the border around it

  // Until the next frame, a context keeps what the last one drew.
  ASSERT_TRUE(control.dc.Begin(false));
  ASSERT_TRUE(control.dc.End());
  EXPECT_EQ(PixelAt(*system_.GetClientPicture(window), 0, 0), kRed);
  presenter.Present(frame.data(), 4, 4, 4 * 4);
  ASSERT_TRUE(control.dc.Begin(false));
  ASSERT_TRUE(control.dc.End());
  // The new frame replaces the picture the next context starts from, so the red pixel drawn over
  // the earlier frame is gone.
  EXPECT_EQ(PixelAt(*system_.GetClientPicture(window), 0, 0), 0xFF000080u);
}

}  // namespace
