#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/BoxEcho.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/PointerSnapshot.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/WindowState.h"

namespace kvr::ui {

struct WindowCreate {
  std::string className;
  std::string title;  // Shift-JIS
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Hwnd parent = 0;
  WindowProc proc = nullptr;
  int32_t id = 0;      // a child's control id
  Hwnd owner = 0;      // a top-level window's owner (a dialog's main window)
  intptr_t param = 0;  // handed to the class's state factory
};

// One item of a menu.
struct MenuItemInfo {
  std::string text;  // Shift-JIS; empty for a separator
  uint32_t id = 0;
  bool separator = false;
  bool checked = false;
  bool grayed = false;
  bool rightJustify = false;
  uintptr_t data = 0;
  Hmenu subMenu = 0;
};

// The windows, menus, message queue and timers of the process, served on one window thread.
//
// Where each property of a top-level window is true. Without a display (headless) the record is
// all there is. On a display the record asks the display for a change and then follows what the
// display says; the truths live in the X server and the window manager:
// - place and size: the server's geometry of the window (of the frame under a manager). Each
//   top-level window's reconciler (QtWindowReconciler) compares it with the record and asks for
//   what differs, a few times at most: the record's place as the frame's corner (north-west
//   gravity), never a place worked out from a frame, with the window's size; once the record's
//   rectangle was reached (or given up), what the server shows is the window's and the record
//   follows it;
// - frame: the manager's _NET_FRAME_EXTENTS, only while a live manager (the root names a manager's
//   window that names itself) frames the shown window; before that the one it gives a window with
//   the same size and decoration hints (asked of it with windows of our own); plus the menu bar;
// - full screen: the presenter's wish, which the reconciler asks of the manager as its
//   _NET_WM_STATE (before the window is first mapped, as the state it is mapped in); without a
//   manager the window itself covers the screen and is raised over the desktop. While the window
//   covers the screen the record keeps the rectangle it had as a window, which is asked back
//   once the manager has let the window go;
// - minimised and maximised: the manager's WM_STATE and _NET_WM_STATE, followed as they change;
//   nothing minimises a window without a manager;
// - kept above and stacking: the server's stacking of the root's children, and the manager's
//   _NET_WM_STATE_ABOVE (set on the window by the process itself without a manager); GetZOrder
//   reads them, IsTopMost is the wish.
// The pointer's truth is one record that the window thread keeps: where the display last said it
// was (motion, entering and leaving, clicks, reads of the display while it is outside the
// windows) or where SetCursorPos put it, in the view's pixels of one window. The window that shows
// the game's pictures (its presenter's) is also served without the lock: one snapshot of that
// window, its presenter's fitting and the record (PointerSnapshot) is published under the lock
// whenever one of them changes, valid from the moment the fitting exists and cleared when the
// presenter goes; a reader maps the snapshot's place through the snapshot's fitting. Each
// publication that changes the snapshot counts in input::PollStamp, so that a poller may keep
// what it read until the count moves.
// The X side of all of it is read through one module (platform/ui/qt/QtXcb).
//
// What was last drawn into a window's client area: pixels 0xFFRRGGBB, rows top to bottom.
struct ClientPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint64_t number = 0;  // 1 for the first picture drawn into the window
};

// Threading: the window thread is the thread that calls BindWindowThread (the main thread).
// Window procedures, boxes and pop-up menus run only there. Any thread may post; a send from
// another thread is queued for the window thread and waits until it has been handled, or until
// CancelSends (shutdown) releases it with result 0. State queries may come from any thread.
class WindowSystem {
 public:
  explicit WindowSystem(WindowHost& host);
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // The process's window system, for the class library's window wrappers; null when none.
  // Inline: every poll of the pointer asks it.
  static WindowSystem* Current() { return current_.load(std::memory_order_acquire); }
  static void SetCurrent(WindowSystem* system);

