#include "platform/video/VideoDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace video {

namespace {

constexpr const char* kCallNames[] = {
    "BeginScene",
    "EndScene",
    "Clear",
    "Present",
    "Reset",
    "SetRenderState",
    "GetRenderState",
    "SetSamplerState",
    "GetSamplerState",
    "SetTextureStageState",
    "GetTextureStageState",
    "SetTexture",
    "SetTransform",
    "GetTransform",
    "SetMaterial",
    "SetViewport",
    "LightEnable",
    "SetLight",
    "SetFvf",
    "DrawPrimitiveUp",
    "DrawIndexedPrimitiveUp",
    "CreateTexture",
    "CreateOffscreenPlainSurface",
    "GetBackBuffer",
    "GetRenderTarget",
    "SetRenderTarget",
    "GetRenderTargetData",
    "StretchRect",
    "UpdateSurface",
    "SetCursorProperties",
    "SetCursorPosition",
    "ShowCursor",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
};
static_assert(std::size(kCallNames) == static_cast<size_t>(DeviceCall::kCount));

uint32_t FloatBits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Vertex count of a primitive count; 0 for types the device does not draw.
uint32_t VertexCount(PrimitiveType type, uint32_t primitives) {
  switch (type) {
    case PrimitiveType::kTriangleList:
      return primitives * 3;
    case PrimitiveType::kTriangleStrip:
    case PrimitiveType::kTriangleFan:
      return primitives + 2;
    default:
      return 0;
  }
}

PixelRect WholeRect(const SurfaceDesc& d) {
  return {0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
}

}  // namespace

const char* DeviceCallName(DeviceCall call) {
  return kCallNames[static_cast<int>(call)];
}

uint32_t FvfStride(uint32_t fvf) {
  switch (fvf) {
    case fvf::kTLVertex:
      return 32;
    case fvf::kLVertex:
      return 28;
    case fvf::kGlyphVertex:
      return 40;
    default:
      return 0;
  }
}

Matrix Matrix::operator*(const Matrix& b) const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
    }
  }
  return r;
}

bool Matrix::operator==(const Matrix& b) const {
  return std::memcmp(m, b.m, sizeof m) == 0;
}

VideoDevice::VideoDevice() {
  SetDefaultStates();
}

void VideoDevice::SetDefaultStates() {
  renderStates_.fill(0);
  const std::pair<uint32_t, uint32_t> defaults[] = {
      {rs::kFillMode, 3},
      {rs::kShadeMode, 2},
      {14, 1} /* z write */,
      {16, 1} /* last pixel */,
      {rs::kSrcBlend, blend::kOne},
      {rs::kDestBlend, blend::kZero},
      {rs::kCullMode, cull::kCcw},
      {23, 4} /* z function */,
      {25, 8} /* alpha function */,
      {rs::kFogDensity, FloatBits(1.0f)},
      {53, 1},
      {54, 1},
      {55, 1},
      {56, 8} /* stencil */,
      {58, 0xFFFFFFFFu},
      {59, 0xFFFFFFFFu},
      {60, 0xFFFFFFFFu} /* texture factor */,
      {136, 1} /* clipping */,
      {rs::kLighting, 1},
      {rs::kColorVertex, 1},
      {142, 1} /* local viewer */,
      {rs::kDiffuseMaterialSource, mcs::kColor1},
      {rs::kSpecularMaterialSource, mcs::kColor2},
      {154, FloatBits(1.0f)} /* point size */,
      {155, FloatBits(1.0f)},
      {162, 0xFFFFFFFFu} /* multisample mask */,
      {166, FloatBits(64.0f)},
      {168, 0xF} /* colour write */,
      {rs::kBlendOp, 1},
      {180, FloatBits(1.0f)},
      {181, FloatBits(1.0f)},
      {190, 0xF},
      {191, 0xF},
      {192, 0xF},
      {193, 0xFFFFFFFFu} /* blend factor */,
      {203, 1},
      {204, 1},
      {205, 1},
      {207, 2},
      {208, 1},
      {209, 1},
  };
  for (auto [state, value] : defaults) renderStates_[state] = value;
  for (uint32_t s = 0; s < kMaxStages; ++s) {
    std::fill(std::begin(samplers_[s]), std::end(samplers_[s]), 0u);
    samplers_[s][ss::kAddressU] = samplers_[s][ss::kAddressV] = samplers_[s][ss::kAddressW] = 1;
    samplers_[s][ss::kMagFilter] = samplers_[s][ss::kMinFilter] = filter::kPoint;
    samplers_[s][10] = 1;  // max anisotropy
    std::fill(std::begin(stages_[s]), std::end(stages_[s]), 0u);
    stages_[s][tss::kColorOp] = s == 0 ? top::kModulate : top::kDisable;
    stages_[s][tss::kAlphaOp] = s == 0 ? top::kSelectArg1 : top::kDisable;
    stages_[s][tss::kColorArg1] = stages_[s][tss::kAlphaArg1] = ta::kTexture;
    stages_[s][tss::kColorArg2] = stages_[s][tss::kAlphaArg2] = ta::kCurrent;
    stages_[s][tss::kTexCoordIndex] = s;
    stages_[s][26] = stages_[s][27] = stages_[s][28] = ta::kCurrent;
    textures_[s].reset();
  }
  world_ = view_ = projection_ = Matrix{};
  material_ = Material{};
  lights_.clear();
  lightEnabled_.clear();
  fvf_ = 0;
  if (backBuffer_) {
    renderTarget_ = backBuffer_->SurfaceLevel();
    viewport_ = Viewport{0, 0, backBuffer_->LevelDesc().width, backBuffer_->LevelDesc().height};
  }
  OnStateChanged();
}

