/*
 * Shows the back buffer through the rectangles ScreenFit holds and paints the bands around it, so
 * Compute must have run for the current window size.
 */
#include "pmx47/graphics/ScreenTarget.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GraphicsWindow.h"

bool ScreenTarget::Present(const Rect& rect) {
  if (owner == nullptr || owner->GetDevice() == nullptr) return false;
  const video::PixelRect source{rect.left, rect.top, rect.right, rect.bottom};
  video::PixelRect destination = source;
  // Without fitting, the rectangle is presented at its own coordinates, unscaled.
  if (mode != kNoFit) {
    const Rect shown = DisplayRect(windowWidth, windowHeight);
    destination = {shown.left, shown.top, shown.right, shown.bottom};
  }
  owner->lastResult = owner->GetDevice()->Present(&source, &destination);
  return !video::Failed(owner->lastResult);
}

void ScreenTarget::FillBorders() {
  if (owner == nullptr || owner->window() == nullptr || mode == kNoFit) return;
  for (const Rect& band : DisplayBorders(windowWidth, windowHeight)) {
    // The mask drops the alpha byte: 0xFF000000 is passed as 0.
    owner->window()->FillClientRect(band, borderColor & 0xFFFFFFu);
  }
}