  void BindWindowThread();
  bool IsWindowThread() const;
  WindowHost& Host() { return host_; }

  // Window classes: a window created without a procedure takes its class's; a class with a
  // state factory gives each of its windows a state. The standard controls and the dialog
  // class are registered by the constructor; their procedures serve the current system.
  bool RegisterClass(const std::string& className, WindowProc proc,
                     WindowStateFactory factory = nullptr);

  // Windows. Create sends WM_CREATE before it returns; Destroy sends WM_DESTROY.
  Hwnd CreateWindow(const WindowCreate& create);
  bool DestroyWindow(Hwnd window);
  bool IsWindow(Hwnd window) const;
  Hwnd FindWindow(const std::string& className, const std::string& title) const;
  std::vector<Hwnd> Children(Hwnd window) const;
  // The windows with the window's parent, the window among them: the top-level windows for a
  // top-level window. Empty without the window.
  std::vector<Hwnd> Siblings(Hwnd window) const;

  // Subclassing: installs a procedure and answers the one it replaced.
  WindowProc SetWindowProc(Hwnd window, WindowProc proc);
  WindowProc GetWindowProc(Hwnd window) const;
  static intptr_t CallWindowProc(WindowProc proc, Hwnd window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);
  // Default handling: WM_CLOSE destroys the window; everything else answers 0.
  intptr_t DefWindowProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Messages.
  bool PostMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t SendMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Runs a function on the window thread and answers its result (0 when cancelled).
  intptr_t RunOnWindowThread(const std::function<intptr_t()>& work);
  void PostQuitMessage(int code);
  // Releases every waiting send with 0; later sends from other threads answer 0 at once.
  void CancelSends();
  // Window thread: serves the sends that other threads wait in, while this thread itself waits
  // for one of them (so that neither waits for the other).
  void ServeSends();
  bool SendsCancelled() const;
  // Window thread: serves waiting sends, then takes one posted (or timer) message. False when
  // nothing is waiting.
  bool PeekMessage(Msg& msg);
  intptr_t DispatchMessage(const Msg& msg);
  // Window thread: serves sends and dispatches posted and timer messages until none is waiting,
  // passing each posted message to the filter first (modeless dialogs, accelerators); a message
  // that the filter takes is not dispatched. WM_QUIT ends the host's loop.
  void Pump();
  void SetMessageFilter(std::function<bool(const Msg&)> filter);
  // The loop of a display-less host: pumps and waits until WM_QUIT; answers the quit code.
  int RunBlockingLoop();
  bool QuitPosted() const;
  // Forgets a quit that ended an earlier loop (a loop may run again afterwards).
  void ClearQuit();
  // When the next timer is due, if any.
  std::optional<std::chrono::steady_clock::time_point> NextTimerDue() const;

  // Timers: WM_TIMER with the id every period; setting an id again replaces it.
  bool SetTimer(Hwnd window, uint32_t id, uint32_t periodMs);
  bool KillTimer(Hwnd window, uint32_t id);