void VideoDevice::SetBackBuffer(std::shared_ptr<VideoTexture> backBuffer) {
  backBuffer_ = std::move(backBuffer);
  renderTarget_ = backBuffer_->SurfaceLevel();
  viewport_ = Viewport{0, 0, backBuffer_->LevelDesc().width, backBuffer_->LevelDesc().height};
}

Result VideoDevice::Intercept(DeviceCall, uint32_t, uint32_t, uint32_t) {
  return kOk;
}

Result VideoDevice::BeginScene() {
  if (Result r = Intercept(DeviceCall::kBeginScene, 0, 0, 0); Failed(r)) return r;
  if (inScene_) return kErrInvalidCall;
  inScene_ = true;
  return kOk;
}

Result VideoDevice::EndScene() {
  if (Result r = Intercept(DeviceCall::kEndScene, 0, 0, 0); Failed(r)) return r;
  if (!inScene_) return kErrInvalidCall;
  inScene_ = false;
  return kOk;
}

Result VideoDevice::Clear(uint32_t argb) {
  if (Result r = Intercept(DeviceCall::kClear, argb, 0, 0); Failed(r)) return r;
  return DoClear(argb);
}

Result VideoDevice::Present(const PixelRect* source, const PixelRect* destination) {
  if (Result r = Intercept(DeviceCall::kPresent, 0, 0, 0); Failed(r)) return r;
  return CheckedPresent(source, destination);
}

Result VideoDevice::CheckedPresent(const PixelRect* source, const PixelRect* destination) {
  if (!backBuffer_) return kErrInvalidCall;
  const SurfaceDesc& d = backBuffer_->LevelDesc();
  PixelRect src = source ? *source : WholeRect(d);
  src.left = std::max(src.left, 0);
  src.top = std::max(src.top, 0);
  src.right = std::min<int32_t>(src.right, static_cast<int32_t>(d.width));
  src.bottom = std::min<int32_t>(src.bottom, static_cast<int32_t>(d.height));
  if (src.IsEmpty()) return kErrInvalidCall;
  const uint32_t w = static_cast<uint32_t>(src.Width()), h = static_cast<uint32_t>(src.Height());
  Result read = kOk;
  // A sink that keeps the frame takes it straight from the device: no copy of the back buffer
  // is made on the way.
  const bool taken =
      sink_ != nullptr && sink_->TakeFrame(w, h, [&](uint8_t* pixels, int32_t pitch) {
        read = backBuffer_->ReadFrame(src, pixels, pitch);
        return !Failed(read);
      });
  if (Failed(read)) return read;
  if (sink_ != nullptr && !taken) {
    if (Result r = backBuffer_->Download(); Failed(r)) return r;
    PixelStore& store = backBuffer_->pixels();
    Frame frame;
    frame.width = w;
    frame.height = h;
    if (store.format() == Format::kX8R8G8B8) {
      // The unused alpha byte becomes 255 in place; the sink reads the back buffer's rows.
      for (uint32_t y = 0; y < h; ++y) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(store.Row(static_cast<uint32_t>(src.top) + y)) + src.left;
        for (uint32_t x = 0; x < w; ++x) row[x] |= 0xFF000000u;
      }
      frame.pitch = store.pitch();
      frame.pixels = store.Row(static_cast<uint32_t>(src.top)) + static_cast<size_t>(src.left) * 4;
    } else {
      framePixels_.resize(static_cast<size_t>(w) * h * 4);
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t argb = store.ReadArgb(static_cast<uint32_t>(src.left) + x,
                                               static_cast<uint32_t>(src.top) + y) |
                                0xFF000000u;
          std::memcpy(&framePixels_[(static_cast<size_t>(y) * w + x) * 4], &argb, 4);
        }
      }
      frame.pitch = static_cast<int32_t>(w * 4);
      frame.pixels = framePixels_.data();
    }
    frame.destination = destination ? *destination : PixelRect{};
    frame.index = presentCount_;
    sink_->OnFrame(frame);
  }
  ++presentCount_;
  OnPresented();
  return kOk;
}

