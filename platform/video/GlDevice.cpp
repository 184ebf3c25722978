#include "platform/video/GlDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/video/EglContext.h"
#include "platform/video/FixedFunctionShader.h"
#include "platform/video/MipChain.h"
#include "platform/video/TexelAlignment.h"

namespace video {

namespace {

// Texture memory the device reports as its total; free memory is this less what is allocated.
constexpr uint64_t kTextureMemory = 512ull << 20;
// How long a first scene takes at most to make its pictures and show its first line, after the
// device was readied; a texture made later starts the next scene.
constexpr auto kFirstSceneTime = std::chrono::milliseconds(250);

struct GlFormat {
  GLint internal;
  GLenum format;
  GLenum type;
  GLint swizzle[4];
};

GlFormat GlFormatOf(Format format) {
  switch (format) {
    case Format::kX8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case Format::kR5G6B5:
      return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case Format::kX1R5G5B5:
      return {
          GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case Format::kA4R4G4B4:
      return {
          GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case Format::kA8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
    default:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
  }
}

GLenum GlBlend(uint32_t factor) {
  switch (factor) {
    case blend::kZero:
      return GL_ZERO;
    case blend::kOne:
      return GL_ONE;
    case blend::kSrcColor:
      return GL_SRC_COLOR;
    case blend::kInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case blend::kSrcAlpha:
      return GL_SRC_ALPHA;
    case blend::kInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case blend::kDestAlpha:
      return GL_DST_ALPHA;
    case blend::kInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case blend::kDestColor:
      return GL_DST_COLOR;
    case blend::kInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case 11:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum GlBlendOp(uint32_t op) {
  switch (op) {
    case 2:
      return GL_FUNC_SUBTRACT;
    case 3:
      return GL_FUNC_REVERSE_SUBTRACT;
    case 4:
      return GL_MIN;
    case 5:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// Textures without smaller levels have only level 0 in their chain, so a mip filter leaves
// their sampling as it was.
GLint MinFilter(uint32_t minification, uint32_t mip) {
  const bool linear = minification >= filter::kLinear;
  if (mip == filter::kNone) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip >= filter::kLinear) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

GLint GlAddress(uint32_t mode) {
  switch (mode) {
    case 2:
      return GL_MIRRORED_REPEAT;
    case 3:
      return GL_CLAMP_TO_EDGE;
    case 4:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

}  // namespace

// GL state the device has set, so that draws skip what is already in place, and the bytes of
// texture memory in use. Shared with the textures, whose deletion clears their bindings.
struct GlShared {
  std::atomic<uint64_t> textureBytes{0};
  unsigned framebuffer = ~0u;
  GLint viewport[4] = {-1, -1, -1, -1};
  int blending = -1;
  GLenum blendSource = 0, blendDestination = 0, blendOperation = 0;
  uint32_t cull = 0;
  unsigned textures[2] = {~0u, ~0u};
  struct Sampler {
    GLint mag = -1, min = -1, wrapS = -1, wrapT = -1;
    uint32_t border = 0;
    bool borderSent = false;
  } samplers[2];
  uint32_t stride = 0;
  // The driver clears a texture level itself (glClearTexImage).
  bool clearTexture = false;
};

namespace {

GLenum GlPrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::kTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case PrimitiveType::kTriangleFan:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

bool HasExtension(std::string_view name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
    if (extension != nullptr && name == extension) return true;
  }
  return false;
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A texture of the GL device: a GL texture with a CPU copy made when the processor first needs
// its pixels. A render target's pixels live on the GL side until read back; a managed or default
// texture gives its copy back after each upload until it is read a second time (locked, copied
// from or saved), so pictures filled once and then only drawn are held once, by GL. A texture
// read twice keeps its copy, as it is likely to be read again (glyph atlases, movie frames).
// Only a texture that keeps its copy from the start (KeepsCopy) is made with one; the others take
// theirs at their first read, and a picture written into them (WriteRect) goes straight to GL.
class GlTexture : public VideoTexture {
 public:
  // The highest level a mipmapped texture's draws may sample: beyond its smallest.
  static constexpr GLint kAllLevels = 1000;

  // The smaller levels of a glyph atlas are remade from the copy; system memory is the copy.
  static bool KeepsCopy(const SurfaceDesc& desc) {
    const bool mipChain = (desc.usage & usage::kAutoGenMipmap) != 0 &&
                          (desc.usage & usage::kRenderTarget) == 0 &&
                          MipChain::Handles(desc.format);
    return mipChain || desc.pool == Pool::kSystemMem || desc.pool == Pool::kScratch;
  }

  // `store` has its pixels when KeepsCopy(desc), and none otherwise.
  GlTexture(const SurfaceDesc& desc, PixelStore store, bool lockable,
            std::shared_ptr<GlShared> shared)
      : VideoTexture(desc, std::move(store), lockable), shared_(std::move(shared)) {
    const GlFormat f = GlFormatOf(desc.format);
    glGenTextures(1, &name_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name_);
    shared_->textures[0] = name_;
    allLevels_ = Mipmapped();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, allLevels_ ? kAllLevels : 0);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A new store is all zero, as the cleared level.
    Define(f, 0, desc.width, desc.height, nullptr);
    if (Mipmapped()) CreateLevels(f);
    shared_->textureBytes += pixels().Footprint();
    keepCopy_ = KeepsCopy(desc);
  }

  ~GlTexture() override {
    shared_->textureBytes -= pixels().Footprint();
    // Deleted names may be handed out again: the device must bind afresh.
    if (framebuffer_ != 0 && shared_->framebuffer == framebuffer_) shared_->framebuffer = ~0u;
    for (unsigned& bound : shared_->textures) {
      if (bound == name_) bound = ~0u;
    }
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &name_);
  }

  unsigned name() const { return name_; }
  bool IsRenderTarget() const { return (LevelDesc().usage & usage::kRenderTarget) != 0; }
  bool Mipmapped() const { return (LevelDesc().usage & usage::kAutoGenMipmap) != 0; }

  unsigned Framebuffer() {
    if (framebuffer_ == 0) {
      glGenFramebuffers(1, &framebuffer_);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name_, 0);
      shared_->framebuffer = framebuffer_;
    }
    return framebuffer_;
  }

  // Drawing changed the GL pixels.
  void MarkDrawn() {
    gpuNewer_ = true;
    gpuZero_ = false;
  }

  Result Download() override {
    keepCopy_ = keepCopy_ || read_;
    read_ = true;
    if (!pixels().HasPixels()) {
      pixels().AllocatePixels();
      // A level as the driver cleared it is all zero, as the new copy: nothing to read.
      gpuNewer_ = !gpuZero_;
    }
    if (!gpuNewer_) return kOk;
    const GlFormat f = GlFormatOf(LevelDesc().format);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer());
    shared_->framebuffer = ~0u;  // the draw binding is set again before the next draw
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(LevelDesc().width),
                 static_cast<GLsizei>(LevelDesc().height), f.format, f.type, pixels().data());
    gpuNewer_ = false;
    return glGetError() == GL_NO_ERROR ? kOk : kErrGeneric;
  }

  Result ReadFrame(const PixelRect& rect, uint8_t* out, int32_t pitch) override {
    const Format format = LevelDesc().format;
    const bool framePixels = format == Format::kX8R8G8B8 || format == Format::kA8R8G8B8;
    if (!framePixels || !IsRenderTarget() || (pixels().HasPixels() && !gpuNewer_)) {
      return VideoTexture::ReadFrame(rect, out, pitch);
    }
    // Read from the framebuffer into the caller's rows: the CPU copy is not made for it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer());
    shared_->framebuffer = ~0u;  // the draw binding is set again before the next draw
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_BGRA, GL_UNSIGNED_BYTE, out);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (glGetError() != GL_NO_ERROR) return kErrGeneric;
    for (int32_t y = 0; y < rect.Height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * pitch);
      for (int32_t x = 0; x < rect.Width(); ++x) row[x] |= 0xFF000000u;
    }
    return kOk;
  }

  // The smaller levels: kept on the processor and remade where uploads changed level 0 for the
  // formats whose channels are bytes (glyph atlases), else made by the driver (render targets,
  // whose pixels are drawn by it, and the 16-bit formats).
  void CreateLevels(const GlFormat& f) {
    if (!MipChain::Handles(LevelDesc().format) || IsRenderTarget()) {
      glGenerateMipmap(GL_TEXTURE_2D);
      return;
    }
    chain_ = std::make_unique<MipChain>(LevelDesc().format, LevelDesc().width, LevelDesc().height);
    for (int32_t level = 1; level <= chain_->Levels(); ++level) {
      Define(f, level, chain_->Width(level), chain_->Height(level),
             chain_->StillZero() ? nullptr : chain_->Pixels(level));
    }
  }

  // Gives a level its size and pixels; without pixels the level is cleared to zero by the driver
  // (where it can), so that a new texture's untouched CPU copy is never read page by page.
  void Define(const GlFormat& f, int32_t level, uint32_t width, uint32_t height,
              const uint8_t* pixels) {
    std::vector<uint8_t> zeros;
    if (pixels == nullptr && !shared_->clearTexture) {
      zeros.resize(static_cast<size_t>(width) * height * BytesPerPixel(LevelDesc().format));
      pixels = zeros.data();
    }
    glTexImage2D(GL_TEXTURE_2D, level, f.internal, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, f.format, f.type, pixels);
    if (pixels == nullptr) glClearTexImage(name_, level, f.format, f.type, nullptr);
  }

  void Upload(const PixelRect& rect) override {
    const int bpp = BytesPerPixel(LevelDesc().format);
    Send(rect, pixels().Row(static_cast<uint32_t>(rect.top)) + static_cast<size_t>(rect.left) * bpp,
         LevelDesc().width);
    if (!keepCopy_) pixels().ReleasePixels();
  }

  // Sends a rectangle of level 0 whose rows lie `rowLength` pixels apart.
  void Send(const PixelRect& rect, const uint8_t* first, uint32_t rowLength) {
    const GlFormat f = GlFormatOf(LevelDesc().format);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name_);
    shared_->textures[0] = name_;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, rect.Width(), rect.Height(), f.format,
                    f.type, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gpuZero_ = false;
    // Smaller levels are made again once before the next draw that samples the texture, not
    // after each of many small uploads (a glyph atlas takes one upload a new character).
    if (!Mipmapped()) return;
    stale_ = levelsStale_ ? Union(stale_, rect) : rect;
    levelsStale_ = true;
  }

  // Lets draws sample every level, the smaller ones remade first where uploads changed level 0,
  // or level 0 alone: a draw that shows texels one to a pixel reads nothing else, and the driver
  // generates less code for a texture of one level. The texture is bound to the active unit.
  void SampleLevels(bool all) {
    if (all != allLevels_) {
      allLevels_ = all;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, all ? kAllLevels : 0);
    }
    if (all) RefreshLevels();
  }

