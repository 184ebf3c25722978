#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/video/VideoDevice.h"

namespace video {

class EglContext;
class FixedFunctionShader;
struct DrawVertices;
struct GlShared;

// The device on OpenGL 3.3 core. The back buffer is a framebuffer texture of the game size whose
// content stays across presents; Present reads it back and hands it to the frame sink. Target
// rows are stored top row first, so locked pixels, uploads and read-backs need no flipping.
//
// Threading: the context is current on the thread that created the device; a thread that takes
// over drawing (the script thread) calls AttachToCurrentThread after the creator called
// DetachFromCurrentThread. Draws, clears, presents, texture creation, locks and copies must come
// from the thread that holds the context; state setters and Reset make no GL call and may come
// from the window thread while the drawing thread waits.
class GlDevice : public VideoDevice {
 public:
  ~GlDevice() override;

  // Creates the context, the program and the back buffer. Fails with a message when no OpenGL
  // 3.3 context can be had (no EGL, no driver).
  static std::unique_ptr<GlDevice> Create(uint32_t width, uint32_t height, std::string* error);

  DeviceCaps Caps() const override { return caps_; }
  uint64_t AvailableTextureMemory() const override;
  // Render targets are the 32-bit formats (framebuffer colour attachments).
  bool CheckDeviceFormat(Format format, uint32_t use) const override;
  std::string Description() const override;

  void ReleaseShaderCompiler() override;
  bool AttachToCurrentThread() override;
  void DetachFromCurrentThread() override;

  // How long after its last compile the shader compiler is kept at least (see
  // FixedFunctionShader::EndFrame); tests set none or a long one.
  void SetShaderCompilerHold(std::chrono::steady_clock::duration hold);
  // See FixedFunctionShader::ShareVertexStages; before the first draw.
  void ShareVertexStages(bool share);
  // The shader programs built so far (vertex, fragment).
  std::pair<int, int> ShaderProgramsBuilt() const;

 protected:
  Result DoClear(uint32_t argb) override;
  Result DoDraw(PrimitiveType type, uint32_t vertexCount, const void* vertices, uint32_t stride,
                uint32_t indexCount, const uint16_t* indices) override;
  Result DoCreateTexture(const SurfaceDesc& desc, std::shared_ptr<VideoTexture>* out) override;
  void OnPresented() override;

 private:
  GlDevice() = default;
  [[nodiscard]] bool Init(uint32_t width, uint32_t height, std::string* error);
  // Binds the render target's framebuffer and sets viewport, blending and culling.
  [[nodiscard]] bool PrepareTarget();
  Result CreateGlTexture(const SurfaceDesc& desc, bool lockable,
                         std::shared_ptr<VideoTexture>* out);
  // How a draw samples a stage's texture: with the filters the game set, or through the nearest
  // texel of level 0 where that reads the same pixels.
  enum class Filters { kAsSet, kNearestTexel };
  // Binds the stages' textures and sets their samplers for a draw; `screenDraw` is the draw when
  // its vertices are pre-transformed, else null.
  void BindTextures(const DrawVertices* screenDraw, bool hasTexture[2]);
  void SetSampler(uint32_t stage, Filters filters);
  void SetVertexLayout(uint32_t stride);
  void SetBlendAndCull(bool pretransformed);

  std::unique_ptr<EglContext> context_;
  std::unique_ptr<FixedFunctionShader> shader_;
  DeviceCaps caps_;
  unsigned vertexArray_ = 0;
  unsigned vertexBuffer_ = 0;
  unsigned indexBuffer_ = 0;
  unsigned samplers_[2] = {};
  std::shared_ptr<GlShared> shared_;
  // What the compiler let go by ReleaseShaderCompiler lies free in the heap for the first scene,
  // until a texture made once the scene had its time gives it back.
  bool keptFree_ = false;
  std::chrono::steady_clock::time_point keptFreeSince_;
};

}  // namespace video