Result VideoDevice::Reset() {
  if (Result r = Intercept(DeviceCall::kReset, 0, 0, 0); Failed(r)) return r;
  inScene_ = false;
  SetDefaultStates();
  return kOk;
}

Result VideoDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (Result r = Intercept(DeviceCall::kSetRenderState, state, value, 0); Failed(r)) return r;
  if (state >= rs::kCount) return kErrInvalidCall;
  renderStates_[state] = value;
  OnStateChanged();
  return kOk;
}

Result VideoDevice::GetRenderState(uint32_t state, uint32_t* value) {
  if (Result r = Intercept(DeviceCall::kGetRenderState, state, 0, 0); Failed(r)) return r;
  if (state >= rs::kCount || value == nullptr) return kErrInvalidCall;
  *value = renderStates_[state];
  return kOk;
}

Result VideoDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (Result r = Intercept(DeviceCall::kSetSamplerState, sampler, type, value); Failed(r)) {
    return r;
  }
  if (sampler >= kMaxStages || type >= ss::kCount) return kErrInvalidCall;
  samplers_[sampler][type] = value;
  OnStateChanged();
  return kOk;
}

Result VideoDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) {
  if (Result r = Intercept(DeviceCall::kGetSamplerState, sampler, type, 0); Failed(r)) return r;
  if (sampler >= kMaxStages || type >= ss::kCount || value == nullptr) return kErrInvalidCall;
  *value = samplers_[sampler][type];
  return kOk;
}

Result VideoDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (Result r = Intercept(DeviceCall::kSetTextureStageState, stage, type, value); Failed(r)) {
    return r;
  }
  if (stage >= kMaxStages || type >= tss::kCount) return kErrInvalidCall;
  stages_[stage][type] = value;
  OnStateChanged();
  return kOk;
}

Result VideoDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
  if (Result r = Intercept(DeviceCall::kGetTextureStageState, stage, type, 0); Failed(r)) {
    return r;
  }
  if (stage >= kMaxStages || type >= tss::kCount || value == nullptr) return kErrInvalidCall;
  *value = stages_[stage][type];
  return kOk;
}

Result VideoDevice::SetTexture(uint32_t stage, std::shared_ptr<VideoTexture> texture) {
  if (Result r = Intercept(DeviceCall::kSetTexture, stage, texture != nullptr, 0); Failed(r)) {
    return r;
  }
  if (stage >= kMaxStages) return kErrInvalidCall;
  textures_[stage] = std::move(texture);
  OnStateChanged();
  return kOk;
}

const Matrix& VideoDevice::transform(TransformType type) const {
  switch (type) {
    case TransformType::kView:
      return view_;
    case TransformType::kProjection:
      return projection_;
    default:
      return world_;
  }
}

Result VideoDevice::SetTransform(TransformType type, const Matrix& matrix) {
  if (Result r = Intercept(DeviceCall::kSetTransform, static_cast<uint32_t>(type), 0, 0);
      Failed(r)) {
    return r;
  }
  switch (type) {
    case TransformType::kView:
      view_ = matrix;
      break;
    case TransformType::kProjection:
      projection_ = matrix;
      break;
    case TransformType::kWorld:
      world_ = matrix;
      break;
    default:
      return kErrInvalidCall;
  }
  OnStateChanged();
  return kOk;
}