  // Remakes the smaller levels above what uploads changed in level 0; the texture is bound to
  // the active unit.
  void RefreshLevels() {
    if (!levelsStale_) return;
    levelsStale_ = false;
    if (!chain_) {
      glGenerateMipmap(GL_TEXTURE_2D);
      return;
    }
    const GlFormat f = GlFormatOf(LevelDesc().format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    chain_->Remake(pixels(), stale_,
                   [&](int32_t level, const PixelRect& rect, const uint8_t* first) {
                     glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(chain_->Width(level)));
                     glTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, rect.Width(),
                                     rect.Height(), f.format, f.type, first);
                   });
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }

 protected:
  // Without a kept copy the GL side holds the pixels: the rows go there straight, and a copy
  // made for an earlier read is let go rather than left behind them.
  Result DoWriteRect(const PixelRect& rect, const uint8_t* rows, int32_t pitch) override {
    if (keepCopy_) return VideoTexture::DoWriteRect(rect, rows, pitch);
    pixels().ReleasePixels();
    Send(rect, rows, static_cast<uint32_t>(pitch / BytesPerPixel(LevelDesc().format)));
    return kOk;
  }

 private:
  unsigned name_ = 0;
  unsigned framebuffer_ = 0;
  bool gpuNewer_ = false;
  // Level 0 holds what the driver cleared it to: nothing was sent to it or drawn into it.
  bool gpuZero_ = true;
  bool keepCopy_ = false;
  bool read_ = false;
  bool levelsStale_ = false;
  bool allLevels_ = false;  // the driver samples the smaller levels too
  PixelRect stale_;         // the part of level 0 changed since the smaller levels were made
  std::unique_ptr<MipChain> chain_;
  std::shared_ptr<GlShared> shared_;
};

