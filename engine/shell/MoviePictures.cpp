/*
 * Has a movie picture written straight into the presenter's overlay, four bytes per pixel without
 * row padding, and places it by the destination's left and top alone.
 */
#include "engine/shell/MoviePictures.h"

#include "platform/ui/FramePresenter.h"

uint32_t* MoviePictures::PictureBuffer(int32_t width, int32_t height, int32_t* strideBytes) {
  *strideBytes = width * 4;
  return presenter_.OverlayBuffer(width, height);
}

void MoviePictures::ShowPicture(const movie::ScreenRect& destination) {
  presenter_.ShowOverlayBuffer(destination.left, destination.top);
}

void MoviePictures::HidePicture() {
  presenter_.ClearOverlay();
}
