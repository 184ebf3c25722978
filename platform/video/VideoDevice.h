#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/video/FrameSink.h"
#include "platform/video/VideoBuffer.h"
#include "platform/video/VideoSurface.h"
#include "platform/video/VideoTexture.h"
#include "platform/video/VideoTypes.h"

namespace video {

// Every call of the device interface, for counting and for injected failures.
enum class DeviceCall : int {
  kBeginScene,
  kEndScene,
  kClear,
  kPresent,
  kReset,
  kSetRenderState,
  kGetRenderState,
  kSetSamplerState,
  kGetSamplerState,
  kSetTextureStageState,
  kGetTextureStageState,
  kSetTexture,
  kSetTransform,
  kGetTransform,
  kSetMaterial,
  kSetViewport,
  kLightEnable,
  kSetLight,
  kSetFvf,
  kDrawPrimitiveUp,
  kDrawIndexedPrimitiveUp,
  kCreateTexture,
  kCreateOffscreenPlainSurface,
  kGetBackBuffer,
  kGetRenderTarget,
  kSetRenderTarget,
  kGetRenderTargetData,
  kStretchRect,
  kUpdateSurface,
  kSetCursorProperties,
  kSetCursorPosition,
  kShowCursor,
  kCreateVertexBuffer,
  kCreateIndexBuffer,
  kCount
};

const char* DeviceCallName(DeviceCall call);

// The Direct3D-9-shaped device the graphics library draws through. The base class keeps every
// state the library sets (with the device's defaults), the render targets and the scene flag;
// a backend draws, clears, presents and creates textures. Every public call first passes
// Intercept, which the recording device uses to count calls and inject failures.
//
// Threading: a device is used by one thread at a time (the script thread while drawing; the
// window thread only for Reset and Caps while the script thread waits).
class VideoDevice {
 public:
  VideoDevice();
  virtual ~VideoDevice() = default;
  VideoDevice(const VideoDevice&) = delete;
  VideoDevice& operator=(const VideoDevice&) = delete;

  virtual DeviceCaps Caps() const = 0;
  virtual uint64_t AvailableTextureMemory() const = 0;
  // Whether CreateTexture takes textures of the format for the usage (usage::kRenderTarget or
  // not). Any thread.
  virtual bool CheckDeviceFormat(Format format, uint32_t use) const;
  // What draws, as a person would name it (the driver's renderer and version); empty when the
  // device cannot say. Any thread.
  virtual std::string Description() const { return {}; }

  Result BeginScene();
  Result EndScene();
  bool InScene() const { return inScene_; }
  // Fills the viewport of the current render target (all of it after SetRenderTarget).
  Result Clear(uint32_t argb);
  // Shows the back buffer's source rectangle (null: all) and hands it to the frame sink.
  Result Present(const PixelRect* source, const PixelRect* destination);
  // Returns every state to its default and render target 0 to the back buffer. Resources of
  // this device are never lost.
  Result Reset();

