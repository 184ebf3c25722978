/*
 * Does integer rectangle arithmetic and connects rectangles to the window system. Edge sums and
 * differences go through Add and Sub, which wrap instead of overflowing. Positioning builds on
 * MoveTo, which keeps the size; the coordinate conversions use it too, converting just the top
 * left corner and letting the other edges follow. Methods that return false from their opening
 * test leave the rectangle unchanged.
 */
#include "pmx47/base/Rect.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/WindowSystem.h"
#include "pmx47/base/NumericCast.h"
#include "pmx47/base/TextUtil.h"

namespace {

// Widened to 64 bits because signed overflow is undefined: 2147483647 + 1 gives -2147483648.
int32_t Add(int32_t a, int32_t b) {
  return WrapToInt32(int64_t{a} + b);
}
int32_t Sub(int32_t a, int32_t b) {
  return WrapToInt32(int64_t{a} - b);
}

// centre + trunc((edge - centre) * scale), computed without overflow.
int32_t ScaleEdge(int32_t edge, int32_t centre, float scale) {
  // The distance is truncated before the centre is added, so rounding goes toward the centre. Edge
  // 10 about centre 20 at scale 1.5 moves to 20 - 15 = 5.
  double moved = static_cast<double>(int64_t{edge} - centre) * static_cast<double>(scale);
  return TruncateToInt32(static_cast<double>(centre) + std::trunc(moved));
}

}  // namespace

Rect Rect::FromFloats(float l, float t, float r, float b) {
  return Rect(TruncateToInt32(l), TruncateToInt32(t), TruncateToInt32(r), TruncateToInt32(b));
}

void Rect::Set(int32_t l, int32_t t, int32_t r, int32_t b) {
  *this = Rect(l, t, r, b);
}

void Rect::SetFromSize(int32_t width, int32_t height) {
  *this = Rect(0, 0, width, height);
}

bool Rect::SetIfEmpty(const Rect& other) {
  // Empty means all four edges are zero; a rectangle of no area at (5, 5) is kept.
  if (left != 0 || top != 0 || right != 0 || bottom != 0) return false;
  *this = other;
  return true;
}

Rect Rect::AtPosition(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Rect(x, y, Add(x, width), Add(y, height));
}

void Rect::MoveToOrigin() {
  *this = Rect(0, 0, Width(), Height());
}

void Rect::MoveTo(int32_t x, int32_t y) {
  // With left and top at 0, the target position is itself the offset to apply.
  MoveToOrigin();
  Offset(x, y);
}

void Rect::SetSize(int32_t width, int32_t height) {
  // Zero or less leaves that edge alone, so one dimension can be changed by itself.
  if (width > 0) right = Add(left, width);
  if (height > 0) bottom = Add(top, height);
}

void Rect::SetSizeNonNegative(int32_t width, int32_t height) {
  // Unlike SetSize, zero is accepted here and collapses the dimension.
  if (width >= 0) right = Add(left, width);
  if (height >= 0) bottom = Add(top, height);
}

void Rect::ResizeTo(const Rect& other) {
  SetSize(other.Width(), other.Height());
}

void Rect::Union(const Rect& other) {
  *this = Rect(std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
               std::max(bottom, other.bottom));
}

bool Rect::FlipVertically(const Rect& frame) {
  if (!(top < frame.bottom && frame.top < bottom)) return false;
  // Taken before top is overwritten, as bottom is rebuilt from it. In a frame from 0 to 480, a
  // rectangle from 10 to 50 becomes 430 to 470.
  int32_t height = Height();
  top = Sub(frame.Height(), bottom);
  bottom = Add(top, height);
  return true;
}

bool Rect::FlipHorizontally(const Rect& frame) {
  // Strict comparisons: rectangles that merely share an edge do not overlap and are not flipped.
  if (!(left < frame.right && frame.left < right)) return false;
  int32_t width = Width();
  left = Sub(frame.Width(), right);
  right = Add(left, width);
  return true;
}

bool Rect::ScaleAbout(float scaleX, float scaleY, int32_t cx, int32_t cy) {
  // The centre may lie on an edge, and that edge then stays in place.
  if (cx < left || cx > right || cy < top || cy > bottom) return false;
  *this = Rect(ScaleEdge(left, cx, scaleX), ScaleEdge(top, cy, scaleY),
               ScaleEdge(right, cx, scaleX), ScaleEdge(bottom, cy, scaleY));
  return true;
}

bool Rect::CenterIn(const Rect& frame) {
  if (!frame.IsValid() || !IsInside(frame)) return false;
  // Each half is rounded down separately: widths 101 and 50 give 50 - 25 = 25.
  MoveTo(Sub(frame.Width() >> 1, Width() >> 1), Sub(frame.Height() >> 1, Height() >> 1));
  return true;
}

bool Rect::ClipBlit(int32_t& x, int32_t& y, Rect& source) const {
  // The source's size placed at (x, y). It stays unclipped below, so each edge is tested against
  // the original placement.
  Rect destination = source;
  destination.MoveTo(x, y);
  if (!destination.Intersects(*this)) return false;
  if (destination.top < top) {
    // Skips the source rows that fall above the clip area: with top 0, y -10 and source.top 0,
    // source.top becomes 10 and y becomes 0.
    source.top = Add(source.top, Sub(top, destination.top));
    y = top;
  }
  if (destination.left < left) {
    source.left = Add(source.left, Sub(left, destination.left));
    x = left;
  }
  // The difference is negative here, so a destination ending at 500 against a bottom of 480 takes
  // 20 rows off the source.
  if (bottom < destination.bottom)
    source.bottom = Add(source.bottom, Sub(bottom, destination.bottom));
  if (right < destination.right) source.right = Add(source.right, Sub(right, destination.right));
  return source.IsValid();
}

namespace {

// The window's rectangle, or nothing without a window system or such a window.
bool WindowRectOf(kvr::ui::Hwnd window, Rect& out) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  // Checked before out is written, so a failed query keeps the caller's rectangle.
  if (system == nullptr || !system->IsWindow(window)) return false;
  kvr::ui::WindowRect r = system->GetWindowRect(window);
  out = Rect(r.left, r.top, r.right, r.bottom);
  return true;
}

}  // namespace

bool Rect::GetWindowRect(kvr::ui::Hwnd window) {
  return WindowRectOf(window, *this);
}

bool Rect::GetClientRect(kvr::ui::Hwnd window) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  if (system == nullptr || !system->IsWindow(window)) return false;
  const kvr::ui::WindowRect r = system->GetClientRect(window);
  *this = Rect(r.left, r.top, r.right, r.bottom);
  return true;
}

bool Rect::ScreenToClient(kvr::ui::Hwnd window) {
  Point origin(left, top);
  if (!origin.ScreenToClient(window)) return false;
  MoveTo(origin.x, origin.y);
  return true;
}

bool Rect::ClientToScreen(kvr::ui::Hwnd window) {
  Point origin(left, top);
  if (!origin.ClientToScreen(window)) return false;
  MoveTo(origin.x, origin.y);
  return true;
}

void Rect::Dump(std::string& target, bool append, bool newline) const {
  std::string text = FormatText("l = %d t = %d r = %d b = %d w = %d, h = %d", left, top, right,
                                bottom, Width(), Height());
  // Added before the append choice, so the line break follows the text in both cases.
  if (newline) text += "\n";
  if (append) {
    target += text;
  } else {
    target = std::move(text);
  }
}

std::string Rect::ToString() const {
  return FormatTextLimited(255, "{ %d %d %d %d }", left, top, right, bottom);
}
