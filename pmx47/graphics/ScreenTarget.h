#pragma once

#include "pmx47/base/Rect.h"
#include "pmx47/graphics/ScreenFit.h"

class DGraphics;

// The full-screen presentation target: the fitting of the game picture into the monitor. The
// picture is never drawn through an intermediate texture here: the presenter scales the
// presented frame into the fitted rectangle, so the render-through-texture switch is kept only
// as a setting.
class ScreenTarget : public ScreenFit {
 public:
  // Presents the source rectangle of the back buffer into the fitted rectangle of the window.
  bool Present(const Rect& rect);
  // Fills the border bands around the picture with the border colour.
  void FillBorders();

  DGraphics* owner = nullptr;
  bool renderThroughTexture = false;
};
