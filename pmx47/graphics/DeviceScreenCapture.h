#pragma once

#include <string>

#include "pmx47/base/ScreenCapture.h"
#include "pmx47/graphics/Bitmap.h"

class DGraphics;
class GameSystem;
namespace video {
class FrameSink;
struct Frame;
}  // namespace video

// The graphics side of GameSystem's capture: copies the frame about to be presented (or, while
// the script is held, the frame presented last) into a screen-sized 24-bit picture, which then
// becomes an 80 by 60 thumbnail for the save-slot dialog or is written as the next free
// "ScreenShot%04d.bmp" of the screenshot folder. Runs on the script thread just before each
// present, or while the last frame is shown again; requests come from the window thread through
// GameSystem's capture request.
class DeviceScreenCapture : public ScreenCapture {
 public:
  static constexpr int32_t kThumbnailWidth = 80;
  static constexpr int32_t kThumbnailHeight = 60;

  // The Direct3D-mode device, or (GDI mode) the GDI device's back-buffer bitmap; not owned.
  explicit DeviceScreenCapture(DGraphics* graphics) : graphics_(graphics) {}
  void SetGdiBackBuffer(Bitmap* backBuffer) { gdiBackBuffer_ = backBuffer; }
  // Where the presented frames go, which keeps the last one; null: none (the presented frame is
  // then read from the back buffer).
  void SetPresentedFrames(const video::FrameSink* sink) { presentedFrames_ = sink; }

  void CapturePending(GameSystem& system, CaptureSource source) override;
  // Serves one request: a screenshot into the folder (dropped when the folder is empty), or a
  // thumbnail.
  void Serve(bool screenshot, const std::string& screenshotFolder,
             CaptureSource source = CaptureSource::kBackBuffer);

  // Fills the picture from the source: the back buffer, or the frame presented last (the back
  // buffer before the first present); false when nothing could be copied.
  bool CaptureScreen(CaptureSource source = CaptureSource::kBackBuffer);
  // Scales the picture into the thumbnail (nearest pixel).
  bool MakeThumbnail();
  // Writes the picture as the first free ScreenShot0000.bmp .. ScreenShot9998.bmp of the folder
  // (the last one is overwritten when all exist). Returns the path written, empty on failure.
  std::string SaveScreenShot(const std::string& folder);

  Bitmap picture;
  Bitmap thumbnail;

 private:
  bool CreateBitmaps(int32_t width, int32_t height);
  bool CaptureBackBuffer();
  // Fills the picture from a presented frame (bytes B, G, R, A).
  bool CaptureFrame(const video::Frame& frame);

  DGraphics* graphics_;
  Bitmap* gdiBackBuffer_ = nullptr;
  const video::FrameSink* presentedFrames_ = nullptr;
};
