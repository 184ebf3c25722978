#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowHost.h"

namespace kvr::ui {

class WindowSystem;

// Dialogs built from templates and run by the window layer, with dialog procedures written as
// for the system's dialog manager: WM_INITDIALOG, WM_COMMAND from the controls (IDOK for Enter,
// IDCANCEL for Escape and for closing), WM_NOTIFY, and EndDialog. All on the window thread;
// the modal calls are marshalled there from other threads.

// A dialog window with its controls; WM_INITDIALOG has been sent. A child dialog (a property
// sheet's page) is placed in `parent`; a top-level one is owned by it. 0 on failure.
Hwnd CreateDialogWindow(WindowSystem& system, const DialogTemplate& dialog, Hwnd parent,
                        DialogProc proc, intptr_t param, bool child);
// Runs a modal dialog owned by `owner` (disabled meanwhile) until EndDialog; answers its
// result, or -1 when the template is missing or the dialog cannot be made. Without a user (a
// host that cannot wait and no responder that ends it) the dialog is cancelled as by Escape.
intptr_t DialogBox(WindowSystem& system, int32_t templateId, Hwnd owner, DialogProc proc,
                   intptr_t param);
bool EndDialog(WindowSystem& system, Hwnd dialog, intptr_t result);
// The dialog manager's keys: Enter gives WM_COMMAND IDOK and Escape IDCANCEL, to the dialog or,
// for a child dialog (a property sheet's page), to the dialog it lies in; unless the control with
// the focus wants every key (WM_GETDLGCODE). True when the key was taken.
bool DialogKey(WindowSystem& system, Hwnd dialog, uint32_t key);
// The dialog that a window belongs to (itself, or the nearest dialog among its parents).
Hwnd DialogOf(WindowSystem& system, Hwnd window);
// Centres a window on `on`, or on the desktop when `on` is 0; the frame the display gives it keeps
// it centred there.
void CentreWindow(WindowSystem& system, Hwnd window, Hwnd on);
// The state of a dialog window, for the display and tests.
intptr_t DialogParam(WindowSystem& system, Hwnd dialog);

// A property sheet: a modal dialog with a tab per page, OK, Cancel and Apply. Pages are child
// dialogs made from their templates when first shown; OK and Apply send PSN_APPLY to the pages
// made so far, Cancel PSN_RESET; closing the sheet destroys the pages (WM_DESTROY).
struct SheetPage {
  int32_t templateId = 0;
  DialogProc proc = nullptr;
  intptr_t param = 0;
};
using SheetCallback = int32_t (*)(Hwnd sheet, uint32_t message, intptr_t lParam);
struct SheetRequest {
  Hwnd owner = 0;
  std::string caption;  // Shift-JIS
  std::vector<SheetPage> pages;
  bool noApply = false;
  SheetCallback callback = nullptr;
};
inline constexpr int32_t kSheetTabId = 0x3020;
inline constexpr int32_t kSheetApplyId = 0x3021;
// 1 when the sheet was closed with OK (or Apply was used), 0 when cancelled, -1 on error.
intptr_t PropertySheet(WindowSystem& system, const SheetRequest& request);

// The folder browser: `callback` gets BFFM_INITIALIZED with the browser's window and `data`,
// and may send it BFFM_SETSELECTIONA to choose the folder shown first, or make it topmost (kept
// above the desktop's other windows). The chosen folder, or nothing when cancelled.
std::optional<std::string> BrowseForFolder(WindowSystem& system, FolderDialogRequest request,
                                           BrowseCallback callback, intptr_t data);

}  // namespace kvr::ui
