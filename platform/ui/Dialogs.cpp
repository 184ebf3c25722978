/*
 * Builds dialog windows from templates, runs them modally, and makes property sheets and the
 * folder browser's callback window on the same window layer. DialogBox looks a template up,
 * CreateDialogWindow makes frame and controls, installs the procedure last and sends
 * WM_INITDIALOG, and RunModal shows the window and waits. The wait ends through the DialogOutcome
 * that EndDialog marks and RunModal shares, so the result outlives the window. A property sheet is
 * such a dialog too: its parameter points to a Sheet, and its pages are child dialogs. The
 * template registry has its own mutex.
 */
#include "platform/ui/Dialogs.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/DialogState.h"
#include "platform/ui/controls/TabModel.h"

namespace kvr::ui {

namespace {

constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;

std::mutex gTemplateMutex;
// Built at the first call, so an install made while other static objects are being constructed
// still finds the map ready. Call with gTemplateMutex held.
std::map<int32_t, const DialogTemplate*>& Templates() {
  static std::map<int32_t, const DialogTemplate*> templates;
  return templates;
}

// Pixels across per dialog unit, in quarters of a pixel: the dialog font's average character is
// 4 units wide.
struct DialogScale {
  // Six quarters to begin with: X(10) is 10 * 6 / 4 = 15 pixels. ScaleOf may raise it, which
  // widens positions and sizes alike; heights take no part.
  int32_t quartersX = DialogUnitsToPixelsX(4);