  // Window state.
  // A window's text is what the window makes of WM_SETTEXT: the title of a window, the content
  // of an edit control. Any thread (a send from others); false when the window refused it.
  bool SetWindowText(Hwnd window, const std::string& text);
  // The text the window keeps: its title, or a control's content as the control last stored it.
  std::string GetWindowText(Hwnd window) const;
  // Stores the text a window keeps, as DefWindowProc's WM_SETTEXT does; a control whose content
  // changed stores its content here, so that the text read is always the content.
  bool StoreWindowText(Hwnd window, const std::string& text);
  std::string GetClassName(Hwnd window) const;
  // The whole window: a top-level window on the desktop with the frame that a window manager
  // draws around it and its menu bar (FrameInsets), a child in its parent's client area.
  WindowRect GetWindowRect(Hwnd window) const;
  // The whole top-level window as the display shows it at this moment, asked of the display (a
  // round trip), for a rectangle kept for good: the record follows the display's events, and one
  // that came just now may not have reached it yet. The record's rectangle where there is no
  // display to ask or the window is not shown. Window thread.
  WindowRect ShownWindowRect(Hwnd window);
  WindowRect GetClientRect(Hwnd window) const;  // origin 0, 0
  // Where the client area's top-left corner lies on the desktop.
  bool ClientOrigin(Hwnd window, int32_t& x, int32_t& y) const;
  // Puts the whole window's top-left corner (a top-level window's frame's) at (x, y).
  bool MoveWindow(Hwnd window, int32_t x, int32_t y);
  // Centres the whole window on (x, y). Until the display says the window's frame is the one it
  // gives it (FrameFinal), a frame or menu bar that the window gets keeps it centred there.
  bool CentreWindow(Hwnd window, int32_t x, int32_t y);
  // The display's side: the window's frame is the one the display gives it (it is shown, and a
  // window manager has framed it); a frame that changes from now on keeps the window's corner.
  void FrameFinal(Hwnd window);
  // The client size; the window grows or shrinks around it (a menu bar that comes or goes
  // leaves it as it is).
  bool SetClientSize(Hwnd window, int32_t width, int32_t height);
  // The whole window's size; the client area is what the frame and the menu bar leave of it, also
  // when the display frames the window only later.
  bool SetWindowSize(Hwnd window, int32_t width, int32_t height);
  uint32_t GetStyle(Hwnd window) const;
  bool SetStyle(Hwnd window, uint32_t style);
  uint32_t GetExStyle(Hwnd window) const;
  bool SetExStyle(Hwnd window, uint32_t style);
  bool ShowWindow(Hwnd window, bool show);
  bool IsVisible(Hwnd window) const;
  // Asks the display to minimise a top-level window; the state it takes comes back through
  // ReportShowState (without a display the record follows at once). False where the display
  // cannot minimise it (no window manager runs on X); a window manager may refuse too.
  bool Minimize(Hwnd window);
  bool IsMinimized(Hwnd window) const;
  bool IsMaximized(Hwnd window) const;
  // A disabled window takes no input (nor do its children); the display refuses it.
  bool EnableWindow(Hwnd window, bool enable);
  bool IsEnabled(Hwnd window) const;
  // The window that takes the input of a disabled top-level window: the newest visible, enabled
  // window it owns (through owned windows that are disabled in turn); 0 when there is none.
  Hwnd EnabledPopup(Hwnd owner) const;
  // The place among the siblings (the top-level windows of the desktop for a top-level window):
  // HWND_TOP, HWND_BOTTOM or just under the window whose handle is given; HWND_TOPMOST and
  // HWND_NOTOPMOST set or clear SetTopMost. The display carries it out; false without a window,
  // or when the display refused.
  bool SetZOrder(Hwnd window, intptr_t insertAfter);
  // The place as the display stacks the window now (WindowHost::StackPlace); where it cannot
  // say, the last place set that the display took (HWND_TOPMOST while topmost).
  intptr_t GetZOrder(Hwnd window);
  // The display's side: the user or the desktop moved the window to (x, y) or gave its client
  // area a new size. The record follows, and the window hears WM_MOVE or WM_SIZE (posted).
  void ReportMoved(Hwnd window, int32_t x, int32_t y);
  void ReportResized(Hwnd window, int32_t width, int32_t height);
  // The display's side: the window's frame or menu bar changed. The window keeps its corner and
  // the size last asked of it (its client size, or the whole size from SetWindowSize); true when
  // the client area changed size with it (the window hears WM_SIZE and the display is to show
  // the new size).
  bool ReportFrame(Hwnd window, FrameInsets frame);
  // The display's side: the window was minimised, maximised or restored (SIZE_MINIMIZED,
  // SIZE_MAXIMIZED, SIZE_RESTORED), by the player, the window manager or a request. The window
  // hears WM_SIZE of that kind when its state changed.
  void ReportShowState(Hwnd window, uint32_t kind);
  // A window keeps a small and a big icon (ICON_SMALL, ICON_BIG); WM_SETICON sets one of them
  // (answering the one it replaced) and WM_GETICON answers it. The display shows the big one,
  // or the small one when there is no big one; GetIcon without a type answers that one.
  uintptr_t GetIcon(Hwnd window) const;
  uintptr_t GetIcon(Hwnd window, uint32_t type) const;
  bool SetIcon(Hwnd window, uintptr_t icon, uint32_t type = ICON_BIG);
  // Icons: a picture kept under a handle (never 0) until destroyed; the display shows the
  // picture of the icon a window has, and of the icon or bitmap a static control has.
  uintptr_t CreateIcon(IconImage image);
  bool DestroyIcon(uintptr_t icon);
  std::optional<IconImage> GetIconImage(uintptr_t icon) const;
  // Fonts: kept under a handle (never 0) until destroyed; destroy one once no window shows it.
  // A window shows its text in the font it was given (WM_SETFONT with the handle in wParam,
  // which WM_GETFONT answers); 0 is the desktop's font.
  uintptr_t CreateFont(FontSpec font);
  bool DestroyFont(uintptr_t font);
  std::optional<FontSpec> GetFontSpec(uintptr_t font) const;
  uintptr_t GetFont(Hwnd window) const;
  bool SetFont(Hwnd window, uintptr_t font);
  Hwnd GetParent(Hwnd window) const;  // the parent of a child; 0 for a top-level window
  Hwnd GetOwner(Hwnd window) const;
  // A child's control id; the child of a window that has the id (0 when none).
  int32_t GetDlgCtrlID(Hwnd window) const;
  Hwnd GetDlgItem(Hwnd window, int32_t id) const;
  // Window thread: the state of the window's class, null when it has none.
  WindowState* GetState(Hwnd window) const;
  template <typename T>
  T* State(Hwnd window) const {
    return dynamic_cast<T*>(GetState(window));
  }
  // A control's content changed: tells the display (window thread).
  void ContentChanged(Hwnd window);
  // The display shows the window's changes now, before the caller goes on (window thread); false
  // when there is no such window.
  bool UpdateWindow(Hwnd window);
  bool SetImeOpen(Hwnd window, bool open);
  bool IsImeOpen(Hwnd window) const;
  // Kept above its siblings that are not: a child above the other children of its parent, a
  // top-level window above the desktop's windows. The record is the engine's wish; where the
  // display refuses it (a window manager may), GetZOrder says so.
  bool SetTopMost(Hwnd window, bool topMost);
  bool IsTopMost(Hwnd window) const;
  // A top-level window's accelerator table: its keys become the window's commands (WM_COMMAND,
  // posted) whatever control inside the window has the focus, before the control sees them.
  bool SetAccelerators(Hwnd window, std::vector<AcceleratorKey> keys);
  // The command of a key pressed in the window; none when its table has no such key.
  std::optional<uint32_t> AcceleratorCommand(Hwnd window, uint32_t key, uint32_t modifiers) const;