  Result SetRenderState(uint32_t state, uint32_t value);
  Result GetRenderState(uint32_t state, uint32_t* value);
  Result SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  Result GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value);
  Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  Result GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value);
  Result SetTexture(uint32_t stage, std::shared_ptr<VideoTexture> texture);
  Result SetTransform(TransformType type, const Matrix& matrix);
  Result GetTransform(TransformType type, Matrix* matrix);
  Result SetMaterial(const Material& material);
  Result SetViewport(const Viewport& viewport);
  const Viewport& viewport() const { return viewport_; }
  Result LightEnable(uint32_t index, bool enable);
  Result SetLight(uint32_t index, const Light& light);
  Result SetFvf(uint32_t fvf);

  // Draws from memory. The vertex layout is the current FVF; the stride must match it.
  Result DrawPrimitiveUp(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride);
  Result DrawIndexedPrimitiveUp(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t primitiveCount, const uint16_t* indices,
                                const void* vertices, uint32_t stride);

  // Textures have one level. Sizes above the maximum texture size fail.
  Result CreateTexture(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool,
                       std::shared_ptr<VideoTexture>* out);
  // Makes a texture of that description now, on the thread that holds the device, for the next
  // CreateTexture of the same description to hand out (new, all zero); a driver's slow first
  // allocation then happens before it is wanted. Not a call the engine's scripts see: the
  // recording device does not log it.
  Result PrepareTexture(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool);
  size_t PreparedTextureCount() const { return prepared_.size(); }
  Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                     std::shared_ptr<VideoSurface>* out);
  Result GetBackBuffer(std::shared_ptr<VideoSurface>* out);
  Result GetRenderTarget(uint32_t index, std::shared_ptr<VideoSurface>* out);
  // Also sets the viewport to the whole surface.
  Result SetRenderTarget(uint32_t index, std::shared_ptr<VideoSurface> surface);
  Result GetRenderTargetData(VideoSurface* renderTarget, VideoSurface* destination);
  // Copies with point sampling (filter is accepted and ignored: the engine asks for none).
  Result StretchRect(VideoSurface* source, const PixelRect* sourceRect, VideoSurface* destination,
                     const PixelRect* destinationRect, uint32_t filter);
  // Copies without scaling to a point of the destination; the formats must match.
  Result UpdateSurface(VideoSurface* source, const PixelRect* sourceRect, VideoSurface* destination,
                       int32_t x, int32_t y);

  Result SetCursorProperties(uint32_t hotX, uint32_t hotY, std::shared_ptr<VideoSurface> image);
  Result SetCursorPosition(int32_t x, int32_t y);
  Result ShowCursor(bool show, bool* wasShown);

  Result CreateVertexBuffer(uint32_t length, uint32_t fvf, std::shared_ptr<VideoBuffer>* out);
  Result CreateIndexBuffer(uint32_t length, std::shared_ptr<VideoBuffer>* out);

  // Whether Reset keeps the contents of default-pool resources (no save and rebuild needed).
  virtual bool KeepsResourcesOnReset() const { return true; }
  // Lets the shader compiler go now: the programs the first frames draw with are built. What it
  // held stays free in the process for the first scene's pictures and frames, which then take
  // no fresh memory from the system, and is given back when the next scene begins (its first
  // new texture after a frame was presented). A device without a compiler does nothing.
  virtual void ReleaseShaderCompiler() {}
  // Moves the device to the calling thread (after the thread that had it let it go).
  virtual bool AttachToCurrentThread() { return true; }
  virtual void DetachFromCurrentThread() {}

  void SetFrameSink(FrameSink* sink) { sink_ = sink; }
  uint64_t presentCount() const { return presentCount_; }

  // Read access for backends and tests.
  uint32_t renderState(uint32_t state) const { return renderStates_[state]; }
  uint32_t samplerState(uint32_t sampler, uint32_t type) const { return samplers_[sampler][type]; }
  uint32_t stageState(uint32_t stage, uint32_t type) const { return stages_[stage][type]; }
  const std::shared_ptr<VideoTexture>& texture(uint32_t stage) const { return textures_[stage]; }
  const Matrix& transform(TransformType type) const;
  const Material& material() const { return material_; }
  uint32_t fvf() const { return fvf_; }
  const std::shared_ptr<VideoSurface>& renderTarget() const { return renderTarget_; }
  const std::shared_ptr<VideoTexture>& backBufferTexture() const { return backBuffer_; }
  bool cursorShown() const { return cursorShown_; }

 protected:
  // Called first by every public call; a failure result is returned without doing the call.
  virtual Result Intercept(DeviceCall call, uint32_t a, uint32_t b, uint32_t c);

  // Backend parts.
  virtual Result DoClear(uint32_t argb) = 0;
  virtual Result DoDraw(PrimitiveType type, uint32_t vertexCount, const void* vertices,
                        uint32_t stride, uint32_t indexCount, const uint16_t* indices) = 0;
  virtual Result DoCreateTexture(const SurfaceDesc& desc, std::shared_ptr<VideoTexture>* out) = 0;
  // A draw state changed (render, sampler, stage state, texture, transform, material, viewport).
  virtual void OnStateChanged() {}
  // A frame was presented (after the frame sink had it).
  virtual void OnPresented() {}

  // Called by a backend once its back buffer exists.
  void SetBackBuffer(std::shared_ptr<VideoTexture> backBuffer);
  // Lets the prepared textures go (a backend does it while its context still exists).
  void ReleasePreparedTextures() { prepared_.clear(); }
  void SetDefaultStates();

 private:
  Result CheckedPresent(const PixelRect* source, const PixelRect* destination);
  // The description of a texture CreateTexture may make, or false.
  bool TextureDesc(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool,
                   SurfaceDesc* desc) const;

  std::array<uint32_t, rs::kCount> renderStates_{};
  uint32_t samplers_[kMaxStages][ss::kCount] = {};
  uint32_t stages_[kMaxStages][tss::kCount] = {};
  std::array<std::shared_ptr<VideoTexture>, kMaxStages> textures_;
  Matrix world_, view_, projection_;
  Material material_;
  Viewport viewport_;
  std::map<uint32_t, Light> lights_;
  std::map<uint32_t, bool> lightEnabled_;
  uint32_t fvf_ = 0;
  bool inScene_ = false;
  std::shared_ptr<VideoTexture> backBuffer_;
  std::shared_ptr<VideoSurface> renderTarget_;
  std::shared_ptr<VideoSurface> cursorImage_;
  bool cursorShown_ = false;
  int32_t cursorX_ = 0, cursorY_ = 0;
  FrameSink* sink_ = nullptr;
  uint64_t presentCount_ = 0;
  std::vector<uint8_t> framePixels_;
  std::vector<std::shared_ptr<VideoTexture>> prepared_;
};

// Vertex stride of a vertex layout; 0 for layouts the device does not draw.
uint32_t FvfStride(uint32_t fvf);

}  // namespace video