  int32_t X(int32_t units) const { return units * quartersX / 4; }
  ControlRect PixelsOf(int32_t x, int32_t y, int32_t width, int32_t height) const {
    return {X(x), DialogUnitsToPixelsY(y), X(width), DialogUnitsToPixelsY(height)};
  }
};

// A static text of one line (a label), whose text must fit its box.
bool IsOneLineLabel(const DialogItemTemplate& item) {
  if (std::string_view(item.className) != kStaticClass) return false;
  const uint32_t type = item.style & SS_TYPEMASK;
  // The width test keeps ScaleOf from dividing by zero. The height limit is two text lines of 12
  // pixels: 15 units give 22 pixels and count as one line, 16 give 24 and do not.
  return type != SS_ICON && type != SS_BITMAP && item.width > 0 &&
         DialogUnitsToPixelsY(item.height) < 2 * DialogUnitsToPixelsY(8);
}

// The template's scale across: the font's average character, or wider where a label's text in
// the font the controls use would not fit its box (a label that is cut off loses its meaning;
// a dialog laid out a little wider keeps its proportions).
DialogScale ScaleOf(WindowSystem& system, const DialogTemplate& dialog) {
  DialogScale scale;
  for (const DialogItemTemplate& item : dialog.items) {
    if (!IsOneLineLabel(item)) continue;
    const int32_t text = system.Host().DialogTextWidth(item.text);
    // Rounded up, so that the box is not narrower than the text: 72 pixels in 40 units give (288 +
    // 39) / 40 = 8 quarters, and X(40) is 80 pixels instead of 60. The neediest label decides.
    scale.quartersX = std::max(scale.quartersX, (text * 4 + item.width - 1) / item.width);
  }
  return scale;
}

WindowCreate CreateAt(const char* className, const std::string& text, const ControlRect& at,
                      uint32_t style) {
  WindowCreate create;
  create.className = className;
  create.title = text;
  create.x = at.x;
  create.y = at.y;
  create.width = at.width;
  create.height = at.height;
  create.style = style;
  return create;
}

Hwnd CreateChild(WindowSystem& system, Hwnd parent, const char* className, const std::string& text,
                 int32_t id, const ControlRect& at, uint32_t style, uint32_t exStyle) {
  WindowCreate create = CreateAt(className, text, at, style | WS_CHILD | WS_VISIBLE);
  create.exStyle = exStyle;
  create.parent = parent;
  create.id = id;
  return system.CreateWindow(create);
}

// The dialog window itself, before its controls; its procedure is set once it exists, so that
// the procedure's first message is WM_INITDIALOG.
Hwnd CreateDialogFrame(WindowSystem& system, const std::string& caption, const ControlRect& at,
                       uint32_t style, Hwnd parent, bool child) {
  WindowCreate create;
  create.className = kDialogClass;
  create.title = caption;
  create.x = at.x;
  create.y = at.y;
  create.width = at.width;
  create.height = at.height;
  // The template's own visibility and kind are dropped: the frame starts hidden, for RunModal or
  // ShowPage to show once it is filled, and `child` alone decides between child and captioned
  // popup.
  create.style =
      (style & ~(WS_VISIBLE | WS_CHILD | WS_POPUP)) | (child ? WS_CHILD : WS_POPUP | WS_CAPTION);
  if (child) {
    create.parent = parent;
  } else {
    create.owner = parent;
  }
  return system.CreateWindow(create);
}

// The first control that takes the focus: the first with WS_TABSTOP, else the first.
Hwnd FirstFocus(WindowSystem& system, Hwnd dialog) {
  const std::vector<Hwnd> children = system.Children(dialog);
  for (Hwnd child : children) {
    if ((system.GetStyle(child) & WS_TABSTOP) != 0 && system.IsEnabled(child)) return child;
  }
  return children.empty() ? 0 : children.front();
}

}  // namespace

void CentreWindow(WindowSystem& system, Hwnd dialog, Hwnd on) {
  int32_t cx = 0;
  int32_t cy = 0;
  if (on != 0) {
    const WindowRect target = system.GetWindowRect(on);
    cx = target.left + (target.right - target.left) / 2;
    cy = target.top + (target.bottom - target.top) / 2;
  } else {
    const DesktopMode desktop = system.Host().Desktop();
    cx = desktop.width / 2;
    cy = desktop.height / 2;
  }
  // Kept centred there as the window manager's frame comes.
  system.CentreWindow(dialog, cx, cy);
}

namespace {

// Sends WM_INITDIALOG and gives the focus as the procedure asks.
void InitDialog(WindowSystem& system, Hwnd dialog, DialogState& state, intptr_t param) {
  const Hwnd focus = FirstFocus(system, dialog);
  // A non-zero answer asks for the default focus, which was passed as wParam; zero means the
  // procedure has seen to the focus itself. A dialog already ended by its procedure gets none.
  if (system.SendMessage(dialog, WM_INITDIALOG, focus, param) != 0 && focus != 0 &&
      !state.outcome->ended) {
    system.SetFocus(focus);
  }
}

// Waits for a modal dialog that exists and is initialised; answers its result.
intptr_t RunModal(WindowSystem& system, Hwnd dialog, Hwnd owner, int32_t templateId) {
  auto* state = system.State<DialogState>(dialog);
  // A second owner of the outcome: the dialog's state belongs to its window, but the result is
  // read after DestroyWindow.
  const std::shared_ptr<DialogOutcome> outcome = state->outcome;
  ModalOwner hold(system, owner);
  if (!outcome->ended) system.ShowWindow(dialog, true);
  if (!outcome->ended) {
    // A responder can stand in for the user and end the dialog here, so the end is tested again
    // before waiting.
    if (const auto responder = system.DialogResponder()) responder(dialog, templateId);
  }
  // A window destroyed without EndDialog also ends the wait; the answer is then IDCANCEL.
  const auto done = [&] { return outcome->ended || !system.IsWindow(dialog); };
  if (!done() && !system.Host().RunModalLoop(system, done)) {
    // No user to wait for: the dialog is cancelled as Escape would.
    if (system.IsWindow(dialog)) DialogKey(system, dialog, kVkEscape);
    // The procedure need not end the dialog on a cancel, and a control may claim Escape for
    // itself, so the end is forced if it is still outstanding.
    if (!done()) EndDialog(system, dialog, IDCANCEL);
  }
  system.DestroyWindow(dialog);
  hold.Release();
  if (owner != 0 && system.IsWindow(owner)) system.SetFocus(owner);
  return outcome->ended ? outcome->result : intptr_t{IDCANCEL};
}

}  // namespace

void InstallDialogTemplates(std::span<const DialogTemplate> templates) {
  std::lock_guard lock(gTemplateMutex);
  // Stores the address of each template, not a copy, so the caller's array must stay alive and in
  // place for as long as it can be looked up.
  for (const DialogTemplate& dialog : templates) Templates()[dialog.id] = &dialog;
}

// The pointer stays usable after the lock is released, as it leads to the installer's array and
// not into the map.
const DialogTemplate* FindDialogTemplate(int32_t id) {
  std::lock_guard lock(gTemplateMutex);
  const auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : it->second;
}

Hwnd CreateDialogWindow(WindowSystem& system, const DialogTemplate& dialog, Hwnd parent,
                        DialogProc proc, intptr_t param, bool child) {
  const DialogScale scale = ScaleOf(system, dialog);
  const ControlRect box = scale.PixelsOf(dialog.x, dialog.y, dialog.width, dialog.height);
  const Hwnd window = CreateDialogFrame(system, os::Utf8ToCp932Lossy(dialog.caption), box,
                                        dialog.style, parent, child);
  auto* state = system.State<DialogState>(window);
  if (state == nullptr) return 0;
  // Set before the procedure is installed, so that DialogParam already answers during
  // WM_INITDIALOG.
  state->templateId = dialog.id;
  state->param = param;
  for (const DialogItemTemplate& item : dialog.items) {
    CreateChild(system, window, item.className, os::Utf8ToCp932Lossy(item.text), item.id,
                scale.PixelsOf(item.x, item.y, item.width, item.height), item.style, item.exStyle);
  }
  // Centred on the owner or, with none, on the desktop. This comes before WM_INITDIALOG, so that a
  // position chosen by the procedure is not overwritten.
  if (!child && (dialog.style & DS_CENTER) != 0) CentreWindow(system, window, parent);
  state->proc = proc;
  InitDialog(system, window, *state, param);
  return window;
}

intptr_t DialogBox(WindowSystem& system, int32_t templateId, Hwnd owner, DialogProc proc,
                   intptr_t param) {
  // From another thread the whole call is repeated on the window thread. Capturing by reference
  // works because this call returns the inner result, so the arguments outlive the lambda.
  if (!system.IsWindowThread()) {
    return system.RunOnWindowThread(
        [&] { return DialogBox(system, templateId, owner, proc, param); });
  }
  const DialogTemplate* dialog = FindDialogTemplate(templateId);
  if (dialog == nullptr) return -1;
  const Hwnd window = CreateDialogWindow(system, *dialog, owner, proc, param, /*child=*/false);
  if (window == 0) return -1;
  return RunModal(system, window, owner, templateId);
}

// Marks the end and hides the window without destroying it: RunModal does that once it sees the
// mark, so the procedure can finish handling its message. A second call before then replaces the
// result.
bool EndDialog(WindowSystem& system, Hwnd dialog, intptr_t result) {
  auto* state = system.State<DialogState>(dialog);
  if (state == nullptr) return false;
  state->outcome->ended = true;
  state->outcome->result = result;
  system.ShowWindow(dialog, false);
  system.Host().Wake();
  return true;
}

Hwnd DialogOf(WindowSystem& system, Hwnd window) {
  for (Hwnd at = window; at != 0; at = system.GetParent(at)) {
    if (system.State<DialogState>(at) != nullptr) return at;
  }
  return 0;
}

intptr_t DialogParam(WindowSystem& system, Hwnd dialog) {
  const auto* state = system.State<DialogState>(dialog);
  return state != nullptr ? state->param : 0;
}

namespace {

// The dialog that the keys of `dialog` go to: a child dialog (a property sheet's page) hands
// them to the dialog it lies in, so that Enter and Escape in a page are the sheet's OK and
// Cancel.
Hwnd KeyTarget(WindowSystem& system, Hwnd dialog) {
  Hwnd target = dialog;
  // Climbs through nested child dialogs until one is top-level or has no dialog around it. The
  // search starts at the parent, because DialogOf would answer the target itself.
  while ((system.GetStyle(target) & WS_CHILD) != 0) {
    const Hwnd outer = DialogOf(system, system.GetParent(target));
    if (outer == 0) break;
    target = outer;
  }
  return target;
}

bool IsWithin(WindowSystem& system, Hwnd window, Hwnd ancestor) {
  for (Hwnd at = window; at != 0; at = system.GetParent(at)) {
    if (at == ancestor) return true;
  }
  return false;
}

}  // namespace

bool DialogKey(WindowSystem& system, Hwnd dialog, uint32_t key) {
  if (key != kVkReturn && key != kVkEscape) return false;
  const Hwnd target = KeyTarget(system, dialog);
  const Hwnd focus = system.GetFocus();
  // Only a control inside the target is asked: when a dialog window itself has the focus, or the
  // focus lies elsewhere, the key goes straight to the target.
  if (focus != 0 && system.State<DialogState>(focus) == nullptr &&
      IsWithin(system, focus, target)) {
    const intptr_t code = system.SendMessage(focus, WM_GETDLGCODE, key, 0);
    if ((static_cast<uint32_t>(code) & DLGC_WANTALLKEYS) != 0) return false;
  }
  system.SendMessage(target, WM_COMMAND, key == kVkReturn ? IDOK : IDCANCEL, 0);
  return true;
}

// ---- Property sheets -------------------------------------------------------------------------

namespace {

constexpr int32_t kSheetMargin = 7;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;

// Working state of one open sheet. It lives on PropertySheet's stack while the window's parameter
// points to it, which holds because RunModal destroys the window before PropertySheet returns.
// `templates`, `pages` and the request's pages share one index.
struct Sheet {
  const SheetRequest* request = nullptr;
  std::vector<const DialogTemplate*> templates;
  std::vector<Hwnd> pages;  // 0 until first shown
  int32_t current = -1;
  ControlRect pageArea;
  // Set by Apply and not taken back, so that a later Cancel still answers 1.
  bool applied = false;
};

Sheet* SheetOf(WindowSystem& system, Hwnd sheet) {
  return reinterpret_cast<Sheet*>(DialogParam(system, sheet));
}

intptr_t NotifyPage(WindowSystem& system, Hwnd page, int32_t code) {
  if (page == 0) return 0;
  NotifyHeader header{page, 0, code};
  return system.SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&header));
}