  // Focus, activation and capture as the display reports them.
  Hwnd GetForegroundWindow() const;
  Hwnd GetFocus() const;
  Hwnd GetCapture() const;
  // Moves the focus (on the window thread; marshalled otherwise): WM_KILLFOCUS to the old
  // window, WM_SETFOCUS to the new one, and the display follows.
  bool SetFocus(Hwnd window);
  // The display's side: the user moved the focus to the window. A hidden child that has the
  // focus keeps it when the display reports its top-level window instead (it gives no hidden
  // window the keyboard; the host passes the keys on to it).
  void ReportFocus(Hwnd window);
  // The display's side: the window took the focus as its top-level window was activated, by the
  // display's own choice, which passes over a window the display has not shown (yet, or at all: a
  // hidden window can have the focus). A child window of the same top-level window that has the
  // focus keeps it, and the display is told to follow; otherwise the record follows the display.
  void ReportActivationFocus(Hwnd window);
  // Raises the top-level window that holds the window and gives it the keyboard (any thread).
  // The display reports the activation once it has happened (ReportActivation), so that
  // GetForegroundWindow answers what the desktop did; without a display the record follows at
  // once.
  bool SetForegroundWindow(Hwnd window);
  bool SetCapture(Hwnd window);
  bool ReleaseCapture();
  // The display's side: the top-level window became active or inactive (WM_ACTIVATE).
  void ReportActivation(Hwnd window, bool active);
  // The display's side: the program became active (one of its windows took the keyboard from
  // another program's) or inactive; every top-level window hears it (WM_ACTIVATEAPP). Moving
  // the keyboard between the program's own windows says nothing of the kind.
  void ReportApplicationActive(bool active);
  // The display's side (the window thread): the pointer was seen at a position of the window's
  // client area as shown (the view's pixels; the whole screen's in full screen). The last report
  // is the pointer's one record.
  void ReportCursor(Hwnd window, int32_t x, int32_t y);
  // Window thread: asks the display where the pointer is now, as a top-level window shows it or
  // is to show it (WindowHost::PointerNow), and takes that as the pointer's record: a window
  // shown is read before it is on the screen, so that the game's first statement reads the
  // pointer where it is. Nothing changes where the display cannot say.
  void ReadPointer(Hwnd window);
  // Any thread: where the pointer is now, in the client coordinates of the window (outside its
  // client area too), as the game draws them: in full screen, the pixels of the picture fitted
  // into the screen (the bars read negative or past the picture). Read from the record: no
  // request to the display. SetCursorPos puts the pointer at such a point.
  bool GetCursorPos(Hwnd window, int32_t& x, int32_t& y) const {
    bool published = false;
    return GetCursorPos(window, x, y, published);
  }
  // The same, saying whether it was read from the copy kept for readers without the lock, which
  // changes only as input::PollStamp counts (a read under the lock follows the windows' places
  // too, which it does not count).
  bool GetCursorPos(Hwnd window, int32_t& x, int32_t& y, bool& published) const {
    // Inline, so that a poll of the game's window reads the copy without a call (the point is
    // passed by value: no local of the poll's lives in memory).
    std::optional<ClientPoint> at = PublishedPointer(window);
    published = at.has_value();
    if (!at) at = LockedCursor(window);
    if (!at) return false;
    x = at->x;
    y = at->y;
    return true;
  }
  // Puts the pointer at such a point; false, with the pointer left where it is, without the
  // window or while its top-level window is on its way to where its record has it
  // (WindowHost::Standing).
  bool SetCursorPos(Hwnd window, int32_t x, int32_t y);
  // A point of the window's client area as shown (a mouse message's position) in the same
  // coordinates GetCursorPos reads; nothing without the window.
  std::optional<ClientPoint> ClientToPicture(Hwnd window, ClientPoint shown) const;
  // The pointer's display counter: ShowCursor counts up or down and answers the new count; the
  // pointer shows over the process's windows while the count is at least 0 (it starts at 0).
  int32_t ShowCursor(bool show);
  bool IsCursorShown() const;

