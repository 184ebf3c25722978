#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {

class WindowSystem;

// The desktop's display mode. Bits per pixel count the stored bytes of a pixel: a display that
// reports 24 significant bits in 32-bit pixels (the usual X11 desktop) is a 32-bit desktop.
struct DesktopMode {
  int32_t width = 1024;
  int32_t height = 768;
  int32_t bitsPerPixel = 32;
  int32_t refresh = 60;
};

// A window icon's picture: pixels 0xAARRGGBB, rows top to bottom.
struct IconImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;
};

// A mouse pointer: its picture and its hot spot (the pixel that points).
struct CursorImage : IconImage {
  int32_t hotX = 0;
  int32_t hotY = 0;
};

// A font that windows show their text in: the face name (Shift-JIS, as the engine holds it) and
// the size and style of a logical font. Height > 0 is the cell height, < 0 the em size, 0 the
// desktop's size; weights are 100 (thin) to 900 (black), 0 the normal weight.
struct FontSpec {
  std::string face;
  int32_t height = 0;
  int32_t weight = 0;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// An icon in the desktop's notification area, standing for a window: clicks on it are posted
// to the window as the callback message, with the id in wParam and the mouse message (button
// up, or WM_LBUTTONDBLCLK) in lParam.
struct TrayIcon {
  Hwnd window = 0;
  uint32_t id = 0;
  std::string tip;  // Shift-JIS, at most 63 bytes
  uintptr_t icon = 0;
  uint32_t callbackMessage = 0;
};

// A box to show: texts are Shift-JIS bytes as the engine holds them.
struct BoxRequest {
  Hwnd owner = 0;
  std::string text;
  std::string caption;
  uint32_t type = MB_OK;
};

// A save-file dialog: texts are Shift-JIS; the filter holds pairs of zero-terminated strings
// (description, patterns separated by ';') ending in an empty one.
struct FileDialogRequest {
  Hwnd owner = 0;
  std::string title;  // empty: the dialog's own title
  std::string filter;
  int32_t filterIndex = 0;  // 1 for the first pair; 0 counts as 1
  std::string initialFolder;
  std::string initialName;
  std::string defaultExtension;
  // Asked before a file is chosen: an existing one is to be replaced, a missing one created;
  // a file in a folder that does not exist is refused with a warning. The dialog stays open.
  bool overwritePrompt = false;
  bool createPrompt = false;
  bool pathMustExist = false;
  bool resizable = true;
  // Told what the player does, on the window thread: a CDN_ code and the path it concerns
  // (Shift-JIS; the file for CDN_SELCHANGE and CDN_FILEOK, the folder for CDN_FOLDERCHANGE,
  // empty otherwise). A non-zero answer to CDN_FILEOK keeps the dialog open.
  std::function<intptr_t(int32_t code, const std::string& path)> notify;
};

// A folder dialog: file-system folders only. Texts are Shift-JIS.
struct FolderDialogRequest {
  Hwnd owner = 0;
  std::string title;
  std::string initialFolder;
  bool editBox = false;
  bool topMost = false;  // kept above the desktop's other windows
};

// The display side of the window layer: Qt on a desktop or offscreen, or nothing at all. The
// window system tells it what changed and asks it for the modal parts (boxes, pop-up menus);
// it runs the window thread's loop. Called on the window thread unless said otherwise.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Any thread: messages, sends or timers are waiting; the loop must pump soon.
  virtual void Wake() = 0;
  // Runs the loop until the window system's quit is dispatched; answers the quit code.
  virtual int RunLoop(WindowSystem& system) = 0;
  virtual void Quit(int code) = 0;

