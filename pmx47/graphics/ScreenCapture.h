#pragma once

#include <atomic>
#include <string>

#include "pmx47/graphics/Bitmap.h"

class DGraphics;

// Captures the frame about to be presented, on request: into a screen-sized 24-bit picture,
// which then becomes an 80 by 60 thumbnail for the save-slot dialog or is written as the next
// free "ScreenShot%04d.bmp". Requests come from the window thread; CapturePending runs on the
// script thread just before each present.
class ScreenCapture {
 public:
  static constexpr int32_t kThumbnailWidth = 80;
  static constexpr int32_t kThumbnailHeight = 60;

  ScreenCapture() = default;

  void RequestThumbnail() { requested = true; }
  void RequestScreenShot() {
    screenshot = true;
    requested = true;
  }

  // Serves a pending request from the device's back buffer (or, with `gdiBackBuffer`, from the
  // GDI device's back-buffer bitmap). A screenshot request without a screenshot folder is
  // dropped.
  void CapturePending(DGraphics* graphics, Bitmap* gdiBackBuffer,
                      const std::string& screenshotFolder);
  // Fills the picture from the back buffer; false when nothing could be copied.
  bool CaptureScreen(DGraphics* graphics);
  bool CaptureScreen(Bitmap& backBuffer);
  // Scales the picture into the thumbnail (nearest pixel).
  bool MakeThumbnail();
  // Writes the picture as the first free ScreenShot0000.bmp .. ScreenShot9998.bmp of the folder
  // (the last one is overwritten when all exist). Returns the path written, empty on failure.
  std::string SaveScreenShot(const std::string& folder);

  Bitmap picture;
  Bitmap thumbnail;
  std::atomic<bool> requested{false};
  std::atomic<bool> screenshot{false};

 private:
  bool CreateBitmaps(int32_t width, int32_t height);
};