void ShowPage(WindowSystem& system, Hwnd window, Sheet& sheet, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= sheet.pages.size()) return;
  if (sheet.current >= 0 && sheet.current != index) {
    system.ShowWindow(sheet.pages[static_cast<size_t>(sheet.current)], false);
  }
  Hwnd& page = sheet.pages[static_cast<size_t>(index)];
  // Made at the first showing and then kept, so a page's input survives a change of tab. While its
  // WM_INITDIALOG runs, `current` still names the page before it, or -1.
  if (page == 0) {
    const SheetPage& wanted = sheet.request->pages[static_cast<size_t>(index)];
    page = CreateDialogWindow(system, *sheet.templates[static_cast<size_t>(index)], window,
                              wanted.proc, wanted.param, /*child=*/true);
    system.MoveWindow(page, sheet.pageArea.x, sheet.pageArea.y);
    system.SetClientSize(page, sheet.pageArea.width, sheet.pageArea.height);
  }
  sheet.current = index;
  system.ShowWindow(page, true);
  // Keeps the tab in step when the page was chosen by PSM_SETCURSEL and not by a click.
  system.SendMessage(system.GetDlgItem(window, kSheetTabId), TCM_SETCURSEL,
                     static_cast<uintptr_t>(index), 0);
  NotifyPage(system, page, PSN_SETACTIVE);
}

