#pragma once

#include <cstdint>

namespace movie {

// A rectangle of the game screen, right and bottom exclusive.
struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const ScreenRect&) const = default;
};

// Where a movie's pictures go: the window's presenter, over the game's picture, or a test. Called
// on the movie's decode thread.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // A picture of width × height pixels 0xAARRGGBB (alpha 255), rows top to bottom, to be shown
  // at `destination`; the pixels are valid only during the call.
  virtual void ShowPicture(const uint32_t* pixels, int32_t width, int32_t height,
                           const ScreenRect& destination) = 0;
  // The movie no longer shows a picture (stopped or closed).
  virtual void HidePicture() = 0;
};

}  // namespace movie
