#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/video/VideoDevice.h"
#include "pmx47/base/ClassError.h"
#include "pmx47/base/DeviceLoaders.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/DisplaySettings.h"
#include "pmx47/graphics/RenderState.h"
#include "pmx47/graphics/ResourceRegistry.h"
#include "pmx47/graphics/ScreenTarget.h"
#include "pmx47/graphics/StageStateCache.h"

class FontTextureList;
class GraphicsWindow;
class IndexBuffer;
class Sprite;
class SpriteCursor;
class SpriteFont;
class SpriteFont2;
class Surface;
class Texture;
class VertexBuffer;
template <class V>
class DPolygon;
struct LVertex;
struct TLVertex;
struct PackEntry;

// Creation flags of the device.
enum DGraphicsFlag : uint32_t {
  kDGraphicsHal = 0x08,
  kDGraphicsSoftware = 0x10,
  kDGraphicsReference = 0x20,
  kDGraphicsDialogMode = 0x100,
  kDGraphicsCopySwap = 0x200,
  kDGraphicsModeSwitch = 0x400,
  kDGraphicsMultithreaded = 0x800,
  kDGraphicsSoftwareVertexProcessing = 0x1000,
};

// What the device factory is asked for.
struct DeviceRequest {
  uint32_t width = 0;
  uint32_t height = 0;
  video::DeviceType type = video::DeviceType::kHal;
  bool softwareVertexProcessing = false;
};

// The one drawing device of the engine: creates the video device, owns the state caches and
// the registry of resources that live across a reset, switches between windowed and desktop
// full screen, presents frames, and creates textures, surfaces and sprites' bindings.
//
// Threads: Create, Reset, ToggleFullScreen, RestoreWindowFrame, CheckWindowSize and Release on
// the window thread; drawing, presenting and resource creation on the script thread, which
// holds the device (AttachToCurrentThread) while it draws. A reset runs while the script thread
// waits for it.
class DGraphics : public TextureLoader {
 public:
  using DeviceFactory =
      std::function<std::unique_ptr<video::VideoDevice>(const DeviceRequest&, std::string*)>;

  enum Code : int32_t {
    kBeginSceneFailed = 23,
    kEndSceneFailed = 24,
    kClearFailed = 25,
    kPresentFailed = 26,
    kDeviceLost = 27,
    kResetFailed = 28,
    kGetBackBufferFailed = 29,
    kGetRenderTargetFailed = 30,
    kSetRenderTargetFailed = 31,
    kSetDialogBoxModeFailed = 32,
    kCheckDeviceFormatFailed = 33,
    kGetDeviceCapsFailed = 34,
    kLightEnableFailed = 35,
    kSetLightFailed = 36,
    kSetTransformFailed = 37,
    kGetTransformFailed = 38,
    kSetMaterialFailed = 39,
    kSetViewportFailed = 40,
  };
  static constexpr uint32_t kClearTarget = 1;

  DGraphics();
  ~DGraphics() override;
  DGraphics(const DGraphics&) = delete;
  DGraphics& operator=(const DGraphics&) = delete;

  // The factory Create uses; the default makes the OpenGL device.
  void SetDeviceFactory(DeviceFactory factory) { factory_ = std::move(factory); }
  // Where presented frames go (the window's presenter or a headless writer).
  void SetFrameSink(video::FrameSink* sink);

  // The flags the engine makes its device with: hardware device, hardware and software vertex
  // processing allowed, 32 bits, no refresh limit.
  static constexpr uint32_t kEngineDeviceFlags = 0xF08;

  bool Create(GraphicsWindow* window, int32_t width, int32_t height, int32_t depth, uint32_t flags,
              int32_t refreshRate);
  void Release();
  // Release, except that the device is handed back instead of destroyed.
  std::unique_ptr<video::VideoDevice> ReleaseDevice();
  // Makes the device current on the calling (drawing) thread, or lets it go.
  bool AttachToCurrentThread();
  void DetachFromCurrentThread();

  bool BeginScene();
  bool EndScene();
  bool Clear(uint32_t argb, uint32_t clearFlags);
  bool Present(bool clearAfter, Rect rect);
  bool Reset();
  bool ToggleFullScreen();
  void RestoreWindowFrame();
  bool CheckWindowSize();
  bool IsWindowed() const { return !fullScreen_; }
  bool SetDialogBoxMode(bool enable);
  bool CheckTextureFormat(video::Format format);

  bool BindRenderStates(RenderState* cache);
  bool BindSamplerStates(SampleState* cache);
  bool BindTextureStageStates(TextureStageState* cache);
  bool SetBlendFactors(uint32_t source, uint32_t destination);
  bool SetColorStage(int32_t stage, uint32_t argument1, uint32_t operation, uint32_t argument2);
  bool SetAlphaStage(int32_t stage, uint32_t argument1, uint32_t operation, uint32_t argument2);
  bool SetSamplerFilters(int32_t sampler, uint32_t magnification, uint32_t minification,
                         uint32_t mip);

