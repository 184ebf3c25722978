#pragma once

#include <xcb/xcb.h>

#include <QPoint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/ui/UiTypes.h"

class QWidget;

namespace kvr::ui {

// Where the X server has the pointer, and where it places the client areas of the window system's
// windows: each window's client area is noted on the window thread as it is shown or moves inside
// its top-level window. Off X it says nothing.
class QtPointer {
 public:
  // Window thread: the window's client area is the widget `area` (inside a shown top-level
  // window).
  void Place(Hwnd window, const QWidget& area);
  void Forget(Hwnd window);
  // Where the pointer is on the screen now, whatever window it is over (one round trip); nothing
  // off X or when it is on another screen.
  static std::optional<QPoint> OnScreen();
  // Any thread: the screen position of a client position, as the X server places the window now;
  // nothing off X or for a window not placed.
  std::optional<QPoint> ToScreen(Hwnd window, ClientPoint at) const;

 private:
  // The top-level window's native window and where the client area lies in it.
  struct Area {
    xcb_window_t native = XCB_WINDOW_NONE;
    QPoint offset;
  };
  // The window's area and the connection to ask about it; false when it is not placed.
  bool Find(Hwnd window, xcb_connection_t*& connection, Area& area) const;

  mutable std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  std::map<Hwnd, Area> areas_;
};

}  // namespace kvr::ui