GlTexture* AsGl(const std::shared_ptr<VideoTexture>& texture) {
  return dynamic_cast<GlTexture*>(texture.get());
}

}  // namespace

std::unique_ptr<GlDevice> GlDevice::Create(uint32_t width, uint32_t height, std::string* error) {
  std::unique_ptr<GlDevice> device(new GlDevice);
  std::string message;
  if (!device->Init(width, height, &message)) {
    if (error != nullptr) *error = message;
    return nullptr;
  }
  return device;
}

bool GlDevice::Init(uint32_t width, uint32_t height, std::string* error) {
  context_ = EglContext::Create(error);
  if (!context_) return false;
  shader_ = std::make_unique<FixedFunctionShader>();
  if (!shader_->Build(error)) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const uint32_t maxSide = std::min<uint32_t>(static_cast<uint32_t>(maxSize), 8192);
  caps_ = DeviceCaps::OfGlDevice(maxSide);
  shared_ = std::make_shared<GlShared>();
  shared_->clearTexture = HasExtension("GL_ARB_clear_texture");

  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  glGenSamplers(2, samplers_);
  glBindSampler(0, samplers_[0]);
  glBindSampler(1, samplers_[1]);
  glFrontFace(GL_CCW);
  glDisable(GL_DEPTH_TEST);

  if (width == 0 || height == 0 || width > maxSide || height > maxSide) {
    *error = "back buffer size out of range";
    return false;
  }
  std::shared_ptr<VideoTexture> backBuffer;
  // The back buffer is lockable: captures read it.
  if (Failed(CreateGlTexture(
          SurfaceDesc{Format::kX8R8G8B8, usage::kRenderTarget, Pool::kDefault, width, height},
          /*lockable=*/true, &backBuffer))) {
    *error = "cannot create the back buffer";
    return false;
  }
  SetBackBuffer(backBuffer);
  SetDefaultStates();
  if (glGetError() != GL_NO_ERROR) {
    *error = "OpenGL error while creating the device";
    return false;
  }
  return true;
}

