// Picture data as a game archive holds it (with or without an animation trailer) decoded into
// a power-of-two texture on the recording device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/RecordingDevice.h"
#include "platform/video/TextureLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static video::RecordingDevice device(4, 4);
  video::DeviceCaps caps = device.Caps();
  // Keeps each input's pixel memory small enough for thousands of runs a second.
  caps.maxTextureWidth = caps.maxTextureHeight = 1024;
  device.SetCaps(caps);
  video::ImageInfo info;
  std::shared_ptr<video::VideoTexture> texture;
  std::string error;
  (void)video::TextureLoader::CreateFromMemory(device, data, size, 0, video::Format::kA8R8G8B8,
                                               video::Pool::kManaged, &info, &texture, &error);
  return 0;
}