Result VideoDevice::GetTransform(TransformType type, Matrix* matrix) {
  if (Result r = Intercept(DeviceCall::kGetTransform, static_cast<uint32_t>(type), 0, 0);
      Failed(r)) {
    return r;
  }
  if (matrix == nullptr) return kErrInvalidCall;
  *matrix = transform(type);
  return kOk;
}

Result VideoDevice::SetMaterial(const Material& material) {
  if (Result r = Intercept(DeviceCall::kSetMaterial, 0, 0, 0); Failed(r)) return r;
  material_ = material;
  OnStateChanged();
  return kOk;
}

Result VideoDevice::SetViewport(const Viewport& viewport) {
  if (Result r = Intercept(DeviceCall::kSetViewport, viewport.x, viewport.y, viewport.width);
      Failed(r)) {
    return r;
  }
  const SurfaceDesc& d = renderTarget_ ? renderTarget_->Desc() : SurfaceDesc{};
  if (viewport.width == 0 || viewport.height == 0 ||
      static_cast<uint64_t>(viewport.x) + viewport.width > d.width ||
      static_cast<uint64_t>(viewport.y) + viewport.height > d.height) {
    return kErrInvalidCall;
  }
  viewport_ = viewport;
  OnStateChanged();
  return kOk;
}

Result VideoDevice::LightEnable(uint32_t index, bool enable) {
  if (Result r = Intercept(DeviceCall::kLightEnable, index, enable, 0); Failed(r)) return r;
  lightEnabled_[index] = enable;
  return kOk;
}

Result VideoDevice::SetLight(uint32_t index, const Light& light) {
  if (Result r = Intercept(DeviceCall::kSetLight, index, 0, 0); Failed(r)) return r;
  lights_[index] = light;
  return kOk;
}

Result VideoDevice::SetFvf(uint32_t fvf) {
  if (Result r = Intercept(DeviceCall::kSetFvf, fvf, 0, 0); Failed(r)) return r;
  fvf_ = fvf;
  return kOk;
}

Result VideoDevice::DrawPrimitiveUp(PrimitiveType type, uint32_t primitiveCount,
                                    const void* vertices, uint32_t stride) {
  if (Result r = Intercept(DeviceCall::kDrawPrimitiveUp, static_cast<uint32_t>(type),
                           primitiveCount, stride);
      Failed(r)) {
    return r;
  }
  const uint32_t count = VertexCount(type, primitiveCount);
  if (vertices == nullptr || primitiveCount == 0 || primitiveCount > kMaxPrimitivesPerDraw ||
      count == 0 || stride != FvfStride(fvf_)) {
    return kErrInvalidCall;
  }
  return DoDraw(type, count, vertices, stride, 0, nullptr);
}

Result VideoDevice::DrawIndexedPrimitiveUp(PrimitiveType type, uint32_t minIndex,
                                           uint32_t vertexCount, uint32_t primitiveCount,
                                           const uint16_t* indices, const void* vertices,
                                           uint32_t stride) {
  if (Result r = Intercept(DeviceCall::kDrawIndexedPrimitiveUp, static_cast<uint32_t>(type),
                           primitiveCount, stride);
      Failed(r)) {
    return r;
  }
  const uint32_t indexCount = VertexCount(type, primitiveCount);
  if (vertices == nullptr || indices == nullptr || primitiveCount == 0 ||
      primitiveCount > kMaxPrimitivesPerDraw || indexCount == 0 || stride != FvfStride(fvf_) ||
      vertexCount == 0 || vertexCount > 65536) {
    return kErrInvalidCall;
  }
  // Every index must address one of the vertices given: the draw reads only those.
  const uint32_t end = minIndex + vertexCount;
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] < minIndex || indices[i] >= end) return kErrInvalidCall;
  }
  return DoDraw(type, end, vertices, stride, indexCount, indices);
}

bool VideoDevice::TextureDesc(uint32_t width, uint32_t height, uint32_t usage, Format format,
                              Pool pool, SurfaceDesc* desc) const {
  const DeviceCaps caps = Caps();
  if (width == 0 || height == 0 || width > caps.maxTextureWidth || height > caps.maxTextureHeight ||
      BytesPerPixel(format) == 0) {
    return false;
  }
  if ((usage & usage::kRenderTarget) != 0 && pool != Pool::kDefault) return false;
  *desc = SurfaceDesc{format, usage, pool, width, height};
  return true;
}

