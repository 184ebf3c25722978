#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pmx47/base/Rect.h"

// Full-screen fitting: from the monitor's shape, the display-mode size the picture is laid out
// in (source), the rectangle the game picture takes inside it (destination), the scale from
// game pixels to that rectangle, and the border bands around it. The computation is pure.
class ScreenFit {
 public:
  enum Mode : int32_t { kNoFit = 0, kFitToWindow = 1 };
  enum Type : int32_t { kNone = 0, k4x3 = 2, k5x4 = 3, k16x9 = 4, k16x10 = 5 };

  ScreenFit() = default;
  virtual ~ScreenFit() = default;

  // Recomputes type, scale, source, destination and borders from mode, window size and
  // back-buffer size.
  void Compute();
  // "clearNum %d\n", "type %d\n" (the mode), then the source, destination and every border.
  std::string Dump() const;

  // The destination and the border bands mapped from the display-mode layout onto a window of
  // the given size (the desktop full screen stands in for the display mode, so the window shows
  // the whole source rectangle stretched like a monitor would).
  Rect DisplayRect(int32_t windowWidth, int32_t windowHeight) const;
  std::vector<Rect> DisplayBorders(int32_t windowWidth, int32_t windowHeight) const;

  // The factor of a type (1.0, 0.9375, 1.33, 1.2); 0 for type 0.
  static float FactorOf(int32_t type);

  std::string name;
  float scaleX = 0, scaleY = 0;
  std::vector<Rect> borders;
  int32_t sleepAfterPresent = -1;
  uint32_t borderColor = 0xFF000000;  // 0xAARRGGBB; also the colour of the clear after present
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t backBufferWidth = 0, backBufferHeight = 0;
  Rect source;
  Rect destination;
  int32_t mode = kNoFit;
  int32_t type = kNone;
  bool narrow = false;

 private:
  // The factor for the current type, or for a monitor of a shape none of the types has: its
  // aspect against 4:3, so that the picture keeps its proportions there too.
  float Factor() const;
  Rect MapToWindow(const Rect& r, int32_t windowWidth, int32_t windowHeight) const;
};
