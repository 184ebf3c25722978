/*
 * Turns client positions into screen positions by asking the X server on each call, so a moved
 * top-level window needs no new note. Place stores a native window and an offset under the mutex;
 * ToScreen copies them out through Find and queries afterwards. OnScreen uses none of this state.
 */
#include "platform/ui/qt/QtPointer.h"

#include <QWidget>
#include <cstdlib>
#include <memory>

#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

void QtPointer::Place(Hwnd window, const QWidget& area) {
  const QWidget* top = area.window();
  // internalWinId, unlike winId, does not create a native window; with none yet, any earlier entry
  // stays as it was.
  const auto native = static_cast<xcb_window_t>(top->internalWinId());
  if (native == XCB_WINDOW_NONE) return;
  xcb_connection_t* connection = xcb::Connection();
  std::lock_guard lock(mutex_);
  connection_ = connection;
  areas_[window] = {native, area.mapTo(top, QPoint(0, 0))};
}

void QtPointer::Forget(Hwnd window) {
  std::lock_guard lock(mutex_);
  areas_.erase(window);
}

// Copies the entry out, so the caller's round trip runs without the mutex and does not hold up
// Place.
bool QtPointer::Find(Hwnd window, xcb_connection_t*& connection, Area& area) const {
  std::lock_guard lock(mutex_);
  const auto found = areas_.find(window);
  if (connection_ == nullptr || found == areas_.end()) return false;
  connection = connection_;
  area = found->second;
  return true;
}

std::optional<QPoint> QtPointer::OnScreen() {
  xcb_connection_t* connection = xcb::Connection();
  if (connection == nullptr) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, xcb::Root(connection)),
                              &error),
      &std::free);
  // The caller owns the error xcb hands back; freeing null is harmless.
  std::free(error);
  if (pointer == nullptr || pointer->same_screen == 0) return std::nullopt;
  return QPoint(pointer->root_x, pointer->root_y);
}

std::optional<QPoint> QtPointer::ToScreen(Hwnd window, ClientPoint at) const {
  xcb_connection_t* connection = nullptr;
  Area area;
  if (!Find(window, connection, area)) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  // With offset (0, 24), client (10, 5) is asked about as (10, 29); a top-level window at (100,
  // 200) gives (110, 229).
  const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
      xcb_translate_coordinates_reply(
          connection,
          xcb_translate_coordinates(connection, area.native, xcb::Root(connection),
                                    static_cast<int16_t>(at.x + area.offset.x()),
                                    static_cast<int16_t>(at.y + area.offset.y())),
          &error),
      &std::free);
  std::free(error);
  if (place == nullptr) return std::nullopt;
  return QPoint(place->dst_x, place->dst_y);
}

}  // namespace kvr::ui
