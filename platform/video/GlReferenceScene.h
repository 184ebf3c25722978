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
  // A quad in pixels, the part of its texture it shows (texture coordinates 0 to 1) and the
  // texture's number (in the order of Upload).
  struct Quad {
    float x, y, width, height;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    uint32_t texture = 0;
  };

  ~GlReferenceScene();
  static std::unique_ptr<GlReferenceScene> Create(uint32_t width, uint32_t height,
                                                  std::string* error);

  // Makes the scene's context current on the calling thread.
  void MakeCurrent();
  // Uploads a picture as the next texture and returns its number.
  uint32_t Upload(const Picture& picture);
  // Clears, draws the quads and reads the frame back into memory.
  void DrawFrame(const std::vector<Quad>& quads);
  uint32_t FirstPixel() const { return pixels_.empty() ? 0 : pixels_[0]; }

 private:
  GlReferenceScene() = default;
  bool Init(uint32_t width, uint32_t height, std::string* error);

  std::unique_ptr<EglContext> context_;
  uint32_t width_ = 0, height_ = 0;
  unsigned program_ = 0, vertexArray_ = 0, buffer_ = 0;
  std::vector<unsigned> textures_;
  unsigned framebuffer_ = 0, target_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace video
