#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/FrameSink.h"
#include "pmx47/base/Rect.h"

namespace gdi {
class Dib;
}
class GdiFont;
class GdiSprite;
class GdiSpriteFont;
struct LoadRequest;

// The device of the GDI drawing mode: binds sprites, knows the sprite drawing goes into (the
// current target) and the back buffer it presents. Presenting hands the back buffer to the
// frame sink (the window's presenter, or a headless writer) 1:1 and clears it to black; the
// picture is never fitted or scaled here (the presenter letterboxes in full screen). Script
// thread only, except ToggleFullScreen, which only flips a flag read by the presenter side.
class GdiGraphics {
 public:
  // Opaque black, the clear colour of the back buffer.
  static constexpr uint32_t kClearColor = 0xFF000000u;

  bool Init(int32_t width, int32_t height, int32_t refreshRate);
  // The sink that receives presented frames (not owned; null: frames go nowhere).
  void SetFrameSink(video::FrameSink* sink) { sink_ = sink; }

  // A zero-filled image of that size and depth (blend type 0 for 32 bits, else 10).
  bool CreateSurface(GdiSprite* sprite, int32_t width, int32_t height, int32_t bitsPerPixel);
  // A sprite without an image: a rectangle of its colour (blend type 3).
  bool InitSprite(GdiSprite* sprite, int32_t width, int32_t height, uint32_t argb);
  bool LoadSprite(GdiSprite* sprite, const LoadRequest& request);
  // Why LoadSprite refuses a picture file's bytes, for the person who has to mend the file: it
  // reads BMP files only, so another picture is named by what its bytes are ("GDI mode loads BMP
  // pictures only; this is a PNG"), whatever its name says; of BMP files, what the bitmap reader
  // refuses. Empty when it takes them.
  static std::string PictureProblem(const uint8_t* data, size_t size);
  // A Shift-JIS GDI font of the face (CP932 bytes); weight 700 bold, 400 normal.
  bool CreateFont(GdiFont* font, const std::string& faceName, int32_t height, int32_t weight,
                  bool italic);
  // The same for the GDI mode's sprite font, which then draws into this device's back buffer.
  bool CreateFont(GdiSpriteFont* font, const std::string& faceName, int32_t height, int32_t weight,
                  bool italic);
  // Fills the back buffer with a colour (0xAARRGGBB; alpha ignored).
  bool ClearBackBuffer(uint32_t argb);
  // Hands the back buffer to the frame sink, then clears it when asked. A non-empty area tells
  // the sink where the caller wants the frame shown. False without a back buffer.
  bool Present(bool clearAfter, const Rect& area = Rect());
  // Flips windowed and full screen. Safe from the window thread while the script thread draws:
  // only this flag changes here.
  bool ToggleFullScreen();
  bool IsWindowed() const { return windowed_.load(); }
  // Fills the whole destination image from the source image with bilinear sampling (both 32
  // bits; edges clamp to the last source pixel). False when either has no 32-bit image.
  bool StretchBilinear(GdiSprite* destination, GdiSprite* source);

  void SetBackBuffer(GdiSprite* sprite) { backBuffer_ = sprite; }
  GdiSprite* BackBuffer() const { return backBuffer_; }
  void SetRenderTarget(GdiSprite* sprite) { currentTarget_ = sprite; }
  GdiSprite* RenderTarget() const { return currentTarget_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t RefreshRate() const { return refreshRate_; }
  uint64_t PresentCount() const { return presented_; }

 private:
  // The presented frame: the section's rows as opaque 0xAARRGGBB pixels.
  video::Frame FrameOf(const gdi::Dib& section, const Rect& area);

  GdiSprite* currentTarget_ = nullptr;
  GdiSprite* backBuffer_ = nullptr;
  video::FrameSink* sink_ = nullptr;
  std::atomic<bool> windowed_{true};
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t refreshRate_ = 0;
  uint64_t presented_ = 0;
  std::vector<uint32_t> framePixels_;
};
