#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pmx47/base/DeviceLoaders.h"

class DGraphics;
class GameSystem;
class GdiGraphics;
namespace video {
class FrameSink;
}

// What the sprite commands draw with and load through: the system-services object, the
// Direct3D-mode device or the GDI-mode device (the one the engine option chose), and the window
// request that repairs a lost device. The shell fills it at start-up, before the script thread
// runs; tests and the headless runner fill it with their own devices. Script thread only.
class SpriteDevices {
 public:
  GameSystem* system = nullptr;
  DGraphics* graphics = nullptr;
  GdiGraphics* gdi = nullptr;
  // Where the mode's device hands its presented frames; null: nowhere.
  video::FrameSink* sink = nullptr;
  // The GDI drawing mode (engine option bit 4); new and reset sprites take it.
  bool gdiMode = false;
  // Blocks until the window thread has reset the device after a lost present.
  std::function<void()> requestDeviceReset;
  // Set when the full-screen window came back at another size: the next present paints the
  // borders once.
  bool borderFillPending = true;

  // Presents the back buffer of the mode's device (the Direct3D-mode one cleared afterwards when
  // asked): serves a pending screen capture first, paints pending borders after, and asks for a
  // reset when the present found the device lost.
  void Present(bool gdi, bool clearAfter);
  // While a box or a dialog holds the script: the frame the player last saw is shown again and
  // a pending capture is served from it, whatever the game has cleared or drawn since. Before
  // the first present, the back buffer is presented instead.
  void PresentAgain(bool gdi);

  // The picture loaders for GameSystem::SetDeviceLoaders: textures to `graphics`, GDI
  // pictures to `gdi`; the caller adds the sound and MIDI loaders it has.
  DeviceLoaders PictureLoaders();

 private:
  class GdiLoader final : public GdiImageLoader {
   public:
    explicit GdiLoader(SpriteDevices& owner) : owner_(owner) {}
    bool LoadSprite(GdiSprite& sprite, const LoadRequest& request) override;

   private:
    SpriteDevices& owner_;
  };
  GdiLoader gdiLoader_{*this};
};

// The one instance the sprite commands and sprite elements use.
SpriteDevices& TheSpriteDevices();