  virtual void WindowCreated(Hwnd) {}
  virtual void WindowDestroyed(Hwnd) {}
  // Title, geometry, visibility, menu bar or icon of the window changed.
  virtual void WindowChanged(Hwnd) {}
  // Shows a modal box; posted messages and sends keep being served meanwhile.
  virtual int32_t ShowMessageBox(const BoxRequest& box) = 0;
  // Closes every box ShowMessageBox has open, each with the answer `answerFor` gives it (a
  // button the box has), as if that button had been pressed.
  virtual void EndBoxes(const std::function<int32_t(const BoxRequest&)>& /*answerFor*/) {}
  // Shows a pop-up menu at a client position of the owner (where the pointer is); answers the
  // chosen command id, 0 when none.
  virtual uint32_t TrackPopupMenu(Hwnd owner, Hmenu menu, ClientPoint at) = 0;
  // Moves the cursor to a client position of the window; false when the display cannot.
  virtual bool SetCursorPos(Hwnd, int32_t, int32_t) { return false; }
  // Where the display has the pointer now, in the client coordinates of a top-level window as
  // shown (its view's pixels; the screen's, less the view's place in the window, in full screen),
  // with the window where its record puts it, shown yet or not: nothing where the display cannot
  // say. Window thread.
  virtual std::optional<ClientPoint> PointerNow(Hwnd) { return std::nullopt; }
  // Whether the display shows a top-level window where its record has it, so that a point of its
  // client area is where it stays: not while the window is on its way there (being framed and
  // placed as it first shows); always where there is no display, and in full screen, whose
  // points are the screen's. Window thread.
  virtual bool Standing(Hwnd) { return true; }
  // The pointer is to be shown or hidden over every window of the process.
  virtual void CursorShown(bool) {}
  // Shows an icon in the notification area; false when the desktop has none.
  virtual bool AddTrayIcon(const TrayIcon&) { return false; }
  virtual bool RemoveTrayIcon(Hwnd, uint32_t) { return false; }
  // Any thread.
  virtual DesktopMode Desktop() const { return {}; }
  // The display modes the desktop offers. Windows never switch modes here (full screen fits the
  // picture into the desktop as it is), so it is the desktop's own mode.
  virtual std::vector<DesktopMode> DisplayModes() const { return {Desktop()}; }
  // The width in pixels of a line of text (UTF-8, "&" marks drawn as the access key's
  // underline) in the font the dialogs' controls use. Without a display: the dialog font's
  // average character, 6 pixels, for a character of one byte and twice that for any other.
  virtual int32_t DialogTextWidth(const std::string& utf8) const;

  // Serves the loop until `done` answers true (a modal dialog is open meanwhile); false at once
  // when this host has no user to wait for, and the dialog is then cancelled.
  virtual bool RunModalLoop(WindowSystem&, const std::function<bool()>&) { return false; }
  // The keyboard focus moved to the window (0: to no window of ours).
  virtual void FocusChanged(Hwnd) {}
  // Raises the top-level window that holds the window and gives it the keyboard; the activation
  // is reported back (WindowSystem::ReportActivation) when it happens. False when there is no
  // display to ask.
  virtual bool ActivateWindow(Hwnd) { return false; }
  // Asks the display to minimise the top-level window; what becomes of it is reported
  // (WindowSystem::ReportShowState). False when the display cannot minimise it (on X, without a
  // window manager); nothing when there is no display to ask. Any thread.
  virtual std::optional<bool> MinimizeWindow(Hwnd) { return std::nullopt; }
  // Puts the window on top of its siblings, at the bottom (HWND_TOP, HWND_BOTTOM) or just under
  // the window given. False when there is no display to ask.
  virtual bool Restack(Hwnd, intptr_t) { return false; }
  // The window's place among its siblings as the display stacks it now: HWND_TOPMOST while the
  // display keeps it above the others, else HWND_TOP, HWND_BOTTOM or the sibling just above it.
  // Nothing when the display cannot say (no display, a hidden window).
  virtual std::optional<intptr_t> StackPlace(Hwnd) { return std::nullopt; }
  // The whole top-level window as the display shows it at this moment, asked of the display: the
  // frame a window manager draws around it included. Nothing when there is no display to ask or
  // the window is not shown. Window thread.
  virtual std::optional<WindowRect> ShownRect(Hwnd) { return std::nullopt; }
  // A control's content (rows, items, text, colours, selection) changed.
  virtual void ContentChanged(Hwnd) {}
  // The window shows what changed in it now, not at the loop's next pass.
  virtual void UpdateWindow(Hwnd) {}
  // Any thread: a picture was drawn into the window's client area (WindowSystem's
  // GetClientPicture); a top-level window shows it until a newer frame is presented.
  virtual void ClientDrawn(Hwnd) {}
  // The chosen path (Shift-JIS), or nothing when cancelled.
  virtual std::optional<std::string> ShowFileDialog(const FileDialogRequest&) { return {}; }
  virtual std::optional<std::string> ShowFolderDialog(const FolderDialogRequest&) { return {}; }
};

}  // namespace kvr::ui
