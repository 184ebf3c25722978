#pragma once

#include <cstdint>
#include <string>

#include "pmx47/base/Point.h"

// The integer rectangle of every screen, texture, window and hit area: left, top, right,
// bottom, laid out as the system's RECT. Right and bottom are exclusive. Arithmetic on the
// edges wraps like 32-bit machine arithmetic, so script values at the extremes never overflow.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b)
      : left(l), top(t), right(r), bottom(b) {}
  // The values truncated toward zero; values beyond the int32 range are clamped, NaN gives 0.
  static Rect FromFloats(float l, float t, float r, float b);
  // The rectangle of the given size at (x, y); far edges wrap like 32-bit machine arithmetic.
  static Rect AtPosition(int32_t x, int32_t y, int32_t width, int32_t height);

  void Set(int32_t l, int32_t t, int32_t r, int32_t b);
  void SetFromSize(int32_t width, int32_t height);
  // Stores other only when all four fields are 0; true when stored.
  bool SetIfEmpty(const Rect& other);
  bool InitIfEmpty(const Rect& other) { return SetIfEmpty(other); }

  // Edges subtract and add with 32-bit wrapping; these are on every sprite's draw, so inline.
  int32_t Width() const { return Wrapped(int64_t{right} - left); }
  int32_t Height() const { return Wrapped(int64_t{bottom} - top); }
  bool IsValid() const { return left < right && top < bottom; }
  bool Contains(int32_t x, int32_t y) const {
    return left <= x && x < right && top <= y && y < bottom;
  }
  bool ContainsPoint(const Point& p) const { return Contains(p.x, p.y); }
  bool Intersects(const Rect& other) const {
    return other.left < right && other.top < bottom && left < other.right && top < other.bottom;
  }
  // This lies within other.
  bool IsInside(const Rect& other) const {
    return left >= other.left && top >= other.top && right <= other.right && bottom <= other.bottom;
  }
  // Other lies within this.
  bool ContainsRect(const Rect& other) const { return other.IsInside(*this); }
  bool Equals(const Rect& other) const { return *this == other; }
  bool NotEquals(const Rect& other) const { return !(*this == other); }
  bool IsSameSize(const Rect& other) const {
    return Width() == other.Width() && Height() == other.Height();
  }
  bool HasSize(int32_t width, int32_t height) const {
    return Width() == width && Height() == height;
  }

  void Offset(int32_t dx, int32_t dy) { Grow(dx, dy, dx, dy); }
  void Grow(int32_t dl, int32_t dt, int32_t dr, int32_t db) {
    *this = Rect(Wrapped(int64_t{left} + dl), Wrapped(int64_t{top} + dt),
                 Wrapped(int64_t{right} + dr), Wrapped(int64_t{bottom} + db));
  }
  void MoveToOrigin();
  void MoveTo(int32_t x, int32_t y);
  // right = left + width when width > 0; bottom = top + height when height > 0.
  void SetSize(int32_t width, int32_t height);
  // The same with width >= 0 and height >= 0.
  void SetSizeNonNegative(int32_t width, int32_t height);
  // Takes other's width and height (each only when above 0), keeping left and top.
  void ResizeTo(const Rect& other);
  // Overlap of the two (may be invalid) and the bounding rectangle of the two.
  void Intersect(const Rect& other) {
    *this = Rect(left > other.left ? left : other.left, top > other.top ? top : other.top,
                 right < other.right ? right : other.right,
                 bottom < other.bottom ? bottom : other.bottom);
  }
  void Union(const Rect& other);
  // Mirrors this inside frame when the two overlap in that direction; false otherwise.
  bool FlipVertically(const Rect& frame);
  bool FlipHorizontally(const Rect& frame);
  // Moves each edge toward or away from (cx, cy) by the scales; false, unchanged, when the
  // centre lies outside the rectangle (edges included).
  bool ScaleAbout(float scaleX, float scaleY, int32_t cx, int32_t cy);
  // Centres this in a frame of frame's size placed at the origin (the frame's own left and top
  // are not added); false when the frame is invalid or this does not lie within it.
  bool CenterIn(const Rect& frame);
  // Clips a blit of source drawn at (x, y) against this clip area, adjusting x, y and source;
  // false, unchanged, when the destination misses this; else whether the source stays valid.
  bool ClipBlit(int32_t& x, int32_t& y, Rect& source) const;

  // The window's rectangle in screen coordinates, or its client rectangle (origin 0, 0); false,
  // unchanged, without a window system or for an unknown window.
  bool GetWindowRect(kvr::ui::Hwnd window);
  bool GetClientRect(kvr::ui::Hwnd window);
  // Converts left and top through the window, keeping width and height; false without one.
  bool ScreenToClient(kvr::ui::Hwnd window);
  bool ClientToScreen(kvr::ui::Hwnd window);

  // "l = %d t = %d r = %d b = %d w = %d, h = %d", replacing or appending to target, then "\n"
  // when asked.
  void Dump(std::string& target, bool append, bool newline) const;
  // "{ %d %d %d %d }".
  std::string ToString() const;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;

 private:
  static int32_t Wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
};
