#pragma once

#include <cstdint>

#include "platform/ui/UiTypes.h"

// An integer point, laid out as the system's POINT: x, then y.
struct Point {
  int32_t x = 0;
  int32_t y = 0;

  constexpr Point() = default;
  constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}

  // Conversions between screen coordinates and the client coordinates of a window of the
  // process's window system; false (unchanged) without one or for an unknown window.
  bool ScreenToClient(kvr::ui::Hwnd window);
  bool ClientToScreen(kvr::ui::Hwnd window);
  // The cursor position in screen coordinates; false when no window has seen the cursor.
  bool SetToCursorPos();
  friend constexpr bool operator==(const Point&, const Point&) = default;
};