  // Drawing into a window's client area, from any thread. GetDC gives a context over the
  // window's client picture (the client size, white until drawn into, keeping what earlier
  // contexts drew); what was drawn is shown once the context is released. A window has one
  // context at a time: GetDC answers null while another is held, or without a window. The
  // context is fresh each time (nothing selected, black text on white). BeginPaint and EndPaint
  // do the same for a paint pass. Releasing a context whose window is gone answers false.
  gdi::DeviceContext* GetDC(Hwnd window);
  bool ReleaseDC(Hwnd window, gdi::DeviceContext* dc);
  gdi::DeviceContext* BeginPaint(Hwnd window, PaintStruct& paint);
  bool EndPaint(Hwnd window, const PaintStruct& paint);
  // For the display: the picture last drawn into the window, null before the first.
  std::shared_ptr<const ClientPicture> GetClientPicture(Hwnd window) const;
  // The presenter whose frames the window's client area shows (the game's window): a context
  // starts from what it shows, the newest frame on the border colour, whenever a frame came after
  // the last context was given back. Null: the area is white until drawn into. The window system
  // watches the presenter's fitting (the pointer's snapshot follows it) while a window shows it,
  // until the presenter or the window system goes: the watch is the one tie between the two.
  bool SetClientPresenter(Hwnd window, FramePresenter* presenter);
  // The fitting of the picture shown by the window's presenter; nothing without one.
  std::optional<PictureFitting> ClientFitting(Hwnd window) const;

