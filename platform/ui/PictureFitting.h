#pragma once

#include <cstdint>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {

struct ViewRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ViewRect&) const = default;
};

// How the game's picture lies in the client view of its window. Windowed, at its own size from
// the view's corner. In full screen, scaled to fit the screen that the top-level window covers (or
// is to cover, from the moment full screen is asked) with its aspect kept, and centred: what the
// window shows over it (the menu bar, which full screen shows at the top of the screen) covers a
// part of it and moves nothing, so the view may begin lower in the window than the picture's area.
// A value: the pointer's readers get a copy with the pointer's place.
struct PictureFitting {
  int32_t pictureWidth = 0, pictureHeight = 0;  // the picture (the device's back buffer)
  int32_t areaWidth = 0, areaHeight = 0;        // the screen, which full screen covers
  int32_t viewX = 0, viewY = 0;                 // the view's corner in the top-level window
  bool fullScreen = false;

  bool operator==(const PictureFitting&) const = default;

  // Where the picture is shown, in the view's pixels; empty before the sizes are known.
  ViewRect Shown() const {
    if (!fullScreen) {
      if (pictureWidth <= 0 || pictureHeight <= 0) return {};
      return {0, 0, pictureWidth, pictureHeight};
    }
    const ViewRect fit = Fit(pictureWidth, pictureHeight, areaWidth, areaHeight, true);
    if (fit.width <= 0 || fit.height <= 0) return {};
    return {fit.x - viewX, fit.y - viewY, fit.width, fit.height};
  }

  // A point of the view in the picture's pixels: its offset from the picture's corner divided by
  // the scale, truncated toward zero, so that the bars read negative or past the picture's size.
  // Before the sizes are known the two are the same.
  ClientPoint ToPicture(ClientPoint inView) const {
    const ViewRect shown = Shown();
    if (!fullScreen || shown.width <= 0) return inView;
    // In 64-bit integers: exact, and truncated toward zero as a float division would be.
    return {static_cast<int32_t>(int64_t{inView.x - shown.x} * pictureWidth / shown.width),
            static_cast<int32_t>(int64_t{inView.y - shown.y} * pictureHeight / shown.height)};
  }

  // Back: the first view pixel that reads as the picture's point, so that a point put is read
  // back as it was.
  ClientPoint ToView(ClientPoint inPicture) const {
    const ViewRect shown = Shown();
    if (!fullScreen || shown.width <= 0) return inPicture;
    return {shown.x + FirstShowing(inPicture.x, shown.width, pictureWidth),
            shown.y + FirstShowing(inPicture.y, shown.height, pictureHeight)};
  }

  // Where a frame of the given size is shown in a view: windowed at its own size from the top
  // left; in full screen scaled to fit with its aspect kept and centred (the rest is border).
  static ViewRect Fit(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth,
                      int32_t viewHeight, bool fullScreen);

 private:
  // Where the scale is not whole, the truncated product lies in the picture pixel before (1.6
  // times 52 is 83.2; 83 reads as 51): the product is rounded up.
  static int32_t FirstShowing(int32_t point, int32_t shown, int32_t size) {
    const int64_t product = int64_t{point} * shown;
    return static_cast<int32_t>(product / size + (product > 0 && product % size != 0 ? 1 : 0));
  }
};

}  // namespace kvr::ui