GlDevice::~GlDevice() {
  if (!context_) return;
  // Resources still held elsewhere outlive the context; their GL names die with it.
  if (!context_->MakeCurrent()) return;
  ReleasePreparedTextures();
  glDeleteSamplers(2, samplers_);
  glDeleteBuffers(1, &vertexBuffer_);
  glDeleteBuffers(1, &indexBuffer_);
  glDeleteVertexArrays(1, &vertexArray_);
  shader_.reset();
}

bool GlDevice::AttachToCurrentThread() {
  return context_->MakeCurrent();
}

void GlDevice::DetachFromCurrentThread() {
  context_->ReleaseCurrent();
}

std::string GlDevice::Description() const {
  return context_->description();
}

bool GlDevice::CheckDeviceFormat(Format format, uint32_t use) const {
  const int bytes = BytesPerPixel(format);
  return bytes != 0 && ((use & usage::kRenderTarget) == 0 || bytes == 4);
}

uint64_t GlDevice::AvailableTextureMemory() const {
  const uint64_t used = shared_->textureBytes;
  return used >= kTextureMemory ? 0 : kTextureMemory - used;
}

Result GlDevice::DoCreateTexture(const SurfaceDesc& desc, std::shared_ptr<VideoTexture>* out) {
  // A new picture most often starts a new scene: what the compiler held for the last one is
  // handed back before the scene's pictures are stored beside it.
  const bool released = shader_->ReleaseIfIdle();
  const bool nextScene =
      keptFree_ && std::chrono::steady_clock::now() - keptFreeSince_ >= kFirstSceneTime;
  if (released || nextScene) {
    keptFree_ = false;
    (void)malloc_trim(0);
  }
  const bool lockable = desc.pool != Pool::kDefault || desc.usage == usage::kDynamic;
  return CreateGlTexture(desc, lockable, out);
}

