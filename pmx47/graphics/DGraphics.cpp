/*
 * Drives one video device on behalf of the drawing code: it creates the device, forwards scene,
 * state and transform calls to it, presents frames and switches between window and full screen.
 * Most device calls start with Begin, which clears the previous outcome and refuses to go on
 * without a device; the device's answer then goes into lastResult, and a failure usually into
 * error as well. Create binds the three state caches to this object, and later state changes go
 * through their entries. Resources are detached before the device is let go, and a reset either
 * rebuilds them or only invalidates the caches.
 */
#include "pmx47/graphics/DGraphics.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/video/GlDevice.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/GraphicsWindow.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/SpriteCursor.h"

namespace {

// Uses only the size from the request. The device type and vertex processing choice have no effect
// with this factory, which the constructor installs as the default.
std::unique_ptr<video::VideoDevice> MakeGlDevice(const DeviceRequest& request, std::string* error) {
  return video::GlDevice::Create(request.width, request.height, error);
}

// Clamps before the cast, because converting an out-of-range float to an integer is undefined in
// C++. For example, -3.5 and NaN give 0, 7.9 gives 7 and 5e9 gives 0xFFFFFFFF.
uint32_t ToUnsigned(float v) {
  if (!(v > 0.0f)) return 0;  // negative and NaN
  // As a float this constant rounds to 4294967296, so the test catches exactly the values too
  // large for 32 bits.
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

}  // namespace

DGraphics::DGraphics()
    : error("DGraphics",
            {"BeginScene failed", "EndScene failed", "Clear failed", "Present failed",
             "Device Lost", "Reset failed", "GetBackBuffer failed", "GetRenderTarget failed",
             "SetRenderTarget failed", "SetDialogBoxMode failed", "CheckDeviceFormat failed",
             "GetDeviceCaps failed", "LightEnable failed", "SetLight failed", "SetTransform",
             "GetTransform", "SetMaterial", "SetViewport"}),
      factory_(MakeGlDevice),
      fontTextures_(std::make_unique<FontTextureList>()) {}

DGraphics::~DGraphics() {
  Release();
}

// Resets lastResult and error first, so that after a call they describe that call and not an
// earlier one. A missing device is reported as kPointerNull with lastResult still kOk.
bool DGraphics::Begin() {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  if (device_ == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  return true;
}

// The sink is remembered even without a device; Create passes it on to the device it makes.
void DGraphics::SetFrameSink(video::FrameSink* sink) {
  sink_ = sink;
  if (device_) device_->SetFrameSink(sink);
}

// The unnamed fourth parameter is ignored. The window, target size and saved window style are
// recorded before the flags and size are checked, so they change even when this returns false.
bool DGraphics::Create(GraphicsWindow* window, int32_t width, int32_t height, int32_t,
                       uint32_t createFlags, int32_t refresh) {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  screenTarget_.owner = this;
  screenTarget_.backBufferWidth = width;
  screenTarget_.backBufferHeight = height;
  screenTarget_.destination = Rect(0, 0, width, height);
  window_ = window;
  resources_.SetWindow(window);
  resources_.SaveMainWindowStyle();
  DeviceRequest request;
  // The first matching flag wins: with both the HAL and the software flag set, a HAL device is
  // requested. At least one of the three type flags is required.
  if ((createFlags & kDGraphicsHal) != 0) {
    request.type = video::DeviceType::kHal;
  } else if ((createFlags & kDGraphicsSoftware) != 0) {
    request.type = video::DeviceType::kSw;
  } else if ((createFlags & kDGraphicsReference) != 0) {
    request.type = video::DeviceType::kRef;
  } else {
    error.SetCode(ErrorCode::kInvalidFlag);
    return false;
  }
  if (width <= 0 || height <= 0) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  request.width = static_cast<uint32_t>(width);
  request.height = static_cast<uint32_t>(height);
  // Hardware vertex processing is requested only for a HAL device without the software vertex
  // processing flag.
  request.softwareVertexProcessing =
      request.type != video::DeviceType::kHal || (createFlags & kDGraphicsSoftwareVertexProcessing);
  refreshRate = refresh;
  std::string message;
  device_ = factory_ ? factory_(request, &message) : nullptr;
  if (device_ == nullptr && request.type == video::DeviceType::kHal &&
      !request.softwareVertexProcessing) {
    // A HAL device that could not be made with hardware vertex processing gets one more try with
    // software processing before Create gives up.
    request.softwareVertexProcessing = true;
    device_ = factory_(request, &message);
  }
  if (device_ == nullptr) {
    error.SetCode(ErrorCode::kCreateFailed);
    error.message = message;
    return false;
  }
  caps = device_->Caps();
  // The stored flags follow what the device can do, not just what was asked: without hardware
  // transform and lighting, the software flag is added.
  if ((caps.devCaps & video::devcaps::kHwTransformAndLight) == 0) {
    createFlags |= kDGraphicsSoftwareVertexProcessing;
  }
  std::shared_ptr<video::VideoSurface> backBuffer;
  lastResult = device_->GetBackBuffer(&backBuffer);
  if (video::Failed(lastResult)) {
    error.SetCode(kGetBackBufferFailed);
    return false;
  }
  backBufferDesc = backBuffer->Desc();
  device_->SetFrameSink(sink_);
  flags = createFlags;
  renderStates.Bind(this);
  samplerStates.Bind(this);
  stageStates.Bind(this);
  stagesUsed = 0;
  // Runs after the caches are bound, since it sets its value through an entry of renderStates.
  EnableAlphaBlending();
  fontTextures_->SetDevice(this);
  return true;
}

// A missing entry or a refused value is ignored, so neither Create nor ResetDevice fails because
// of blending.
void DGraphics::EnableAlphaBlending() {
  if (RsInOut* entry = renderStates.Find(video::rs::kAlphaBlendEnable)) (void)entry->Set(1);
}

// Resources go first, while their device still exists. The window, factory and frame sink are
// kept.
void DGraphics::Release() {
  DetachResources();
  device_.reset();
  (void)displaySettings.Restore();
  cursor_ = nullptr;
}

// Hands the living device to the caller, or null when there is none. It is moved out before
// Release runs, so the reset there finds nothing to destroy, while the display settings and cursor
// are still dealt with.
std::unique_ptr<video::VideoDevice> DGraphics::ReleaseDevice() {
  DetachResources();
  std::unique_ptr<video::VideoDevice> device = std::move(device_);
  Release();
  return device;
}

void DGraphics::DetachResources() {
  resources_.DetachAll();
  // The atlases' textures go while the device that made them still exists.
  fontTextures_->Clear();
}

// An OpenGL context can be current on only one thread at a time, so the thread holding it has to
// detach before another attaches.
bool DGraphics::AttachToCurrentThread() {
  return device_ && device_->AttachToCurrentThread();
}

void DGraphics::DetachFromCurrentThread() {
  if (device_) device_->DetachFromCurrentThread();
}

bool DGraphics::BeginScene() {
  if (!Begin()) return false;
  lastResult = device_->BeginScene();
  if (video::Failed(lastResult)) {
    error.SetCode(kBeginSceneFailed);
    return false;
  }
  return true;
}

bool DGraphics::EndScene() {
  if (!Begin()) return false;
  lastResult = device_->EndScene();
  if (video::Failed(lastResult)) {
    error.SetCode(kEndSceneFailed);
    return false;
  }
  return true;
}

bool DGraphics::Clear(uint32_t argb, uint32_t clearFlags) {
  if (!Begin()) return false;
  // Without the target bit there is nothing to clear, and the call succeeds without reaching the
  // device.
  if ((clearFlags & kClearTarget) == 0) return true;
  lastResult = device_->Clear(argb);
  if (video::Failed(lastResult)) {
    error.SetCode(kClearFailed);
    return false;
  }
  return true;
}

bool DGraphics::Present(bool clearAfter, Rect rect) {
  if (!Begin()) return false;
  // The cursor advances once per call, before the picture is shown; a failed animation step does
  // not stop the frame.
  if (cursor_ != nullptr) (void)cursor_->Animate(0, SpriteCursor::kAdvance);
  bool presented;
  if ((flags & kDGraphicsCopySwap) != 0) {
    // A default rectangle stands for the whole back buffer.
    if (rect == Rect()) rect = Rect(0, 0, BackBufferWidth(), BackBufferHeight());
    if (fullScreen_) {
      presented = screenTarget_.Present(rect);
    } else {
      // In a window the same rectangle serves as source and destination, so the picture is copied
      // unscaled to the same place.
      const video::PixelRect r{rect.left, rect.top, rect.right, rect.bottom};
      lastResult = device_->Present(&r, &r);
      presented = !video::Failed(lastResult);
    }
  } else {
    // Without the copy-swap flag the caller's rectangle is ignored, in full screen too.
    lastResult = device_->Present(nullptr, nullptr);
    presented = !video::Failed(lastResult);
  }
  if (!presented) {
    // A lost device gets its own code, so callers can tell it from other present failures.
    error.SetCode(lastResult == video::kErrDeviceLost ? kDeviceLost : kPresentFailed);
    return false;
  }
  // Clear calls Begin again, so lastResult and error now describe the clearing. If it fails, this
  // returns false although the frame was already presented, and the pause below is skipped.
  if (clearAfter && !Clear(screenTarget_.borderColor, kClearTarget)) return false;
  // A value of -1 turns the pause off; other values are milliseconds.
  if (screenTarget_.sleepAfterPresent != -1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(screenTarget_.sleepAfterPresent));
  }
  return true;
}

// Uses device_ unchecked, so callers must have passed Begin first, as Reset and ToggleFullScreen
// do.
bool DGraphics::ResetDevice() {
  // A device that keeps its resources across a reset (OpenGL) needs no save and rebuild, so
  // a reset on the window thread touches no drawing resource.
  const bool rebuild = !device_->KeepsResourcesOnReset();
  // Has to come before the reset, because such a device does not carry its resources across it.
  if (rebuild) resources_.ReleaseAll();
  lastResult = device_->Reset();
  if (video::Failed(lastResult)) {
    error.SetCode(kResetFailed);
    return false;
  }
  if (rebuild) {
    resources_.RestoreAll(this);
  } else {
    renderStates.Invalidate();
    samplerStates.Invalidate();
    stageStates.Invalidate();
  }
  // Both paths end as Create does: no stages in use, blending switched on and the font atlases
  // given this device again.
  stagesUsed = 0;
  EnableAlphaBlending();
  fontTextures_->SetDevice(this);
  return true;
}

bool DGraphics::Reset() {
  return Begin() && ResetDevice();
}

void DGraphics::ApplyMouseMapping() {
  if (window_ == nullptr) return;
  if (!fullScreen_) {
    window_->SetMouseMapping(0, 0, 1.0f, 1.0f);
    return;
  }
  // Maps the displayed picture back to back buffer coordinates. If DisplayRect gives (240, 0,
  // 1680, 1080) for a 640x480 back buffer, the offset is (240, 0) and both scales are 2.25.
  const Rect shown =
      screenTarget_.DisplayRect(screenTarget_.windowWidth, screenTarget_.windowHeight);
  window_->SetMouseMapping(
      shown.left, shown.top,
      static_cast<float>(shown.Width()) / static_cast<float>(BackBufferWidth()),
      static_cast<float>(shown.Height()) / static_cast<float>(BackBufferHeight()));
}

bool DGraphics::ToggleFullScreen() {
  if (!Begin()) return false;
  const bool entering = !fullScreen_;
  if (entering) {
    // Position, top-level windows and menu are saved before the display changes, so that the
    // values kept are the windowed ones.
    resources_.SaveWindowPosition();
    resources_.SaveTopLevelWindows();
    resources_.SaveMenu();
    (void)displaySettings.ReadDesktopMode(window_);
    const Rect monitor = displaySettings.monitorRect;
    screenTarget_.windowWidth = monitor.Width();
    screenTarget_.windowHeight = monitor.Height();
    screenTarget_.Compute();
    (void)displaySettings.Apply(window_);
  } else {
    resources_.RestoreMenu();
    (void)displaySettings.Restore();
    screenTarget_.destination = Rect(0, 0, BackBufferWidth(), BackBufferHeight());
  }
  if (!ResetDevice()) return false;
  // The state is explicit: it changes only when the switch went through.
  fullScreen_ = entering;
  // On the way back to a window, the main window's style and client size are not restored by this
  // method; RestoreWindowFrame does that when called in windowed mode.
  if (window_ != nullptr) {
    if (entering) {
      resources_.SetPopupStyle();
      window_->SetFullScreen(true);
    } else {
      resources_.RestoreTopLevelWindows();
      window_->SetFullScreen(false);
    }
  }
  // Must follow the update of fullScreen_, which decides between the plain and the scaled mapping.
  ApplyMouseMapping();
  return true;
}

void DGraphics::RestoreWindowFrame() {
  if (window_ == nullptr) return;
  if (fullScreen_) {
    window_->FillClientRect(Rect(0, 0, screenTarget_.windowWidth, screenTarget_.windowHeight), 0);
    return;
  }
  // The style comes first because the frame's thickness, and so the outer size needed for a given
  // client area, depends on it.
  resources_.RestoreMainWindowStyle();
  resources_.SetClientSize(BackBufferWidth(), BackBufferHeight());
  resources_.RestoreWindowPosition();
}

// False means that the size was wrong and has just been corrected, not that something failed. With
// an 800x600 back buffer and an 810x600 client area, the window is resized and false returned.
bool DGraphics::CheckWindowSize() {
  if (fullScreen_ || window_ == nullptr) return true;
  if (window_->GetClientWidth() == BackBufferWidth() &&
      window_->GetClientHeight() == BackBufferHeight()) {
    return true;
  }
  resources_.SetClientSize(BackBufferWidth(), BackBufferHeight());
  resources_.RestoreWindowPosition();
  return false;
}

bool DGraphics::SetDialogBoxMode(bool) {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  // Dialogs are ordinary windows over the desktop full screen; there is no mode to set.
  return device_ != nullptr;
}

// Answers from a fixed list without asking the device, which only has to exist.
bool DGraphics::CheckTextureFormat(video::Format format) {
  if (!Begin()) return false;
  switch (format) {
    case video::Format::kA8R8G8B8:
    case video::Format::kX8R8G8B8:
    case video::Format::kR5G6B5:
    case video::Format::kX1R5G5B5:
    case video::Format::kA4R4G4B4:
    case video::Format::kA8:
      return true;
    default:
      error.SetCode(kCheckDeviceFormatFailed);
      return false;
  }
}

// Attaches a cache supplied by the caller, beside the built-in one. A missing device and a null
// cache both give kPointerNull; the next two methods work the same way.
bool DGraphics::BindRenderStates(RenderState* cache) {
  if (!Begin() || cache == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  cache->Bind(this);
  return true;
}

bool DGraphics::BindSamplerStates(SampleState* cache) {
  if (!Begin() || cache == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  cache->Bind(this);
  return true;
}

bool DGraphics::BindTextureStageStates(TextureStageState* cache) {
  if (!Begin() || cache == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  cache->Bind(this);
  return true;
}

// Does not call Begin, so error keeps its earlier value. If the destination factor is refused, the
// source factor stays changed.
bool DGraphics::SetBlendFactors(uint32_t source, uint32_t destination) {
  for (auto [state, value] :
       {std::pair{video::rs::kSrcBlend, source}, std::pair{video::rs::kDestBlend, destination}}) {
    RsInOut* entry = renderStates.Find(state);
    const bool ok = entry->Set(value);
    lastResult = entry->lastResult;
    if (!ok) return false;
  }
  return true;
}

bool DGraphics::SetColorStage(int32_t stage, uint32_t argument1, uint32_t operation,
                              uint32_t argument2) {
  if (!Begin()) return false;
  for (auto [state, value] :
       {std::pair{video::tss::kColorArg1, argument1}, std::pair{video::tss::kColorOp, operation},
        std::pair{video::tss::kColorArg2, argument2}}) {
    TssInOut* entry = stageStates.Find(state);
    // Unlike a render state entry, this one returns the device result, and its own error object
    // tells whether the value was refused. States set before a refusal stay set.
    lastResult = entry->Set(value, stage);
    if (entry->error.GetCode() != ErrorCode::kNone) return false;
  }
  return true;
}

bool DGraphics::SetAlphaStage(int32_t stage, uint32_t argument1, uint32_t operation,
                              uint32_t argument2) {
  if (!Begin()) return false;
  for (auto [state, value] :
       {std::pair{video::tss::kAlphaArg1, argument1}, std::pair{video::tss::kAlphaOp, operation},
        std::pair{video::tss::kAlphaArg2, argument2}}) {
    TssInOut* entry = stageStates.Find(state);
    lastResult = entry->Set(value, stage);
    if (entry->error.GetCode() != ErrorCode::kNone) return false;
  }
  return true;
}

bool DGraphics::SetSamplerFilters(int32_t sampler, uint32_t magnification, uint32_t minification,
                                  uint32_t mip) {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  for (auto [state, value] :
       {std::pair{video::ss::kMagFilter, magnification},
        std::pair{video::ss::kMinFilter, minification}, std::pair{video::ss::kMipFilter, mip}}) {
    SsInOut* entry = samplerStates.Find(state);
    lastResult = entry->Set(value, sampler);
    const bool failed = entry->error.GetCode() != ErrorCode::kNone;
    // An unsupported filter is tolerated and the remaining filters are still set. If the mip
    // filter is the unsupported one, the method returns true with that code left in lastResult.
    if (failed && lastResult != video::kErrUnsupportedTextureFilter) return false;
  }
  return true;
}

bool DGraphics::LightEnable(uint32_t index, bool enable) {
  if (!Begin()) return false;
  lastResult = device_->LightEnable(index, enable);
  if (video::Failed(lastResult)) {
    error.SetCode(kLightEnableFailed);
    return false;
  }
  return true;
}

bool DGraphics::SetLight(const video::Light* light, uint32_t index) {
  if (!Begin()) return false;
  if (light == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  lastResult = device_->SetLight(index, *light);
  return !video::Failed(lastResult);
}

bool DGraphics::SetTransform(video::TransformType type, const video::Matrix* matrix) {
  if (!Begin()) return false;
  // The device is not called for a null matrix, so lastResult stays kOk and only error shows the
  // failure.
  if (matrix == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  lastResult = device_->SetTransform(type, *matrix);
  if (video::Failed(lastResult)) {
    error.SetCode(kSetTransformFailed);
    return false;
  }
  return true;
}

bool DGraphics::GetTransform(video::TransformType type, video::Matrix* matrix) {
  if (!Begin()) return false;
  if (matrix == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  lastResult = device_->GetTransform(type, matrix);
  if (video::Failed(lastResult)) {
    error.SetCode(kGetTransformFailed);
    return false;
  }
  return true;
}

bool DGraphics::SetMaterial(const video::Material* material) {
  if (!Begin()) return false;
  if (material == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  lastResult = device_->SetMaterial(*material);
  if (video::Failed(lastResult)) {
    error.SetCode(kSetMaterialFailed);
    return false;
  }
  return true;
}

// Position and size lose their fractions and negative values become 0, while the depth range
// passes unchanged. With x = -10 and width = 100 the viewport starts at 0 and is still 100 wide.
bool DGraphics::SetViewport(float x, float y, float width, float height, float minZ, float maxZ) {
  if (!Begin()) return false;
  const video::Viewport viewport{ToUnsigned(x),      ToUnsigned(y), ToUnsigned(width),
                                 ToUnsigned(height), minZ,          maxZ};
  lastResult = device_->SetViewport(viewport);
  if (video::Failed(lastResult)) {
    error.SetCode(kSetViewportFailed);
    return false;
  }
  return true;
}

bool DGraphics::AttachSprite(Sprite* sprite) {
  if (!Begin()) return false;
  if (sprite == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // No record of the sprite is kept here, so this class cannot undo the link later; the sprite
  // must not use it once this object is gone.
  sprite->device = this;
  return true;
}

// Gives 0 without a device and leaves lastResult and error untouched.
uint64_t DGraphics::GetAvailableTextureMemory() const {
  return device_ ? device_->AvailableTextureMemory() : 0;
}
