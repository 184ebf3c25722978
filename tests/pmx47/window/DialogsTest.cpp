/*
 * Drives modal dialogs built from templates, property sheets, the save dialog and the folder
 * browser against the fixture's window system. A responder set on that system plays the user: it
 * runs while the dialog is open, inside the call that shows it, so its expectations see the live
 * windows. With no responder set, the dialogs come back as cancelled. The dialog procedures and
 * hooks are plain functions, so they report through globals, which have to be emptied before each
 * use and are checked once the call has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Dialogs.h"
#include "pmx47/window/Application.h"
#include "pmx47/window/EditBox.h"
#include "pmx47/window/PropertySheet.h"
#include "pmx47/window/SaveDialog.h"
#include "pmx47/window/SelectDir.h"
#include "tests/pmx47/window/WindowTestFixture.h"

namespace ui = kvr::ui;

namespace {

constexpr int32_t kEditId = 1001;
// Positions and sizes are in dialog units, not pixels: the edit box is 100 units wide and measures
// 150 pixels in the first test. It comes first among the tab stops, which is why it has the focus
// when the dialog opens.
constexpr ui::DialogItemTemplate kAskItems[] = {
    {ui::kEditClass, "", kEditId, 3, 16, 100, 12, ui::WS_TABSTOP},
    {ui::kButtonClass, "OK", ui::IDOK, 3, 33, 50, 14, ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON},
    {ui::kButtonClass, "キャンセル", ui::IDCANCEL, 55, 33, 50, 14, ui::WS_TABSTOP},
};
constexpr ui::DialogItemTemplate kPageItems[] = {
    {ui::kTrackbarClass, "", 1005, 10, 10, 100, 15, ui::WS_TABSTOP},
};
// Pages 901 and 902 share one item list and differ in caption and size, so a sheet's tabs can be
// told apart by the template each page names.
constexpr ui::DialogTemplate kTemplates[] = {
    {900, "入力", 0, 0, 106, 51, ui::DS_CENTER, "MS Shell Dlg", 9, kAskItems},
    {901, "画面", 0, 0, 200, 120, 0, "MS Shell Dlg", 9, kPageItems},
    {902, "音量", 0, 0, 220, 100, 0, "MS Shell Dlg", 9, kPageItems},
};

// What the dialog procedures saw, in order.
std::vector<std::string> gEvents;
// Written only when OK is pressed, so it stays empty after a cancel.
std::string gTyped;

// Ends the dialog with 7 on OK, a value no standard button has, so a test can tell that DialogBox
// passes on what EndDialog was given and not the id of the button.
intptr_t AskProc(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  EditBox edit;
  // The wrapper is a local, so it is bound to the dialog's edit box again for each message. The
  // text itself lives in the control and lasts from one message to the next.
  edit.handle.AttachDlgItem(dialog, kEditId);
  switch (message) {
    case ui::WM_INITDIALOG:
      gEvents.push_back("init");
      edit.text.Set("start");
      // A nonzero answer to WM_INITDIALOG leaves it to the dialog to focus its first tab stop.
      return 1;
    case ui::WM_COMMAND:
      // The low word of WM_COMMAND's wParam is the control's id; the high word carries a
      // notification code and has to be left out of the comparison.
      if (ui::LowWord(wParam) == ui::IDOK) {
        gTyped = edit.text.Get();
        Application::EndDialog(dialog, 7);
        return 1;
      }
      if (ui::LowWord(wParam) == ui::IDCANCEL) {
        gEvents.push_back("cancel");
        Application::EndDialog(dialog, ui::IDCANCEL);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// Logs a page's life under the number its creator put in record.param. That number arrives as
// lParam with WM_INITDIALOG alone, so at WM_DESTROY it is read back from the window through
// DialogParam.
intptr_t PageProc(HWND page, uint32_t message, uintptr_t, intptr_t lParam) {
  const std::string name = ui::WindowSystem::Current()->GetWindowText(page);
  if (message == ui::WM_INITDIALOG) gEvents.push_back("init " + std::to_string(lParam));
  if (message == ui::WM_DESTROY)
    gEvents.push_back("destroy " +
                      std::to_string(ui::DialogParam(*ui::WindowSystem::Current(), page)));
  if (message == ui::WM_NOTIFY) {
    const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lParam);
    if (header->code == ui::PSN_APPLY) gEvents.push_back("apply");
  }
  return 0;
}

class DialogsTest : public WindowTestFixture {
 protected:
  // A new fixture object is built for each test but the globals outlive it, so they are emptied
  // here. Making parent_ the owner gives the modal dialogs a window to disable while they run.
  // gHookCalls is not reset here; the test that uses it does that itself.
  DialogsTest() {
    ui::InstallDialogTemplates(kTemplates);
    application_.SetOwnerWindow(parent_);
    gEvents.clear();
    gTyped.clear();
  }

  Application application_;
};

TEST_F(DialogsTest, AModalDialogFromATemplateRunsItsProcedureUntilEndDialog) {
  system_.SetDialogResponder([this](ui::Hwnd dialog, int32_t templateId) {
    EXPECT_EQ(templateId, 900);
    EXPECT_FALSE(system_.IsEnabled(parent_));                      // the owner waits
    EXPECT_EQ(system_.GetWindowText(dialog), "\x93\xfc\x97\xcd");  // "入力"
    const ui::Hwnd edit = system_.GetDlgItem(dialog, kEditId);
    EXPECT_EQ(system_.GetFocus(), edit);
    // 100 dialog units become 150 pixels, so one unit is 1.5 pixels wide with the template's font.
    EXPECT_EQ(system_.GetWindowRect(edit).right - system_.GetWindowRect(edit).left, 150);
    system_.SendMessage(edit, ui::WM_SETTEXT, 0,
                        reinterpret_cast<intptr_t>("\x83\x65\x83\x58\x83\x67"));
    // The click makes the button send WM_COMMAND with IDOK, and AskProc then reads the text and
    // ends the dialog. The new text therefore has to be set before this line.
    system_.SendMessage(system_.GetDlgItem(dialog, ui::IDOK), ui::BM_CLICK, 0, 0);
  });
  EXPECT_EQ(application_.DialogBox(900, &AskProc), 7);
  EXPECT_EQ(gTyped, "\x83\x65\x83\x58\x83\x67");
  EXPECT_TRUE(system_.IsEnabled(parent_));
  EXPECT_TRUE(system_.Children(parent_).empty());
  // An unknown template id gives -1. The responder is still set and expects 900, so the test would
  // also fail if it were called for this id.
  EXPECT_EQ(application_.DialogBox(12345, &AskProc), -1);
}

// The "cancel" event shows that the procedure itself received IDCANCEL and ended the dialog; the
// window was not simply closed behind its back.
TEST_F(DialogsTest, WithoutAUserTheDialogIsCancelledAsByEscape) {
  EXPECT_EQ(application_.DialogBox(900, &AskProc), ui::IDCANCEL);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"init", "cancel"}));
}

TEST_F(DialogsTest, EnterAndEscapeAskTheFocusedControlFirst) {
  system_.SetDialogResponder([this](ui::Hwnd dialog, int32_t) {
    // Both key presses go to the dialog but are decided by this control, since it has the focus.
    const ui::Hwnd edit = system_.GetDlgItem(dialog, kEditId);
    // A control that wants every key keeps Enter from the dialog.
    const ui::WindowProc original = system_.SetWindowProc(
        edit, [](ui::Hwnd, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
          return message == ui::WM_GETDLGCODE ? ui::DLGC_WANTALLKEYS : 0;
        });
    EXPECT_FALSE(ui::DialogKey(system_, dialog, 0x0D));
    system_.SetWindowProc(edit, original);
    EXPECT_TRUE(ui::DialogKey(system_, dialog, 0x0D));
  });
  EXPECT_EQ(application_.DialogBox(900, &AskProc), 7);
  EXPECT_EQ(gTyped, "start");
}

// The first page is made when the sheet opens and the second when it is selected. OK then sends
// apply to both before either is destroyed, which gives the order of events checked at the end.
TEST_F(DialogsTest, APropertySheetMakesPagesWhenFirstShownAndAppliesThem) {
  PropertySheet sheet;
  PropertySheetPage screen(901, &PageProc);
  screen.record.param = 1;
  PropertySheetPage volume(902, &PageProc);
  volume.record.param = 2;
  PropertySheetPage never(902, &PageProc);
  never.record.param = 3;
  sheet.AddPage(screen);
  sheet.AddPage(volume);
  sheet.AddPage(never);
  const std::string caption = "\x90\xdd\x92\xe8";  // "設定"
  sheet.caption.Set(caption.c_str());
  sheet.hwnd.Set(parent_);
  std::vector<std::string> tabs;
  system_.SetDialogResponder([&](ui::Hwnd window, int32_t) {
    EXPECT_EQ(system_.GetWindowText(window), caption);
    const ui::Hwnd tab = system_.GetDlgItem(window, ui::kSheetTabId);
    char text[64];
    // All three tabs are read while only the first page has been made, so a tab's text cannot
    // depend on its page's window. The second and third texts are equal because both pages use
    // template 902.
    for (int32_t i = 0; i < 3; ++i) {
      ui::TabItemRecord item;
      // The mask says which fields are wanted. The text is written to the caller's buffer, so both
      // the pointer and its size have to be filled in for each request.
      item.mask = ui::TCIF_TEXT;
      item.text = text;
      item.textMax = sizeof(text);
      system_.SendMessage(tab, ui::TCM_GETITEM, static_cast<uintptr_t>(i),
                          reinterpret_cast<intptr_t>(&item));
      tabs.push_back(text);
    }
    // Selecting index 1 is what makes the second page; without it "init 2" and the second "apply"
    // would be missing.
    system_.SendMessage(window, ui::PSM_SETCURSEL, 1, 0);
    system_.SendMessage(system_.GetDlgItem(window, ui::IDOK), ui::BM_CLICK, 0, 0);
  });
  EXPECT_EQ(sheet.Show(), 1);
  EXPECT_EQ(tabs,
            (std::vector<std::string>{"\x89\xe6\x96\xca", "\x89\xb9\x97\xca", "\x89\xb9\x97\xca"}));
  // The third page was never shown, so it was never made.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"init 1", "init 2", "apply", "apply", "destroy 1",
                                               "destroy 2"}));
}

TEST_F(DialogsTest, ACancelledSheetAnswersZeroAndAMissingPageIsAnError) {
  PropertySheet sheet;
  sheet.AddPage(PropertySheetPage(901, &PageProc));
  EXPECT_EQ(sheet.Show(), 0);  // nobody to press OK
  // Param was left unset and reads as 0. There is no "apply" between the two events, since
  // cancelling only destroys the page.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"init 0", "destroy 0"}));
  // Show answers -1 both for a page whose template is not installed and for a sheet without pages,
  // which keeps errors apart from 0 for a cancel.
  PropertySheet broken;
  broken.AddPage(PropertySheetPage(4242, &PageProc));
  EXPECT_EQ(broken.Show(), -1);
  PropertySheet empty;
  EXPECT_EQ(empty.Show(), -1);
}

TEST_F(DialogsTest, SheetCallbackFlag) {
  PropertySheet sheet;
  EXPECT_TRUE(sheet.callback.Set(nullptr));
  EXPECT_EQ(sheet.Header().flags & PropertySheetProperty::kUseCallback, 0u);
  // Static because the callback is a plain function pointer and its lambda can capture nothing.
  // Each call overwrites the value, so it ends true only if PSCB_INITIALIZED was the last message.
  static bool called = false;
  sheet.callback.Set([](HWND, uint32_t message, intptr_t) -> int32_t {
    called = message == ui::PSCB_INITIALIZED;
    return 0;
  });
  EXPECT_NE(sheet.Header().flags & PropertySheetProperty::kUseCallback, 0u);
  sheet.AddPage(PropertySheetPage(901, &PageProc));
  sheet.Show();
  EXPECT_TRUE(called);
}

TEST_F(DialogsTest, SaveDialogFlagsAndTheChosenPath) {
  SaveDialog dialog;
  struct Case {
    bool first, second;
    bool set;
  };
  // Both values are set in turn on the same dialog and the second one decides: true then false
  // clears the bit, while true twice leaves it set, so setting does not toggle.
  const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    dialog.overwritePrompt.Set(c.first);
    dialog.overwritePrompt.Set(c.second);
    EXPECT_EQ((dialog.Record().flags & SaveDialogProperty::kOverwritePrompt) != 0, c.set);
  }
  dialog.callBack.Set([](HWND, uint32_t, uintptr_t, intptr_t) -> uintptr_t { return 0; });
  // Comparing with the whole mask requires both bits, not just one of them. Clearing the callback
  // has to take both away together with the hook pointer.
  EXPECT_EQ(dialog.Record().flags & 0x80020u, 0x80020u);
  dialog.callBack.Set(nullptr);
  EXPECT_EQ(dialog.Record().flags & 0x80020u, 0u);
  EXPECT_EQ(dialog.Record().hook, nullptr);

  EXPECT_FALSE(dialog.Show());  // cancelled: no path
  EXPECT_EQ(dialog.path.Get(), "");
  dialog.title.Set("save");
  // Pairs of description and pattern, each string ended by a NUL, with the literal's own
  // terminator closing the list. An ordinary C string length would stop after the first
  // description.
  dialog.filter.Set("Text (*.txt)\0*.txt\0All\0*.*\0");
  dialog.initFileName.Set("debug.txt");
  dialog.initFilter.Set(2);
  // A copy of the request, so that it can be examined after Show has returned.
  ui::FileDialogRequest seen;
  system_.SetFileDialogResponder([&](const ui::FileDialogRequest& request) {
    seen = request;
    return std::optional<std::string>("/tmp/out/debug.txt");
  });
  ASSERT_TRUE(dialog.Show());
  EXPECT_EQ(dialog.path.Get(), "/tmp/out/debug.txt");
  EXPECT_EQ(seen.title, "save");
  EXPECT_EQ(seen.initialName, "debug.txt");
  EXPECT_EQ(seen.filterIndex, 2);
  // The length has to be given because of the embedded NULs: 13 + 6 + 4 + 4 = 27, which counts the
  // NUL after each of the four strings but not the one that closes the list.
  EXPECT_EQ(seen.filter, std::string("Text (*.txt)\0*.txt\0All\0*.*\0", 27));
}

// What the save dialog's hook saw: the message, and for WM_NOTIFY the code and the path.
struct HookCall {
  uint32_t message;
  // 0 for WM_INITDIALOG, which carries no notification.
  int32_t code;
  std::string path;
  intptr_t param;  // WM_INITDIALOG's lParam, FileNotify's record
  HWND window;
};
// Shared by all cases of the hook's test, which empties it before each one.
std::vector<HookCall> gHookCalls;

// Refuses the first file chosen, takes the next.
uintptr_t RecordingHook(HWND dialog, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message == ui::WM_INITDIALOG) {
    gHookCalls.push_back({message, 0, "", lParam, dialog});
    return 1;
  }
  if (message != ui::WM_NOTIFY) return 0;
  const auto* notify = reinterpret_cast<const ui::FileNotify*>(lParam);
  // Recorded before the count below, so the count includes the present call.
  gHookCalls.push_back({message, notify->header.code, notify->path, notify->record, dialog});
  if (notify->header.code != ui::CDN_FILEOK) return 0;
  // Despite its name this counts all CDN_FILEOK calls so far: 1 for a.txt, which sets the result
  // to 1 and refuses the file, and 2 for b.txt, which sets it to 0 and accepts it.
  const auto refused = std::count_if(gHookCalls.begin(), gHookCalls.end(),
                                     [](const HookCall& c) { return c.code == ui::CDN_FILEOK; });
  (void)ui::WindowSystem::Current()->SendMessage(dialog, ui::DM_SETMSGRESULT, 0,
                                                 refused == 1 ? 1 : 0);
  // The return value only says that the message was handled; the answer itself is the message
  // result set above.
  return 1;
}

// The flags reach the display's dialog as what it asks and how it may be sized; a hook hears
// the dialog open and what the player does, and can refuse the file chosen.
TEST_F(DialogsTest, SaveDialogAsksAsItsFlagsSayAndTellsItsHook) {
  struct Case {
    bool hook, sizing, createPrompt, pathMustExist;
    bool resizable;
  };
  // A dialog without a hook can be resized even though sizing was not asked for. With a hook it
  // can be resized only when sizing is set, as the second and third rows show.
  const Case cases[] = {
      {false, false, true, false, true},
      {true, false, false, true, false},
      {true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hook << c.sizing << c.createPrompt << c.pathMustExist);
    gHookCalls.clear();
    SaveDialog dialog;
    (void)dialog.createPrompt.Set(c.createPrompt);
    (void)dialog.enableFilePath.Set(c.pathMustExist);
    (void)dialog.enableSizing.Set(c.sizing);
    if (c.hook) (void)dialog.callBack.Set(&RecordingHook);
    ui::FileDialogRequest seen;
    std::vector<intptr_t> answers;
    system_.SetFileDialogResponder([&](const ui::FileDialogRequest& request) {
      seen = request;
      // Without a hook there is nobody to notify, so the user's choice is returned at once.
      if (!request.notify) return std::optional<std::string>("/tmp/out/a.txt");
      answers.push_back(request.notify(ui::CDN_INITDONE, ""));
      answers.push_back(request.notify(ui::CDN_FOLDERCHANGE, "/tmp/out"));
      // The refusal is only collected here. The responder goes on to b.txt by itself, as a user
      // would after the dialog stayed open.
      answers.push_back(request.notify(ui::CDN_FILEOK, "/tmp/out/a.txt"));
      answers.push_back(request.notify(ui::CDN_FILEOK, "/tmp/out/b.txt"));
      return std::optional<std::string>("/tmp/out/b.txt");
    });
    ASSERT_TRUE(dialog.Show());
    EXPECT_EQ(seen.title, "");  // the dialog's own title
    EXPECT_EQ(seen.createPrompt, c.createPrompt);
    EXPECT_EQ(seen.pathMustExist, c.pathMustExist);
    EXPECT_EQ(seen.resizable, c.resizable);
    EXPECT_EQ(static_cast<bool>(seen.notify), c.hook);
    if (!c.hook) {
      EXPECT_TRUE(gHookCalls.empty());
      continue;
    }
    // The hook answers 0 to the first two notifications, 1 to refuse a.txt and 0 to accept b.txt.
    EXPECT_EQ(answers, (std::vector<intptr_t>{0, 0, 1, 0}));
    EXPECT_EQ(dialog.path.Get(), "/tmp/out/b.txt");
    // WM_INITDIALOG and four notifications. This has to be an ASSERT, because the entries are
    // indexed below.
    ASSERT_EQ(gHookCalls.size(), 5u);
    // The hook is given the address of the dialog's own record, both as lParam at the start and
    // inside every notification.
    const intptr_t record = reinterpret_cast<intptr_t>(&dialog.Record());
    EXPECT_EQ(gHookCalls[0].message, static_cast<uint32_t>(ui::WM_INITDIALOG));
    EXPECT_EQ(gHookCalls[0].param, record);
    const std::vector<std::pair<int32_t, std::string>> notified = {
        {ui::CDN_INITDONE, ""},
        {ui::CDN_FOLDERCHANGE, "/tmp/out"},
        {ui::CDN_FILEOK, "/tmp/out/a.txt"},
        {ui::CDN_FILEOK, "/tmp/out/b.txt"}};
    // Entry 0 is WM_INITDIALOG, so notification i is found at i + 1.
    for (size_t i = 0; i < notified.size(); ++i) {
      EXPECT_EQ(gHookCalls[i + 1].code, notified[i].first);
      EXPECT_EQ(gHookCalls[i + 1].path, notified[i].second);
      EXPECT_EQ(gHookCalls[i + 1].param, record);
      EXPECT_EQ(gHookCalls[i + 1].window, gHookCalls[0].window);
    }
    // The hook's dialog lives only while the file dialog is open.
    EXPECT_FALSE(system_.IsWindow(gHookCalls[0].window));
  }
}

TEST_F(DialogsTest, FolderBrowserPreselectsAndPicksFolders) {
  std::vector<std::string> shownFirst;
  system_.SetFolderDialogResponder([&](const ui::FolderDialogRequest& request) {
    shownFirst.push_back(request.initialFolder);
    return std::optional<std::string>("/home/player/pictures");
  });
  SelectDir browser;
  browser.noNetwork.Set(true);
  browser.systemOnly.Set(true);
  // Without network places the browser still picks a folder (not a computer).
  EXPECT_EQ(browser.Record().flags & 0x1000u, 0u);
  browser.init.Set("/home/player");
  // The starting folder is applied by the default callback. This one does nothing, so the first
  // Show reports an empty folder even though init is set; once the default is back, the second
  // reports "/home/player".
  browser.callBack.Set([](HWND, uint32_t, intptr_t, intptr_t) -> int32_t { return 0; });
  ASSERT_TRUE(browser.Show());
  browser.callBack.Set(nullptr);  // the default one again
  ASSERT_TRUE(browser.Show());
  EXPECT_EQ(shownFirst, (std::vector<std::string>{"", "/home/player"}));
  // A separate string, so the file name appended to it does not reach the browser's selection,
  // which is checked again at the end.
  std::string chosen = browser.select.Get();
  EXPECT_EQ(chosen, "/home/player/pictures");
  chosen += "/shot.bmp";
  EXPECT_EQ(chosen, "/home/player/pictures/shot.bmp");

  // An empty optional stands for a user who cancels.
  system_.SetFolderDialogResponder(
      [](const ui::FolderDialogRequest&) { return std::optional<std::string>(); });
  SelectDir cancelled;
  EXPECT_FALSE(cancelled.Show());
  EXPECT_EQ(browser.select.Get(), "/home/player/pictures");
}

}  // namespace