bool VideoDevice::CheckDeviceFormat(Format format, uint32_t) const {
  return BytesPerPixel(format) != 0;
}

Result VideoDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t usage, Format format,
                                  Pool pool, std::shared_ptr<VideoTexture>* out) {
  if (Result r =
          Intercept(DeviceCall::kCreateTexture, width, height, static_cast<uint32_t>(format));
      Failed(r)) {
    return r;
  }
  SurfaceDesc desc;
  if (out == nullptr || !TextureDesc(width, height, usage, format, pool, &desc)) {
    return kErrInvalidCall;
  }
  const auto prepared = std::find_if(prepared_.begin(), prepared_.end(),
                                     [&](const auto& t) { return t->LevelDesc() == desc; });
  if (prepared != prepared_.end()) {
    *out = std::move(*prepared);
    prepared_.erase(prepared);
    return kOk;
  }
  return DoCreateTexture(desc, out);
}

Result VideoDevice::PrepareTexture(uint32_t width, uint32_t height, uint32_t usage, Format format,
                                   Pool pool) {
  SurfaceDesc desc;
  if (!TextureDesc(width, height, usage, format, pool, &desc)) return kErrInvalidCall;
  std::shared_ptr<VideoTexture> texture;
  if (Result r = DoCreateTexture(desc, &texture); Failed(r)) return r;
  prepared_.push_back(std::move(texture));
  return kOk;
}

Result VideoDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format,
                                                Pool pool, std::shared_ptr<VideoSurface>* out) {
  if (Result r = Intercept(DeviceCall::kCreateOffscreenPlainSurface, width, height,
                           static_cast<uint32_t>(format));
      Failed(r)) {
    return r;
  }
  if (out == nullptr) return kErrInvalidCall;
  auto store = PixelStore::Create(format, width, height);
  if (!store) return kErrInvalidCall;
  auto texture = std::make_shared<VideoTexture>(SurfaceDesc{format, 0, pool, width, height},
                                                std::move(*store), /*lockable=*/true);
  *out = texture->SurfaceLevel();
  return kOk;
}

Result VideoDevice::GetBackBuffer(std::shared_ptr<VideoSurface>* out) {
  if (Result r = Intercept(DeviceCall::kGetBackBuffer, 0, 0, 0); Failed(r)) return r;
  if (out == nullptr || !backBuffer_) return kErrInvalidCall;
  *out = backBuffer_->SurfaceLevel();
  return kOk;
}

Result VideoDevice::GetRenderTarget(uint32_t index, std::shared_ptr<VideoSurface>* out) {
  if (Result r = Intercept(DeviceCall::kGetRenderTarget, index, 0, 0); Failed(r)) return r;
  if (out == nullptr || index != 0 || !renderTarget_) return kErrInvalidCall;
  *out = renderTarget_;
  return kOk;
}

Result VideoDevice::SetRenderTarget(uint32_t index, std::shared_ptr<VideoSurface> surface) {
  if (Result r = Intercept(DeviceCall::kSetRenderTarget, index, 0, 0); Failed(r)) return r;
  if (index != 0 || !surface ||
      (surface->texture() != backBuffer_ && (surface->Desc().usage & usage::kRenderTarget) == 0)) {
    return kErrInvalidCall;
  }
  renderTarget_ = std::move(surface);
  viewport_ = Viewport{0, 0, renderTarget_->Desc().width, renderTarget_->Desc().height};
  OnStateChanged();
  return kOk;
}

Result VideoDevice::GetRenderTargetData(VideoSurface* renderTarget, VideoSurface* destination) {
  if (Result r = Intercept(DeviceCall::kGetRenderTargetData, 0, 0, 0); Failed(r)) return r;
  if (renderTarget == nullptr || destination == nullptr) return kErrInvalidCall;
  const SurfaceDesc& s = renderTarget->Desc();
  const SurfaceDesc& d = destination->Desc();
  if (s.width != d.width || s.height != d.height || s.format != d.format ||
      d.pool != Pool::kSystemMem) {
    return kErrInvalidCall;
  }
  if (Result r = renderTarget->texture()->Download(); Failed(r)) return r;
  PixelStore::CopyRect(renderTarget->texture()->pixels(), WholeRect(s),
                       destination->texture()->pixels(), WholeRect(d));
  destination->texture()->Upload(WholeRect(d));
  return kOk;
}

