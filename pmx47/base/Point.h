#pragma once

#include <cstdint>

// An integer point, laid out as the system's POINT: x, then y.
struct Point {
  int32_t x = 0;
  int32_t y = 0;

  constexpr Point() = default;
  constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}
  friend constexpr bool operator==(const Point&, const Point&) = default;
};