  // Dropped files: a window that accepts them gets WM_DROPFILES with a drop holding the paths
  // (Shift-JIS), which its procedure reads and then releases with DragFinish.
  bool DragAcceptFiles(Hwnd window, bool accept);
  bool AcceptsFiles(Hwnd window) const;
  // The display's side: files were dropped on the window. False (nothing posted) when the window
  // does not accept files or the list is empty.
  bool DropFiles(Hwnd window, std::vector<std::string> paths);
  // The number of paths in a drop (0 for an unknown one), and one of them (empty past the end).
  uint32_t DragQueryFileCount(Hdrop drop) const;
  std::string DragQueryFile(Hdrop drop, uint32_t index) const;
  void DragFinish(Hdrop drop);

  // Notification-area icons (window thread; marshalled otherwise). Adding fails when the
  // window is gone or the desktop has no notification area.
  bool AddTrayIcon(TrayIcon icon);
  bool RemoveTrayIcon(Hwnd window, uint32_t id);

  // Menus.
  Hmenu CreateMenu();
  Hmenu CreatePopupMenu();
  bool DestroyMenu(Hmenu menu);
  bool AppendMenu(Hmenu menu, const std::string& text, uint32_t id);
  bool InsertMenuItem(Hmenu menu, int32_t position, const MenuItemInfo& item);
  bool DeleteMenuItem(Hmenu menu, int32_t position);
  int32_t GetMenuItemCount(Hmenu menu) const;  // -1 for no menu
  std::optional<MenuItemInfo> GetMenuItem(Hmenu menu, int32_t position) const;
  bool SetMenuItem(Hmenu menu, int32_t position, const MenuItemInfo& item);
  // The position of the first item with the id, -1 when none.
  int32_t FindMenuItem(Hmenu menu, uint32_t id) const;
  bool IsPopupMenu(Hmenu menu) const;
  bool SetMenu(Hwnd window, Hmenu menu);
  Hmenu GetMenu(Hwnd window) const;
  bool DrawMenuBar(Hwnd window);
  // Window thread (marshalled otherwise): shows the pop-up where the pointer is; the chosen item
  // arrives as WM_COMMAND posted to the owner. False when nothing was chosen.
  bool TrackPopupMenu(Hmenu menu, Hwnd owner);
  // A snapshot of a menu and its sub-menus for the display.
  std::vector<MenuItemInfo> MenuItems(Hmenu menu) const;

  // Cursors: pictures that the display shows as the pointer over a window's client area.
  // Handle 0 is the standard arrow. Destroying a cursor that a window shows gives it the arrow.
  Hcursor CreateCursor(CursorImage image);
  bool DestroyCursor(Hcursor cursor);
  bool SetWindowCursor(Hwnd window, Hcursor cursor);
  Hcursor GetWindowCursor(Hwnd window) const;
  // The picture of a cursor, for the display; null for the arrow or an unknown handle.
  std::shared_ptr<const CursorImage> CursorPicture(Hcursor cursor) const;

