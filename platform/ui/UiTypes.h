#pragma once

#include <cstdint>

namespace gdi {
class DeviceContext;
}

// Types and message numbers of the window layer. The message numbers are this layer's own except
// WM_USER (the base of the engine's window requests); box types and box results keep the values
// that game scripts pass and compare.
namespace kvr::ui {

using Hwnd = uint32_t;     // 0: no window
using Hmenu = uint32_t;    // 0: no menu
using Hcursor = uint32_t;  // 0: the standard arrow
using Hdrop = uint32_t;    // 0: no drop
using WindowProc = intptr_t (*)(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Msg {
  Hwnd window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

enum : uint32_t {
  WM_NULL = 0,
  WM_CREATE,
  WM_DESTROY,
  WM_ACTIVATE,  // wParam: 0 deactivated, 1 activated
  WM_CLOSE,
  WM_QUIT,
  WM_ERASEBKGND,   // sent to a top-level window the display shows afresh (mapped, uncovered)
  WM_ACTIVATEAPP,  // wParam: 0 the application lost the foreground, 1 gained it
  WM_SETCURSOR,
  WM_KEYDOWN,  // wParam: virtual-key code; lParam: KeyModifier bits held
  WM_KEYUP,
  WM_SYSKEYDOWN,  // Alt combinations and F10
  WM_SYSKEYUP,
  WM_CHAR,
  WM_COMMAND,  // wParam: command id
  WM_TIMER,    // wParam: timer id
  WM_INITMENU,
  WM_MENUSELECT,  // wParam: item id | flags << 16 (0xFFFF: menu closed); lParam: menu or 0
  WM_MOUSEMOVE,   // lParam: x | y << 16 (client coordinates, 16-bit signed each)
  WM_LBUTTONDOWN,
  WM_LBUTTONUP,
  WM_RBUTTONDOWN,
  WM_RBUTTONUP,
  WM_MBUTTONDOWN,
  WM_MBUTTONUP,
  WM_MOUSEWHEEL,  // wParam: signed wheel delta << 16
  WM_SETICON,
  WM_GETICON,
  WM_SETFONT,
  WM_GETFONT,
  WM_PAINT,
  MM_MCINOTIFY,
  WM_DROPFILES,  // wParam: the drop (Hdrop), released by DragFinish
  WM_MOVE,       // lParam: x | y << 16, the window's place on the desktop (16-bit signed each)
  WM_USER = 0x0400,
};

// Messages of dialogs and controls.
enum : uint32_t {
  WM_SETTEXT = 0x0100,  // lParam: const char* (Shift-JIS)
  WM_GETTEXT,           // wParam: buffer size; lParam: char*; answers the bytes copied
  WM_GETTEXTLENGTH,
  WM_NOTIFY,      // wParam: control id; lParam: NotifyHeader* (ControlTypes.h)
  WM_INITDIALOG,  // wParam: the control to focus; lParam: the dialog's parameter
  WM_HSCROLL,     // wParam: scroll code | position << 16; lParam: the control
  WM_VSCROLL,
  WM_SIZE,        // lParam: width | height << 16 of the client area
  WM_SHOWWINDOW,  // wParam: shown
  WM_SETFOCUS,
  WM_KILLFOCUS,
  WM_LBUTTONDBLCLK,
  WM_GETDLGCODE,  // wParam: the key of the key message being routed
  WM_ENABLE,
  WM_IME_CHAR,  // wParam: a Shift-JIS character (single byte, or lead << 8 | trail)
};

// The kind of size change a WM_SIZE reports (wParam).
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Where SetZOrder puts a window among its siblings, besides under another window's handle: on
// top, at the bottom, kept above the windows that are not (topmost), or no longer kept above.
inline constexpr intptr_t HWND_TOP = 0;
inline constexpr intptr_t HWND_BOTTOM = 1;
inline constexpr intptr_t HWND_TOPMOST = -1;
inline constexpr intptr_t HWND_NOTOPMOST = -2;

// A point in the client coordinates of a window.
struct ClientPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const ClientPoint&) const = default;
};

// The icon a WM_SETICON or WM_GETICON names (wParam): the title bar's and the task list's.
enum : uint32_t { ICON_SMALL = 0, ICON_BIG = 1 };

struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What a top-level window has around its client area, in pixels on each side: the frame that a
// window manager draws (its title bar on top) and the menu bar. A child window has nothing.
struct FrameInsets {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameInsets&) const = default;
};

// A paint pass (BeginPaint, EndPaint): the context to draw with and the part of the client area
// to draw, which is all of it (the window layer keeps no dirty region).
struct PaintStruct {
  gdi::DeviceContext* hdc = nullptr;
  bool erase = false;
  WindowRect paint;
};

// Modifier keys held with a key message, in its lParam.
enum : uint32_t { kModShift = 1, kModControl = 2, kModAlt = 4 };

// One key of a window's accelerator table: the key (a virtual-key code) with exactly these
// modifiers held (kModShift, kModControl, kModAlt) gives the command.
struct AcceleratorKey {
  uint32_t key = 0;
  uint32_t modifiers = 0;
  uint32_t command = 0;
};

// Box types (low bits: buttons; icon bits) and results, as scripts use them.
enum : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int32_t {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7
};

// Window style bits the engine reads or sets.
enum : uint32_t {
  WS_POPUP = 0x80000000u,
  WS_CHILD = 0x40000000u,
  WS_VISIBLE = 0x10000000u,
  WS_CAPTION = 0x00C00000u,
  WS_BORDER = 0x00800000u,
  WS_VSCROLL = 0x00200000u,
  WS_HSCROLL = 0x00100000u,
  WS_SYSMENU = 0x00080000u,
  WS_THICKFRAME = 0x00040000u,  // a sizing frame: the user may resize the window
  WS_MINIMIZEBOX = 0x00020000u,
  WS_MAXIMIZEBOX = 0x00010000u,
};

inline intptr_t MakeLParam(int32_t low, int32_t high) {
  return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                               (static_cast<uint32_t>(high) & 0xFFFFu) << 16);
}
// The signed 16-bit halves of a packed pair, as mouse coordinates must be read: a captured
// mouse left of or above the client area gives negative values.
inline int32_t SignedLow(intptr_t value) {
  return static_cast<int16_t>(value & 0xFFFF);
}
inline int32_t SignedHigh(intptr_t value) {
  return static_cast<int16_t>((value >> 16) & 0xFFFF);
}
inline uint32_t LowWord(uintptr_t value) {
  return static_cast<uint32_t>(value & 0xFFFF);
}
inline uint32_t HighWord(uintptr_t value) {
  return static_cast<uint32_t>((value >> 16) & 0xFFFF);
}

}  // namespace kvr::ui
