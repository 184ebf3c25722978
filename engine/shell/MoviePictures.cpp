#include "engine/shell/MoviePictures.h"

#include "platform/ui/FramePresenter.h"

void MoviePictures::ShowPicture(const uint32_t* pixels, int32_t width, int32_t height,
                                const movie::ScreenRect& destination) {
  presenter_.SetOverlay(pixels, width, height, destination.left, destination.top);
}

void MoviePictures::HidePicture() {
  presenter_.ClearOverlay();
}
