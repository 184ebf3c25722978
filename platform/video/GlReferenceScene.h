#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/PictureDecoder.h"

namespace video {

class EglContext;

// The yardstick of the device's benchmarks: the least OpenGL that draws the same textured,
// alpha-blended quads (one draw call each, as the engine issues them) and reads the frame back,
// with no state caches, no stage emulation and no resource bookkeeping. Not used by the engine.
class GlReferenceScene {
 public:
  struct Quad {
    float x, y, width, height;
  };

  ~GlReferenceScene();
  static std::unique_ptr<GlReferenceScene> Create(uint32_t width, uint32_t height,
                                                  std::string* error);

  // Makes the scene's context current on the calling thread.
  void MakeCurrent();
  // Uploads a picture as the texture every quad samples.
  void Upload(const Picture& picture);
  // Clears, draws the quads and reads the frame back into memory.
  void DrawFrame(const std::vector<Quad>& quads);
  uint32_t FirstPixel() const { return pixels_.empty() ? 0 : pixels_[0]; }

 private:
  GlReferenceScene() = default;
  bool Init(uint32_t width, uint32_t height, std::string* error);

  std::unique_ptr<EglContext> context_;
  uint32_t width_ = 0, height_ = 0;
  unsigned program_ = 0, vertexArray_ = 0, buffer_ = 0, texture_ = 0;
  unsigned framebuffer_ = 0, target_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace video