Result VideoDevice::StretchRect(VideoSurface* source, const PixelRect* sourceRect,
                                VideoSurface* destination, const PixelRect* destinationRect,
                                uint32_t) {
  if (Result r = Intercept(DeviceCall::kStretchRect, 0, 0, 0); Failed(r)) return r;
  if (source == nullptr || destination == nullptr || source == destination) {
    return kErrInvalidCall;
  }
  const PixelRect s = sourceRect ? *sourceRect : WholeRect(source->Desc());
  const PixelRect d = destinationRect ? *destinationRect : WholeRect(destination->Desc());
  if (!RectInside(s, source->Desc().width, source->Desc().height) ||
      !RectInside(d, destination->Desc().width, destination->Desc().height) ||
      destination->Desc().pool != Pool::kDefault) {
    return kErrInvalidCall;
  }
  if (Result r = source->texture()->Download(); Failed(r)) return r;
  if (Result r = destination->texture()->Download(); Failed(r)) return r;
  PixelStore::CopyRect(source->texture()->pixels(), s, destination->texture()->pixels(), d);
  destination->texture()->Upload(d);
  return kOk;
}

Result VideoDevice::UpdateSurface(VideoSurface* source, const PixelRect* sourceRect,
                                  VideoSurface* destination, int32_t x, int32_t y) {
  if (Result r = Intercept(DeviceCall::kUpdateSurface, 0, 0, 0); Failed(r)) return r;
  if (source == nullptr || destination == nullptr ||
      source->Desc().format != destination->Desc().format ||
      source->Desc().pool != Pool::kSystemMem || destination->Desc().pool != Pool::kDefault) {
    return kErrInvalidCall;
  }
  const PixelRect s = sourceRect ? *sourceRect : WholeRect(source->Desc());
  const PixelRect d{x, y, x + s.Width(), y + s.Height()};
  if (!RectInside(s, source->Desc().width, source->Desc().height) ||
      !RectInside(d, destination->Desc().width, destination->Desc().height)) {
    return kErrInvalidCall;
  }
  if (Result r = destination->texture()->Download(); Failed(r)) return r;
  PixelStore::CopyRect(source->texture()->pixels(), s, destination->texture()->pixels(), d);
  destination->texture()->Upload(d);
  return kOk;
}

Result VideoDevice::SetCursorProperties(uint32_t hotX, uint32_t hotY,
                                        std::shared_ptr<VideoSurface> image) {
  if (Result r = Intercept(DeviceCall::kSetCursorProperties, hotX, hotY, 0); Failed(r)) return r;
  if (!image) return kErrInvalidCall;
  cursorImage_ = std::move(image);
  return kOk;
}

Result VideoDevice::SetCursorPosition(int32_t x, int32_t y) {
  if (Result r = Intercept(DeviceCall::kSetCursorPosition, static_cast<uint32_t>(x),
                           static_cast<uint32_t>(y), 0);
      Failed(r)) {
    return r;
  }
  cursorX_ = x;
  cursorY_ = y;
  return kOk;
}

Result VideoDevice::ShowCursor(bool show, bool* wasShown) {
  if (Result r = Intercept(DeviceCall::kShowCursor, show, 0, 0); Failed(r)) return r;
  if (wasShown != nullptr) *wasShown = cursorShown_;
  cursorShown_ = show;
  return kOk;
}

Result VideoDevice::CreateVertexBuffer(uint32_t length, uint32_t fvf,
                                       std::shared_ptr<VideoBuffer>* out) {
  if (Result r = Intercept(DeviceCall::kCreateVertexBuffer, length, fvf, 0); Failed(r)) return r;
  if (out == nullptr || length == 0 || length > (64u << 20)) return kErrInvalidCall;
  *out = std::make_shared<VideoBuffer>(length, fvf, Format::kUnknown);
  return kOk;
}

Result VideoDevice::CreateIndexBuffer(uint32_t length, std::shared_ptr<VideoBuffer>* out) {
  if (Result r = Intercept(DeviceCall::kCreateIndexBuffer, length, 0, 0); Failed(r)) return r;
  if (out == nullptr || length == 0 || length > (64u << 20)) return kErrInvalidCall;
  *out = std::make_shared<VideoBuffer>(length, 0, Format::kIndex16);
  return kOk;
}

}  // namespace video