  bool LightEnable(uint32_t index, bool enable);
  bool SetLight(const video::Light* light, uint32_t index);
  bool SetTransform(video::TransformType type, const video::Matrix* matrix);
  bool GetTransform(video::TransformType type, video::Matrix* matrix);
  bool SetMaterial(const video::Material* material);
  bool SetViewport(float x, float y, float width, float height, float minZ, float maxZ);

  // Texture and surface factories.
  bool GetBackBuffer(Surface* surface);
  bool GetRenderTarget(Surface* surface, uint32_t index);
  bool GetRenderTargetData(Surface* renderTarget, Surface* destination);
  bool SetRenderTarget(Surface* surface, uint32_t index);
  bool CaptureBackBuffer(Texture* texture);
  bool CreateTexture(Texture* texture, int32_t width, int32_t height, video::Pool pool,
                     uint32_t usage, video::Format format);
  bool CreateOffscreenSurface(Surface* surface, int32_t width, int32_t height, video::Pool pool,
                              video::Format format);
  // A plain file (empty archive name, no entry), an entry of the archive named by fileName, or
  // the entry called fileName in archiveName.
  bool LoadTexture(Texture* texture, const std::string& fileName, const std::string& archiveName,
                   const PackEntry* entry, video::Pool pool, uint32_t usage, video::Format format);
  // GameSystem's loads by kind: the file or entry it found, as A8R8G8B8.
  bool LoadTexture(Texture& texture, const LoadRequest& request, uint32_t pool,
                   uint32_t usage) override;
  // The same from data already read (the animation trailer still attached, ZLC3 allowed).
  bool LoadTextureFromMemory(Texture* texture, const uint8_t* data, size_t size, video::Pool pool,
                             uint32_t usage, video::Format format);
  // The smallest power of two at least n (1 for n <= 1); 0 above 2^30.
  static int32_t NextPowerOfTwo(int32_t n);

  bool AttachSprite(Sprite* sprite);
  void SetCursor(SpriteCursor* cursor) { cursor_ = cursor; }
  bool HasCursor() const { return cursor_ != nullptr; }
  bool LoadCursor(SpriteCursor* cursor, const std::string& fileName, const std::string& archiveName,
                  const PackEntry* entry);
  // Binds a mesh to the device and sizes its vertices (all default) and indices (all 0).
  bool InitPolygon(DPolygon<TLVertex>* polygon, uint32_t vertexCount, uint32_t indexCount);
  bool InitPolygon(DPolygon<LVertex>* polygon, uint32_t vertexCount, uint32_t indexCount);
  bool CreateVertexBuffer(VertexBuffer* buffer, uint32_t count, uint32_t stride, uint32_t fvf);
  bool CreateIndexBuffer(IndexBuffer* buffer, uint32_t count);
  // Free texture memory in bytes (0 without a device).
  uint64_t GetAvailableTextureMemory() const;

  // The two sprite-font forms of this device, from a Shift-JIS face name, a height (negative:
  // an em height), a weight (700 bold, 400 normal) and the italic flag. False (code 1 without a
  // device or font, 2 when the font cannot be made) leaves the font as it was.
  bool CreateD3DXFont(SpriteFont* font, const std::string& faceName, int32_t height, int32_t weight,
                      bool italic);
  bool CreateSpriteFont(SpriteFont2* font, const std::string& faceName, int32_t height,
                        int32_t weight, bool italic);
  // The glyph atlases of every sprite font of this device.
  FontTextureList& fontTextures() { return *fontTextures_; }

  video::VideoDevice* GetDevice() const { return device_.get(); }
  ResourceRegistry& resources() { return resources_; }
  ScreenTarget& screenTarget() { return screenTarget_; }
  int32_t BackBufferWidth() const { return static_cast<int32_t>(backBufferDesc.width); }
  int32_t BackBufferHeight() const { return static_cast<int32_t>(backBufferDesc.height); }
  GraphicsWindow* window() const { return window_; }

  uint32_t flags = 0;
  int32_t refreshRate = -1;
  DisplaySettings displaySettings;
  video::DeviceCaps caps;
  video::SurfaceDesc backBufferDesc;
  video::Result lastResult = video::kOk;
  ClassError error;
  RenderState renderStates;
  SampleState samplerStates;
  TextureStageState stageStates;
  // Texture stages that draws have used so far: the ones a later draw must unbind.
  int32_t stagesUsed = 0;

 private:
  // Lets the resources and glyph atlases of the device go (before the device itself).
  void DetachResources();
  bool Begin();  // clears the result and code; false (code 1) without a device
  bool LoadTextureFrom(Texture* texture, LoadRequest request, video::Pool pool, uint32_t usage,
                       video::Format format);
  bool ResetDevice();
  void EnableAlphaBlending();
  void ApplyMouseMapping();

  DeviceFactory factory_;
  std::unique_ptr<video::VideoDevice> device_;
  GraphicsWindow* window_ = nullptr;
  ResourceRegistry resources_;
  SpriteCursor* cursor_ = nullptr;
  ScreenTarget screenTarget_;
  video::FrameSink* sink_ = nullptr;
  bool fullScreen_ = false;
  std::unique_ptr<FontTextureList> fontTextures_;
};