Result GlDevice::CreateGlTexture(const SurfaceDesc& desc, bool lockable,
                                 std::shared_ptr<VideoTexture>* out) {
  if (!CheckDeviceFormat(desc.format, desc.usage)) return kErrInvalidCall;
  auto store = GlTexture::KeepsCopy(desc)
                   ? PixelStore::Create(desc.format, desc.width, desc.height)
                   : PixelStore::CreateWithoutPixels(desc.format, desc.width, desc.height);
  if (!store) return kErrOutOfVideoMemory;
  if (AvailableTextureMemory() < store->Footprint()) return kErrOutOfVideoMemory;
  auto texture = std::make_shared<GlTexture>(desc, std::move(*store), lockable, shared_);
  if (glGetError() != GL_NO_ERROR) return kErrOutOfVideoMemory;
  *out = std::move(texture);
  return kOk;
}

void GlDevice::SetShaderCompilerHold(std::chrono::steady_clock::duration hold) {
  shader_->SetCompilerHold(hold);
}

void GlDevice::ShareVertexStages(bool share) {
  shader_->ShareVertexStages(share);
}

std::pair<int, int> GlDevice::ShaderProgramsBuilt() const {
  const FixedFunctionShader::Builds builds = shader_->builds();
  return {builds.vertexPrograms, builds.fragmentPrograms};
}

void GlDevice::ReleaseShaderCompiler() {
  // Not trimmed now: the pages stay where the first scene's blocks will land.
  if (!shader_->ReleaseCompiler()) return;
  keptFree_ = true;
  keptFreeSince_ = std::chrono::steady_clock::now();
}

void GlDevice::OnPresented() {
  // What the compiler let go lies free in the middle of the heap, where the allocator keeps it:
  // it is handed back to the system, so that the process does not stay as large as the compiler
  // made it.
  if (shader_->EndFrame()) (void)malloc_trim(0);
}

bool GlDevice::PrepareTarget() {
  GlTexture* target = renderTarget() ? AsGl(renderTarget()->texture()) : nullptr;
  if (target == nullptr) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
  const Viewport& vp = viewport();
  glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
             static_cast<GLsizei>(vp.height));
  target->MarkDrawn();
  return true;
}

Result GlDevice::DoClear(uint32_t argb) {
  if (!PrepareTarget()) return kErrInvalidCall;
  const Viewport& vp = viewport();
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
            static_cast<GLsizei>(vp.height));
  glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
               (argb >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  return kOk;
}

namespace {

// Whether the stage's filters may read more than the nearest texel of the first level.
bool FiltersReadMoreThanNearest(const VideoDevice& device, uint32_t s) {
  return device.samplerState(s, ss::kMagFilter) >= filter::kLinear ||
         device.samplerState(s, ss::kMinFilter) >= filter::kLinear ||
         device.samplerState(s, ss::kMipFilter) != filter::kNone;
}

}  // namespace

void GlDevice::BindTextures(const DrawVertices* screenDraw, bool hasTexture[2]) {
  for (uint32_t s = 0; s < 2; ++s) {
    GlTexture* t = texture(s) ? AsGl(texture(s)) : nullptr;
    hasTexture[s] = t != nullptr;
    if (t == nullptr) continue;  // the shader does not sample an unbound stage
    if (shared_->textures[s] != t->name()) {
      glActiveTexture(GL_TEXTURE0 + s);
      glBindTexture(GL_TEXTURE_2D, t->name());
      shared_->textures[s] = t->name();
    }
    // A draw that shows the texture one texel to a pixel gets the same pixels from the nearest
    // texel of the first level whatever the filters, and the driver's code for that is much the
    // smaller: a game's first frames draw their picture and their text this way, and wait for
    // that code to be generated.
    const bool oneTexelAPixel =
        screenDraw != nullptr && (t->Mipmapped() || FiltersReadMoreThanNearest(*this, s)) &&
        ShowsTexelsOnPixels(*screenDraw, t->LevelDesc().width, t->LevelDesc().height);
    if (t->Mipmapped()) {
      glActiveTexture(GL_TEXTURE0 + s);
      t->SampleLevels(/*all=*/!oneTexelAPixel);
    }
    SetSampler(s, oneTexelAPixel ? Filters::kNearestTexel : Filters::kAsSet);
  }
  glActiveTexture(GL_TEXTURE0);
}

