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

// Where a movie's pictures go: the window's presenter, over the game's picture, or a test. The
// movie's decode thread writes each picture straight into the sink's buffer, then shows it; one
// movie at a time.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // The buffer the next picture of width × height pixels 0xAARRGGBB (alpha 255) is written to,
  // rows top to bottom, `*strideBytes` apart; it stays the writer's until ShowPicture.
  virtual uint32_t* PictureBuffer(int32_t width, int32_t height, int32_t* strideBytes) = 0;
  // Shows the picture written into the buffer at `destination`.
  virtual void ShowPicture(const ScreenRect& destination) = 0;
  // The movie no longer shows a picture (stopped or closed).
  virtual void HidePicture() = 0;
};

}  // namespace movie