  // Boxes: shown by the host on the window thread (marshalled from other threads). When a
  // responder is set it answers instead (headless runs and tests). -1 when there is no owner
  // window and no responder, or the send was cancelled.
  int32_t MessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                     uint32_t type);
  void SetBoxResponder(std::function<int32_t(const BoxRequest&)> responder);
  // Any thread: nobody will answer boxes any more (the program is ending on a signal). Every box
  // open now, and every one shown or asked of the responder from now on, gets its EndAnswer at
  // once, and is printed on `echo` (null: nowhere): a responder's answer (a retry) could ask
  // again for ever.
  void AnswerBoxesForEnd(std::shared_ptr<BoxEcho> echo);
  // What a box answers when nobody will: the button that lets the program go on to its end
  // without asking again (yes, OK, ignore; cancel of retry and cancel).
  static int32_t EndAnswer(uint32_t type);

  // Modal dialogs, file and folder dialogs: when a responder is set it acts instead of a user
  // (headless runs and tests). The dialog responder is called once a modal dialog (or property
  // sheet) is initialised, with its window and template id, and may drive its controls.
  void SetDialogResponder(std::function<void(Hwnd dialog, int32_t templateId)> responder);
  std::function<void(Hwnd, int32_t)> DialogResponder() const;
  void SetFileDialogResponder(
      std::function<std::optional<std::string>(const FileDialogRequest&)> responder);
  void SetFolderDialogResponder(
      std::function<std::optional<std::string>(const FolderDialogRequest&)> responder);
  // Window thread (marshalled otherwise): the chosen path, nothing when cancelled.
  std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);
  std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request);

 private:
  struct Window;
  struct Menu;
  struct Timer {
    Hwnd window = 0;
    uint32_t id = 0;
    std::chrono::milliseconds period{0};
    std::chrono::steady_clock::time_point due;
  };
  struct PendingSend;
  struct ClientSurface;

  Window* Find(Hwnd window);
  const Window* Find(Hwnd window) const;
  Menu* FindMenu(Hmenu menu);
  const Menu* FindMenu(Hmenu menu) const;
  Hmenu NewMenu(bool popup);
  template <typename F>
  bool Change(Hwnd window, F&& change);
  bool ServeOneSend();
  // Whether a send or a posted message waits (mutex_ held).
  bool MoreWaitingLocked() const;
  // Queues work for the window thread that nobody waits for (dropped once sends are cancelled).
  void QueueWork(std::function<intptr_t()> work);
  int32_t ShowBox(const BoxRequest& box);
  // The EndAnswer of a box, printed; nothing before AnswerBoxesForEnd.
  std::optional<int32_t> AnswerForEnd(const BoxRequest& box);
  bool TakeDueTimer(Msg& msg);
  void DestroyTree(Hwnd window);
  void MoveFocus(Hwnd window);
  Hwnd TopLevelOf(Hwnd window) const;
  // The top-level window that holds the window, and the window's client origin in that window's
  // client coordinates; the caller holds the lock. False without such a window.
  bool ClientOriginInTop(Hwnd window, Hwnd& top, ClientPoint& origin) const;
  // The pointer in the shown client coordinates of a top-level window (its view's pixels).
  ClientPoint CursorInTopLocked(Hwnd top) const;
  // Where the window's client area lies in its top-level window's view (0, 0 for the top-level
  // window itself), from its client origin in that window's picture.
  ClientPoint ShownOriginLocked(Hwnd top, Hwnd window, ClientPoint origin) const;
  // A point of a top-level window's view in the picture's pixels.
  ClientPoint PictureInTopLocked(Hwnd top, ClientPoint shown) const;
  // Copies the pointer's record for lock-free readers (the caller holds the lock).
  void PublishPointerLocked();
  // The pointer in the window's picture pixels from that copy; nothing for a window it does not
  // serve (another window, or a pointer last seen over another window).
  std::optional<ClientPoint> PublishedPointer(Hwnd window) const {
    const PointerSnapshot::Value published = pointer_.Read();
    if (window == 0 || published.window != window) return std::nullopt;
    return published.fitting.ToPicture(published.shown);
  }
  // The presenter's side: its fitting changed, or it is gone (any thread).
  void FittingChanged(const FramePresenter* presenter);
  void PresenterGone(const FramePresenter* presenter);
  // The same from the record, under the lock: for any window; nothing without the window.
  std::optional<ClientPoint> LockedCursor(Hwnd window) const;

  static inline std::atomic<WindowSystem*> current_{nullptr};
  WindowHost& host_;
  std::thread::id windowThread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Hwnd, std::unique_ptr<Window>> windows_;
  std::map<Hmenu, std::unique_ptr<Menu>> menus_;
  std::map<uintptr_t, IconImage> icons_;
  std::map<uintptr_t, FontSpec> fonts_;
  struct WindowClass {
    WindowProc proc = nullptr;
    WindowStateFactory factory = nullptr;
  };
  std::map<std::string, WindowClass> classes_;
  std::function<void(Hwnd, int32_t)> dialogResponder_;
  std::function<std::optional<std::string>(const FileDialogRequest&)> fileResponder_;
  std::function<std::optional<std::string>(const FolderDialogRequest&)> folderResponder_;
  std::map<Hcursor, std::shared_ptr<const CursorImage>> cursors_;
  std::map<Hdrop, std::vector<std::string>> drops_;
  // The contexts given out and not yet released (their surfaces outlive a destroyed window).
  std::map<const gdi::DeviceContext*, std::shared_ptr<ClientSurface>> heldDcs_;
  Hdrop nextDrop_ = 1;
  int32_t cursorCount_ = 0;
  std::deque<Msg> posted_;
  std::deque<std::shared_ptr<PendingSend>> sends_;
  std::vector<Timer> timers_;
  std::function<bool(const Msg&)> filter_;
  std::function<int32_t(const BoxRequest&)> responder_;
  // Handles start above HWND_BOTTOM, so that an insert-after handle is never taken for it.
  Hwnd nextWindow_ = 2;
  Hmenu nextMenu_ = 1;
  uintptr_t nextIcon_ = 1;
  uintptr_t nextFont_ = 1;
  Hcursor nextCursor_ = 1;
  Hwnd foreground_ = 0;
  Hwnd focus_ = 0;
  Hwnd capture_ = 0;
  Hwnd cursorWindow_ = 0;
  int32_t cursorX_ = 0;
  int32_t cursorY_ = 0;
  // The window given a presenter last (the game's window), whose pointer is published.
  Hwnd presenterWindow_ = 0;
  // The published pointer: the window it serves (none while the record lies in another window's
  // coordinates), that window's presenter's fitting, and the record. Written under the lock.
  PointerSnapshot pointer_;
  // The watches of the fittings of the presenters the windows show, one a presenter: a window's
  // presenter is there while its watch is. Made under the lock; ended outside it (a watcher call
  // under way, which takes the lock, goes first), or by the presenter's end.
  std::map<const FramePresenter*, FittingWatch> watches_;
  bool sendsCancelled_ = false;
  bool boxesEnded_ = false;
  std::shared_ptr<BoxEcho> endEcho_;
  bool quitPosted_ = false;
  int quitCode_ = 0;
};

// Holds a window's input while a modal box or dialog it owns is open: the owner is disabled from
// construction until Release (or destruction), unless it was disabled already. Release once the
// box or dialog is gone: the owner then takes the activation back if no window of ours has it.
class ModalOwner {
 public:
  ModalOwner(WindowSystem& system, Hwnd owner);
  ~ModalOwner() { Release(); }
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  void Release();

 private:
  WindowSystem& system_;
  Hwnd owner_;
};

}  // namespace kvr::ui
