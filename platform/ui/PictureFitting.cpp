/*
 * Computes where a frame lies in a view, at its own size or scaled and centred.
 */
#include "platform/ui/PictureFitting.h"

namespace kvr::ui {

ViewRect PictureFitting::Fit(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth,
                             int32_t viewHeight, bool fullScreen) {
  if (frameWidth <= 0 || frameHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return {};
  if (!fullScreen) return {0, 0, frameWidth, frameHeight};
  // Compare the aspects in 64-bit integers: the wider side limits the scale.
  const int64_t byWidth = int64_t{viewWidth} * frameHeight;
  const int64_t byHeight = int64_t{viewHeight} * frameWidth;
  int32_t width = viewWidth;
  int32_t height = viewHeight;
  if (byWidth > byHeight) {
    // A 640 by 480 frame in a 1920 by 1080 view: 921600 exceeds 691200, so the width becomes 1440
    // and x 240.
    width = static_cast<int32_t>(byHeight / frameHeight);
  } else {
    height = static_cast<int32_t>(byWidth / frameWidth);
  }
  return {(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
}

}  // namespace kvr::ui