void GlDevice::SetSampler(uint32_t s, Filters filters) {
  GlShared::Sampler& sent = shared_->samplers[s];
  const unsigned sampler = samplers_[s];
  GLint mag = samplerState(s, ss::kMagFilter) >= filter::kLinear ? GL_LINEAR : GL_NEAREST;
  GLint min = MinFilter(samplerState(s, ss::kMinFilter), samplerState(s, ss::kMipFilter));
  if (filters == Filters::kNearestTexel) mag = min = GL_NEAREST;
  const GLint wrapS = GlAddress(samplerState(s, ss::kAddressU));
  const GLint wrapT = GlAddress(samplerState(s, ss::kAddressV));
  const uint32_t border = samplerState(s, ss::kBorderColor);
  if (mag != sent.mag) glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, sent.mag = mag);
  if (min != sent.min) glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, sent.min = min);
  if (wrapS != sent.wrapS) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, sent.wrapS = wrapS);
  if (wrapT != sent.wrapT) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, sent.wrapT = wrapT);
  if (!sent.borderSent || border != sent.border) {
    const float color[4] = {((border >> 16) & 255) / 255.0f, ((border >> 8) & 255) / 255.0f,
                            (border & 255) / 255.0f, (border >> 24) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, color);
    sent.border = border;
    sent.borderSent = true;
  }
}

void GlDevice::SetVertexLayout(uint32_t stride) {
  // The attribute pointers name the buffer, not its storage, so they outlive each upload.
  if (shared_->stride == stride) return;
  shared_->stride = stride;
  const bool pretransformed = stride != 28;
  const size_t colorOffset = pretransformed ? 16 : 12;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, pretransformed ? 4 : 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                        reinterpret_cast<const void*>(colorOffset));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                        reinterpret_cast<const void*>(colorOffset + 4));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        reinterpret_cast<const void*>(colorOffset + 8));
}

void GlDevice::SetBlendAndCull(bool pretransformed) {
  const int blending = renderState(rs::kAlphaBlendEnable) != 0;
  if (blending != shared_->blending) {
    if (blending) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    shared_->blending = blending;
  }
  if (blending) {
    // One set of factors for colour and alpha: destination alpha blends like colour.
    const GLenum source = GlBlend(renderState(rs::kSrcBlend));
    const GLenum destination = GlBlend(renderState(rs::kDestBlend));
    const GLenum operation = GlBlendOp(renderState(rs::kBlendOp));
    if (source != shared_->blendSource || destination != shared_->blendDestination) {
      glBlendFunc(source, destination);
      shared_->blendSource = source;
      shared_->blendDestination = destination;
    }
    if (operation != shared_->blendOperation) {
      glBlendEquation(operation);
      shared_->blendOperation = operation;
    }
  }
  // Pre-transformed (2D) draws are never culled, so mirrored sprites stay visible.
  const uint32_t cullMode = pretransformed ? cull::kNone : renderState(rs::kCullMode);
  if (cullMode == shared_->cull) return;
  shared_->cull = cullMode;
  if (cullMode == cull::kNone) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(cullMode == cull::kCcw ? GL_BACK : GL_FRONT);
}

Result GlDevice::DoDraw(PrimitiveType type, uint32_t vertexCount, const void* vertices,
                        uint32_t stride, uint32_t indexCount, const uint16_t* indices) {
  if (!PrepareTarget()) return kErrInvalidCall;
  const bool pretransformed = (fvf() & fvf::kXyzRhw) != 0;
  SetBlendAndCull(pretransformed);
  bool hasTexture[2];
  const DrawVertices draw{type, vertexCount, vertices, stride, indexCount, indices};
  BindTextures(pretransformed ? &draw : nullptr, hasTexture);
  if (!shader_->Apply(*this, pretransformed, hasTexture)) return kErrGeneric;
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride, vertices,
               GL_STREAM_DRAW);
  SetVertexLayout(stride);
  if (indices != nullptr) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * 2, indices,
                 GL_STREAM_DRAW);
    glDrawElements(GlPrimitive(type), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
  } else {
    glDrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(vertexCount));
  }
  return glGetError() == GL_NO_ERROR ? kOk : kErrGeneric;
}

}  // namespace video