void Apply(WindowSystem& system, Sheet& sheet) {
  for (Hwnd page : sheet.pages) NotifyPage(system, page, PSN_APPLY);
  sheet.applied = true;
}

void Build(WindowSystem& system, Hwnd window, Sheet& sheet) {
  const Hwnd tab = system.GetDlgItem(window, kSheetTabId);
  for (const DialogTemplate* page : sheet.templates) {
    const std::string caption = os::Utf8ToCp932Lossy(page->caption);
    TabItemRecord item;
    item.mask = TCIF_TEXT;
    item.text = const_cast<char*>(caption.c_str());
    // The size of `pages` before the push is the tab's position: 0 for the first, 1 for the
    // second. The caption's buffer lasts only for this round of the loop.
    system.SendMessage(tab, TCM_INSERTITEM, sheet.pages.size(), reinterpret_cast<intptr_t>(&item));
    sheet.pages.push_back(0);
  }
  ShowPage(system, window, sheet, 0);
}

intptr_t SheetCommand(WindowSystem& system, Hwnd window, Sheet& sheet, uint32_t id) {
  switch (id) {
    case IDOK:
      Apply(system, sheet);
      EndDialog(system, window, 1);
      return 1;
    case IDCANCEL:
      for (Hwnd page : sheet.pages) NotifyPage(system, page, PSN_RESET);
      EndDialog(system, window, sheet.applied ? 1 : 0);
      return 1;
    case kSheetApplyId:
      Apply(system, sheet);
      system.EnableWindow(system.GetDlgItem(window, kSheetApplyId), false);
      return 1;
    default:
      return 0;
  }
}

