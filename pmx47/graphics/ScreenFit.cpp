/*
 * Works out where the picture sits on a monitor of another shape and which bands stay empty around
 * it. Compute settles the type, turns it into a height factor through Factor, and from that
 * derives source, destination, scales and bands. The Display methods then only map those stored
 * rectangles onto a real window, so Compute has to run again after the mode, the narrow flag or a
 * size changes.
 */
#include "pmx47/graphics/ScreenFit.h"

float ScreenFit::FactorOf(int32_t forType) {
  switch (forType) {
    case k4x3:
      return 1.0f;
    case k5x4:
      // Each factor is the shape's aspect over 4:3, for example 1.25 / 1.3333 = 0.9375.
      return 0.9375f;
    case k16x9:
      return 1.33f;
    case k16x10:
      return 1.2f;
    default:
      return 0.0f;
  }
}

float ScreenFit::Factor() const {
  const float f = FactorOf(type);
  if (f != 0.0f) return f;
  if (windowWidth <= 0 || windowHeight <= 0) return 1.0f;
  return static_cast<float>(windowWidth) / static_cast<float>(windowHeight) / (4.0f / 3.0f);
}

void ScreenFit::Compute() {
  if (mode == kNoFit) {
    destination = source = Rect(0, 0, backBufferWidth, backBufferHeight);
    scaleX = scaleY = 1.0f;
    return;
  }
  if (mode == kFitToWindow) {
    if (windowWidth > 0 && windowHeight > 0) {
      // The aspect is cut to whole hundredths so that near shapes fall together: 1920x1080 gives
      // 1.777, then 177, then 1.77. Dividing the whole number by 100 yields the same float as the
      // literals, which makes the exact comparisons work.
      const int32_t hundredths = static_cast<int32_t>(static_cast<double>(windowWidth) /
                                                      static_cast<double>(windowHeight) * 100.0);
      const float r = static_cast<float>(hundredths) / 100.0f;
      if (r == 1.33f) type = k4x3;
      if (r == 1.25f) type = k5x4;
      if (r == 1.77f) type = k16x9;
      if (r == 1.6f) type = k16x10;
    }
  } else {
    type = mode;
  }
  const float f = Factor();
  source = Rect(0, 0, backBufferWidth, backBufferHeight);
  destination =
      Rect(0, 0, backBufferWidth, static_cast<int32_t>(static_cast<float>(backBufferHeight) * f));
  // A picture made taller than the back buffer needs a larger layout. With 640x480 at 16:9 the
  // height is 480 * 1.33 = 638, so the source becomes 1024x768.
  if (backBufferHeight < destination.bottom) {
    if (destination.bottom > 768) {
      source = Rect(0, 0, 1280, 1024);
    } else if (destination.bottom > 600) {
      source = Rect(0, 0, 1024, 768);
    } else if (destination.bottom > 480) {
      source = Rect(0, 0, 800, 600);
    }
  }
  scaleX = 1.0f;
  scaleY = f;
  // Wide monitors: the picture takes a narrower part of the mode, which the monitor widens.
  const float narrowFactor =
      type == k16x9 ? 0.75f : (type == k16x10 ? 0.833f : (f > 1.0f ? 1.0f / f : 0.0f));
  // Narrowing fills the source's height and shrinks the width instead: from 1024x768 at 16:9 it
  // gives 768x768, and for 640x480 the scales become 1.2 and 1.6.
  if (narrow && narrowFactor != 0.0f && (type == k16x9 || type == k16x10 || type == kNone)) {
    destination =
        Rect(0, 0, static_cast<int32_t>(static_cast<float>(source.Width()) * narrowFactor),
             source.Height());
    scaleX = static_cast<float>(destination.Width()) / static_cast<float>(backBufferWidth);
    scaleY = static_cast<float>(destination.Height()) / static_cast<float>(backBufferHeight);
  }
  (void)destination.CenterIn(source);
  borders.clear();
  // The top and bottom bands are added even when empty; the side bands only where the edges
  // differ.
  borders.emplace_back(source.left, source.top, source.right, destination.top);
  if (source.left != destination.left) {
    borders.emplace_back(source.left, destination.top, destination.left, destination.bottom);
  }
  if (source.right != destination.right) {
    borders.emplace_back(destination.right, destination.top, source.right, destination.bottom);
  }
  borders.emplace_back(source.left, destination.bottom, source.right, source.bottom);
}

std::string ScreenFit::Dump() const {
  std::string text = "clearNum " + std::to_string(borders.size()) + "\n";
  text += "type " + std::to_string(mode) + "\n";
  source.Dump(text, /*append=*/true, /*newline=*/true);
  destination.Dump(text, /*append=*/true, /*newline=*/true);
  for (const Rect& r : borders) r.Dump(text, /*append=*/true, /*newline=*/true);
  return text;
}

Rect ScreenFit::MapToWindow(const Rect& r, int32_t w, int32_t h) const {
  // An empty source divides by 1 instead of 0. Edges shared by picture and band go through the
  // same formula, so they still meet after rounding.
  const int64_t sw = source.Width() > 0 ? source.Width() : 1;
  const int64_t sh = source.Height() > 0 ? source.Height() : 1;
  return Rect(static_cast<int32_t>((r.left - source.left) * int64_t{w} / sw),
              static_cast<int32_t>((r.top - source.top) * int64_t{h} / sh),
              static_cast<int32_t>((r.right - source.left) * int64_t{w} / sw),
              static_cast<int32_t>((r.bottom - source.top) * int64_t{h} / sh));
}

Rect ScreenFit::DisplayRect(int32_t w, int32_t h) const {
  return MapToWindow(destination, w, h);
}

std::vector<Rect> ScreenFit::DisplayBorders(int32_t w, int32_t h) const {
  std::vector<Rect> mapped;
  for (const Rect& r : borders) mapped.push_back(MapToWindow(r, w, h));
  return mapped;
}
