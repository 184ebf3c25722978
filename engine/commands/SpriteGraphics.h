#pragma once

#include <cstdint>
#include <string>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/DeviceScreenCapture.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"

class GameSystem;
namespace video {
class FrameSink;
}

// The drawing device the sprite commands use, made for the chosen mode: the Direct3D-mode
// device (offscreen OpenGL) or the GDI-mode device with its back buffer. Create fills
// TheSpriteDevices and hands GameSystem the picture loaders and the screen capture of the mode's
// back buffer; the sprite command of the mode is installed with the other command classes. The
// Direct3D-mode device draws on one thread at a time: the thread that creates it holds it until
// DetachDrawingThread, and the drawing (script) thread calls AttachDrawingThread first.
class SpriteGraphics {
 public:
  SpriteGraphics() = default;
  ~SpriteGraphics();
  SpriteGraphics(const SpriteGraphics&) = delete;
  SpriteGraphics& operator=(const SpriteGraphics&) = delete;

  // False (with `error` set) when the device cannot be made.
  [[nodiscard]] bool Create(GameSystem& system, bool gdiMode, int32_t width, int32_t height,
                            video::FrameSink* sink);
  bool AttachDrawingThread();
  void DetachDrawingThread();
  // Lets go of the devices; TheSpriteDevices no longer points at them.
  void Release();

  bool IsGdi() const { return gdiMode_; }
  // Why Create failed: the device's last result and error code (Direct3D mode).
  uint32_t LastResult() const { return static_cast<uint32_t>(graphics_.lastResult); }
  int32_t ErrorCode() const { return graphics_.error.GetCode(); }
  DGraphics& Direct3D() { return graphics_; }
  GdiGraphics& Gdi() { return gdi_; }
  // The last captured picture and thumbnail.
  const DeviceScreenCapture& Capture() const { return capture_; }
  DeviceScreenCapture& Capture() { return capture_; }
  std::string error;

 private:
  DGraphics graphics_;
  GdiGraphics gdi_;
  GdiSprite backBuffer_;
  DeviceScreenCapture capture_{&graphics_};
  GameSystem* system_ = nullptr;
  bool gdiMode_ = false;
  bool created_ = false;
};