// Answers in two ways: the return value says whether the message was handled, and a result for the
// sender goes through DM_SETMSGRESULT. That keeps a result of 0 apart from a message left
// unhandled.
intptr_t SheetProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowSystem& system = *WindowSystem::Current();
  Sheet* sheet = SheetOf(system, window);
  if (sheet == nullptr) return 0;
  switch (message) {
    case WM_INITDIALOG:
      Build(system, window, *sheet);
      return 1;
    case WM_COMMAND:
      return SheetCommand(system, window, *sheet, LowWord(wParam));
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
      if (header == nullptr || header->id != static_cast<uintptr_t>(kSheetTabId)) return 0;
      if (header->code == TCN_SELCHANGING && sheet->current >= 0) {
        // A page that answers non-zero to PSN_KILLACTIVE keeps the sheet on it.
        const intptr_t keep =
            NotifyPage(system, sheet->pages[static_cast<size_t>(sheet->current)], PSN_KILLACTIVE);
        // 1 refuses the change of tab; 0 lets it go on to TCN_SELCHANGE, where the new page is
        // shown.
        system.SendMessage(window, DM_SETMSGRESULT, 0, keep != 0 ? 1 : 0);
        return 1;
      }
      if (header->code == TCN_SELCHANGE) {
        const auto index =
            static_cast<int32_t>(system.SendMessage(header->from, TCM_GETCURSEL, 0, 0));
        ShowPage(system, window, *sheet, index);
      }
      return 1;
    }
    case PSM_SETCURSEL:
      // Goes straight to the page, without the PSN_KILLACTIVE question that a click on a tab
      // brings.
      ShowPage(system, window, *sheet, static_cast<int32_t>(wParam));
      return 1;
    case PSM_GETCURRENTPAGEHWND:
      system.SendMessage(
          window, DM_SETMSGRESULT, 0,
          sheet->current >= 0 ? sheet->pages[static_cast<size_t>(sheet->current)] : 0);
      return 1;
    case PSM_GETTABCONTROL:
      system.SendMessage(window, DM_SETMSGRESULT, 0, system.GetDlgItem(window, kSheetTabId));
      return 1;
    case PSM_CHANGED:
      system.EnableWindow(system.GetDlgItem(window, kSheetApplyId), true);
      return 1;
    case PSM_PRESSBUTTON: {
      const uint32_t ids[] = {static_cast<uint32_t>(kSheetApplyId), IDOK, IDCANCEL};
      if (wParam < 3) system.SendMessage(window, WM_COMMAND, ids[wParam], 0);
      return 1;
    }
    default:
      return 0;
  }
}

