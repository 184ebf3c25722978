#pragma once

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

// A box to show: texts are Shift-JIS bytes as the engine holds them.
struct BoxRequest {
  Hwnd owner = 0;
  std::string text;
  std::string caption;
  uint32_t type = MB_OK;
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
  // Shows a pop-up menu at the cursor; answers the chosen command id, 0 when none.
  virtual uint32_t TrackPopupMenu(Hwnd owner, Hmenu menu) = 0;
  // Moves the cursor to a client position of the window; false when the display cannot.
  virtual bool SetCursorPos(Hwnd, int32_t, int32_t) { return false; }
  // Any thread.
  virtual DesktopMode Desktop() const { return {}; }
};

}  // namespace kvr::ui