// The sheet's window: a tab control over the largest page, and the buttons below it.
Hwnd CreateSheetWindow(WindowSystem& system, const SheetRequest& request, Sheet& sheet) {
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  for (const DialogTemplate* page : sheet.templates) {
    // Width and height are maximised separately, since the widest page need not be the tallest.
    // Each page is measured with its own scale, the one CreateDialogWindow will lay it out with.
    pageWidth = std::max(pageWidth, ScaleOf(system, *page).X(page->width));
    pageHeight = std::max(pageHeight, DialogUnitsToPixelsY(page->height));
  }
  const int32_t tabWidth = pageWidth + 2 * TabModel::kMargin;
  const int32_t tabHeight = pageHeight + TabModel::kStripHeight + 2 * TabModel::kMargin;
  const int32_t width = tabWidth + 2 * kSheetMargin;
  // Three margins down: above the tab control, between it and the buttons, and below the buttons.
  const int32_t height = tabHeight + 3 * kSheetMargin + kButtonHeight;
  const Hwnd window = CreateDialogFrame(system, request.caption, {0, 0, width, height},
                                        DS_MODALFRAME, request.owner, /*child=*/false);
  auto* state = system.State<DialogState>(window);
  if (state == nullptr) return 0;
  state->param = reinterpret_cast<intptr_t>(&sheet);
  CreateChild(system, window, kTabControlClass, "", kSheetTabId,
              {kSheetMargin, kSheetMargin, tabWidth, tabHeight}, WS_TABSTOP, 0);
  WindowRect area{kSheetMargin, kSheetMargin, kSheetMargin + tabWidth, kSheetMargin + tabHeight};
  // Shrinks the tab control's box to the part left for a page, which ShowPage then fits every page
  // to.
  system.SendMessage(system.GetDlgItem(window, kSheetTabId), TCM_ADJUSTRECT, 0,
                     reinterpret_cast<intptr_t>(&area));
  sheet.pageArea = {area.left, area.top, area.right - area.left, area.bottom - area.top};
  const struct {
    int32_t id;
    const char* text;
  } buttons[] = {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}, {kSheetApplyId, "適用"}};
  // Right-aligned, three buttons and two gaps: a width of 400 gives 400 - 7 - 225 - 14 = 154, so
  // they start at 154, 236 and 318, and the last ends at 393, one margin from the edge.
  int32_t x = width - kSheetMargin - 3 * kButtonWidth - 2 * kSheetMargin;
  const int32_t y = height - kSheetMargin - kButtonHeight;
  for (const auto& button : buttons) {
    const Hwnd made = CreateChild(system, window, kButtonClass, os::Utf8ToCp932Lossy(button.text),
                                  button.id, {x, y, kButtonWidth, kButtonHeight},
                                  WS_TABSTOP | (button.id == IDOK ? BS_DEFPUSHBUTTON : 0u), 0);
    // Made even when the request wants no Apply, only hidden, so that the code enabling and
    // disabling it by id needs no special case.
    if (button.id == kSheetApplyId) {
      system.EnableWindow(made, false);
      system.ShowWindow(made, !request.noApply);
    }
    x += kButtonWidth + kSheetMargin;
  }
  CentreWindow(system, window, request.owner);
  // Installed last, because WM_INITDIALOG makes Build add the tabs and open the first page, which
  // needs the tab control, `pageArea` and the parameter.
  state->proc = &SheetProc;
  InitDialog(system, window, *state, state->param);
  return window;
}

}  // namespace

intptr_t PropertySheet(WindowSystem& system, const SheetRequest& request) {
  if (!system.IsWindowThread()) {
    return system.RunOnWindowThread([&] { return PropertySheet(system, request); });
  }
  Sheet sheet;
  sheet.request = &request;
  for (const SheetPage& page : request.pages) {
    const DialogTemplate* found = FindDialogTemplate(page.templateId);
    // Templates are looked up before any window is made, so a missing page fails the call with
    // nothing to undo.
    if (found == nullptr) return -1;
    sheet.templates.push_back(found);
  }
  if (sheet.templates.empty()) return -1;
  const Hwnd window = CreateSheetWindow(system, request, sheet);
  if (window == 0) return -1;
  if (request.callback != nullptr) request.callback(window, PSCB_INITIALIZED, 0);
  return RunModal(system, window, request.owner, 0);
}

// ---- Folder browser --------------------------------------------------------------------------

namespace {

// The browser's window while its callback runs: it keeps the folder asked for.
intptr_t BrowserProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowSystem& system = *WindowSystem::Current();
  // The window's title is the storage for the folder: BrowseForFolder reads it back after the
  // callback. A non-zero wParam says that lParam is a path as text.
  if (message == BFFM_SETSELECTIONA && wParam != 0 && lParam != 0) {
    system.SetWindowText(window, reinterpret_cast<const char*>(lParam));
    return 1;
  }
  return system.DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

std::optional<std::string> BrowseForFolder(WindowSystem& system, FolderDialogRequest request,
                                           BrowseCallback callback, intptr_t data) {
  if (callback != nullptr) {
    WindowCreate create;
    create.className = "#browse";
    create.title = request.initialFolder;
    create.proc = &BrowserProc;
    create.owner = request.owner;
    create.style = WS_POPUP | WS_CAPTION;
    const Hwnd browser = system.CreateWindow(create);
    if (browser != 0) {
      callback(browser, BFFM_INITIALIZED, 0, data);
      // What the callback made of the browser's window is the dialog's.
      request.initialFolder = system.GetWindowText(browser);
      request.topMost = system.IsTopMost(browser);
      // Gone before the folder dialog opens, so the handle given to the callback is good only
      // during that call.
      system.DestroyWindow(browser);
    }
  }
  return system.ShowFolderDialog(request);
}

}  // namespace kvr::ui
