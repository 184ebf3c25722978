#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' own allocator count (their malloc stands in for the C library's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/video/GlDevice.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/TextureLoader.h"
#include "tests/platform/video/GoldenImage.h"

namespace video {
namespace {

using testing::Image;

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

struct LVertex {
  float x, y, z;
  uint32_t diffuse, specular;
  float u, v;
};

constexpr const char* kGoldenFolder = "tests/platform/video/golden";
constexpr uint8_t kZero[4] = {0, 0, 0, 0};

class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = testing::MakeGlDevice(16, 16);
    ASSERT_NE(device_, nullptr);
    device_->SetFrameSink(&sink_);
  }

  // A quad over pixels [x0, x1) x [y0, y1) with texel centres on pixel centres.
  void DrawQuad(float x0, float y0, float x1, float y1, const uint32_t colors[4], float u1 = 1,
                float v1 = 1) {
    TLVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.9f, 1, colors[0], 0, 0, 0},
                     {x1 - 0.5f, y0 - 0.5f, 0.9f, 1, colors[1], 0, u1, 0},
                     {x0 - 0.5f, y1 - 0.5f, 0.9f, 1, colors[2], 0, 0, v1},
                     {x1 - 0.5f, y1 - 0.5f, 0.9f, 1, colors[3], 0, u1, v1}};
    ASSERT_EQ(device_->SetFvf(fvf::kTLVertex), kOk);
    ASSERT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleStrip, 2, v, sizeof(TLVertex)), kOk);
  }

  void DrawQuad(float x0, float y0, float x1, float y1, uint32_t color) {
    const uint32_t colors[4] = {color, color, color, color};
    DrawQuad(x0, y0, x1, y1, colors);
  }

  // A 32 x 32 mipmapped texture set on stage 0, taken as the colour, point-sampled within a level
  // and linearly between levels (only the smaller levels can average its columns); the target
  // cleared blue.
  std::shared_ptr<VideoTexture> MakeMipmappedOnStage0() {
    std::shared_ptr<VideoTexture> texture;
    EXPECT_EQ(device_->CreateTexture(32, 32, usage::kAutoGenMipmap, Format::kA8R8G8B8,
                                     Pool::kManaged, &texture),
              kOk);
    if (texture == nullptr) return texture;
    PaintColumns(*texture, /*stripes=*/true);
    device_->SetTexture(0, texture);
    SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
             ta::kDiffuse);
    device_->SetSamplerState(0, ss::kMinFilter, filter::kPoint);
    device_->SetSamplerState(0, ss::kMipFilter, filter::kLinear);
    device_->Clear(0xFF0000FF);
    return texture;
  }

  // Columns alternating white and black, or all white.
  static void PaintColumns(VideoTexture& texture, bool stripes) {
    LockedRect lock;
    ASSERT_EQ(texture.Lock(nullptr, &lock), kOk);
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        const uint32_t argb = !stripes || x % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
        std::memcpy(lock.bits + y * lock.pitch + x * 4, &argb, 4);
      }
    }
    ASSERT_EQ(texture.Unlock(), kOk);
  }

  std::shared_ptr<VideoTexture> MakeTexture(Format format, uint32_t w, uint32_t h,
                                            std::initializer_list<uint32_t> argb) {
    std::shared_ptr<VideoTexture> texture;
    EXPECT_EQ(device_->CreateTexture(w, h, 0, format, Pool::kManaged, &texture), kOk);
    LockedRect lock;
    EXPECT_EQ(texture->Lock(nullptr, &lock), kOk);
    auto it = argb.begin();
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        ArgbToPixel(format, *it++, lock.bits + y * lock.pitch + x * BytesPerPixel(format));
      }
    }
    EXPECT_EQ(texture->Unlock(), kOk);
    return texture;
  }

  // A 4x4 A8R8G8B8 render target and a system-memory surface to read it back into.
  void MakeTargetWithReadBack(std::shared_ptr<VideoTexture>* target,
                              std::shared_ptr<VideoSurface>* readBack) {
    ASSERT_EQ(device_->CreateTexture(4, 4, usage::kRenderTarget, Format::kA8R8G8B8, Pool::kDefault,
                                     target),
              kOk);
    ASSERT_EQ(
        device_->CreateOffscreenPlainSurface(4, 4, Format::kA8R8G8B8, Pool::kSystemMem, readBack),
        kOk);
  }

  void SetStage(uint32_t stage, uint32_t colorOp, uint32_t c1, uint32_t c2, uint32_t alphaOp,
                uint32_t a1, uint32_t a2) {
    device_->SetTextureStageState(stage, tss::kColorOp, colorOp);
    device_->SetTextureStageState(stage, tss::kColorArg1, c1);
    device_->SetTextureStageState(stage, tss::kColorArg2, c2);
    device_->SetTextureStageState(stage, tss::kAlphaOp, alphaOp);
    device_->SetTextureStageState(stage, tss::kAlphaArg1, a1);
    device_->SetTextureStageState(stage, tss::kAlphaArg2, a2);
  }

  void UseAlphaBlending() {
    device_->SetRenderState(rs::kAlphaBlendEnable, 1);
    device_->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
    device_->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
  }

  Image PresentFrame() {
    EXPECT_EQ(device_->Present(nullptr, nullptr), kOk);
    return Image{sink_.width(), sink_.height(), sink_.lastFrame()};
  }

  std::unique_ptr<GlDevice> device_;
  PngFrameSink sink_;
};

void ExpectColorNear(uint32_t actual, uint32_t expected, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = (actual >> shift) & 255, e = (expected >> shift) & 255;
    EXPECT_LE(std::abs(a - e), tolerance)
        << std::hex << "actual 0x" << actual << " expected 0x" << expected;
  }
}

TEST_F(GlDeviceTest, ClearAndPresentKeepTheBackBufferAcrossFrames) {
  ASSERT_EQ(device_->Clear(0xFF204060), kOk);
  Image first = PresentFrame();
  ASSERT_EQ(first.width, 16u);
  EXPECT_EQ(first.Argb(0, 0), 0xFF204060u);
  Image second = PresentFrame();
  EXPECT_EQ(second.Argb(15, 15), 0xFF204060u);
  EXPECT_EQ(sink_.frames(), 2u);
}

// The device names its renderer and version, and its format check answers as CreateTexture
// does: textures of every format with pixels, render targets of the 32-bit ones only.
TEST_F(GlDeviceTest, TheDeviceNamesItselfAndItsFormatCheckMatchesTextureCreation) {
  EXPECT_NE(device_->Description().find(", "), std::string::npos) << device_->Description();
  const Format formats[] = {Format::kA8R8G8B8,       Format::kX8R8G8B8,      Format::kR5G6B5,
                            Format::kX1R5G5B5,       Format::kA4R4G4B4,      Format::kA8,
                            static_cast<Format>(20), static_cast<Format>(41)};
  for (const Format format : formats) {
    for (const uint32_t use : {0u, usage::kRenderTarget}) {
      std::shared_ptr<VideoTexture> texture;
      const bool made = device_->CreateTexture(4, 4, use, format, Pool::kDefault, &texture) == kOk;
      EXPECT_EQ(device_->CheckDeviceFormat(format, use), made)
          << static_cast<int>(format) << (use != 0 ? " as a render target" : "");
    }
  }
  EXPECT_TRUE(device_->CheckDeviceFormat(Format::kX8R8G8B8, usage::kRenderTarget));
  EXPECT_FALSE(device_->CheckDeviceFormat(Format::kR5G6B5, usage::kRenderTarget));
  EXPECT_TRUE(device_->CheckDeviceFormat(Format::kR5G6B5, 0));
}

TEST_F(GlDeviceTest, DrawingMovesToAnotherThread) {
  // Created on one thread (the window thread), drawn on another (the script thread).
  device_->DetachFromCurrentThread();
  bool attached = false;
  Result cleared = kErrGeneric, presented = kErrGeneric;
  std::thread drawing([&] {
    attached = device_->AttachToCurrentThread();
    cleared = device_->Clear(0xFF0080FF);
    presented = device_->Present(nullptr, nullptr);
    device_->DetachFromCurrentThread();
  });
  drawing.join();
  ASSERT_TRUE(attached);
  EXPECT_EQ(cleared, kOk);
  EXPECT_EQ(presented, kOk);
  ASSERT_TRUE(device_->AttachToCurrentThread());
  EXPECT_EQ(Image({sink_.width(), sink_.height(), sink_.lastFrame()}).Argb(3, 3), 0xFF0080FFu);
}

TEST_F(GlDeviceTest, PresentOfARectangleHandsOnlyThatPart) {
  device_->Clear(0xFF000000);
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  DrawQuad(4, 4, 8, 8, 0xFFFFFFFF);
  const PixelRect source{4, 4, 8, 6};
  ASSERT_EQ(device_->Present(&source, &source), kOk);
  EXPECT_EQ(sink_.width(), 4u);
  EXPECT_EQ(sink_.height(), 2u);
  EXPECT_EQ(sink_.lastFrame()[0], 255);
}

// A sink keeping its own frame, as the window's presenter does: the device writes into it.
class KeepingSink : public FrameSink {
 public:
  void OnFrame(const Frame&) override { ++copied; }
  bool TakeFrame(uint32_t width, uint32_t height,
                 const std::function<bool(uint8_t* pixels, int32_t pitch)>& fill) override {
    this->width = width;
    pixels.assign(size_t{width} * height, 0x12345678u);
    filled = fill(reinterpret_cast<uint8_t*>(pixels.data()), static_cast<int32_t>(width * 4));
    return true;
  }
  uint32_t width = 0;
  std::vector<uint32_t> pixels;
  bool filled = false;
  int copied = 0;
};

// Each present reads the picture straight into the sink's frame: the back buffer gets no
// processor copy for it (a 640x480 game would hold another 1.2 MB), and what a present shows is
// what was drawn since, with the unused alpha byte opaque.
TEST_F(GlDeviceTest, APresentIntoAKeepingSinkMakesNoCopyOfTheBackBuffer) {
  KeepingSink keeping;
  device_->SetFrameSink(&keeping);
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  struct Step {
    uint32_t clear, quad;
  };
  const Step steps[] = {{0x00102030, 0x00C0B0A0}, {0x80405060, 0x7F010203}};
  for (const Step& step : steps) {
    device_->Clear(step.clear);
    DrawQuad(4, 4, 8, 8, step.quad);
    const PixelRect source{2, 3, 10, 9};
    ASSERT_EQ(device_->Present(&source, nullptr), kOk);
    ASSERT_TRUE(keeping.filled);
    ASSERT_EQ(keeping.width, 8u);
    ASSERT_EQ(keeping.pixels.size(), 48u);
    // (0, 0) of the frame is (2, 3) of the back buffer; (2, 1) is (4, 4), in the quad.
    EXPECT_EQ(keeping.pixels[0], step.clear | 0xFF000000u);
    EXPECT_EQ(keeping.pixels[1 * 8 + 2], step.quad | 0xFF000000u);
    EXPECT_EQ(keeping.pixels[4 * 8 + 5], step.quad | 0xFF000000u);
    EXPECT_EQ(keeping.pixels[4 * 8 + 6], step.clear | 0xFF000000u);
    EXPECT_FALSE(device_->backBufferTexture()->pixels().HasPixels());
  }
  EXPECT_EQ(keeping.copied, 0);
  // A capture still reads what was drawn last.
  LockedRect lock;
  ASSERT_EQ(device_->backBufferTexture()->Lock(nullptr, &lock), kOk);
  EXPECT_EQ(PixelToArgb(Format::kX8R8G8B8, lock.bits + 5 * lock.pitch + 5 * 4), 0xFF010203u);
  ASSERT_EQ(device_->backBufferTexture()->Unlock(), kOk);
  device_->SetFrameSink(&sink_);
}

TEST_F(GlDeviceTest, TextureDrawnAtHalfPixelOffsetCopiesTexelsExactly) {
  auto texture = MakeTexture(Format::kA8R8G8B8, 4, 4,
                             {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,  //
                              0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,  //
                              0xFF000000, 0xFF111111, 0xFF222222, 0xFF333333,  //
                              0xFFFEDCBA, 0xFF987654, 0xFF321012, 0xFF345678});
  device_->Clear(0xFF000000);
  device_->SetTexture(0, texture);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  DrawQuad(2, 3, 6, 7, 0xFFFFFFFF);
  Image image = PresentFrame();
  LockedRect lock;
  ASSERT_EQ(texture->Lock(nullptr, &lock), kOk);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(image.Argb(2 + x, 3 + y),
                PixelToArgb(Format::kA8R8G8B8, lock.bits + y * lock.pitch + x * 4))
          << x << "," << y;
    }
  }
  ASSERT_EQ(texture->Unlock(), kOk);
  EXPECT_EQ(image.Argb(1, 3), 0xFF000000u);
  EXPECT_EQ(image.Argb(6, 6), 0xFF000000u);
}

// One texel (200, 100, 50, alpha 128) under a diffuse (100, 200, 250, alpha 64), drawn without
// blending into an A8R8G8B8 render target so that the stage's alpha is kept.
struct StageCase {
  const char* name;
  uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  uint32_t expected;
};

TEST_F(GlDeviceTest, StageOperationsCombineTextureAndDiffuse) {
  const StageCase cases[] = {
      {"select texture", top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1,
       ta::kTexture, ta::kDiffuse, 0x80C86432},
      {"select diffuse", top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2,
       ta::kTexture, ta::kDiffuse, 0x4064C8FA},
      {"modulate", top::kModulate, ta::kTexture, ta::kDiffuse, top::kModulate, ta::kTexture,
       ta::kDiffuse, 0x204E4E31},
      {"add", top::kAdd, ta::kTexture, ta::kDiffuse, top::kAdd, ta::kTexture, ta::kDiffuse,
       0xC0FFFFFF},
      {"diffuse minus texture", top::kSubtract, ta::kDiffuse, ta::kTexture, top::kSelectArg1,
       ta::kTexture, ta::kDiffuse, 0x800064C8},
      {"complement and alpha replicate", top::kSelectArg1, ta::kTexture | ta::kAlphaReplicate,
       ta::kDiffuse, top::kSelectArg1, ta::kTexture | ta::kComplement, ta::kDiffuse, 0x7F808080},
  };
  auto texture = MakeTexture(Format::kA8R8G8B8, 1, 1, {0x80C86432});
  std::shared_ptr<VideoTexture> target;
  std::shared_ptr<VideoSurface> readBack;
  MakeTargetWithReadBack(&target, &readBack);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(device_->SetRenderTarget(0, target->SurfaceLevel()), kOk);
  device_->SetTexture(0, texture);
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    device_->Clear(0);
    SetStage(0, c.colorOp, c.colorArg1, c.colorArg2, c.alphaOp, c.alphaArg1, c.alphaArg2);
    DrawQuad(0, 0, 4, 4, 0x4064C8FA);
    ASSERT_EQ(device_->GetRenderTargetData(target->SurfaceLevel().get(), readBack.get()), kOk);
    ExpectColorNear(readBack->texture()->pixels().ReadArgb(1, 1), c.expected);
  }
}

// The bytes the process's allocator has handed out and not had back, as the allocator counts them.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The driver's compiler holds its built-in function library (megabytes) from its first compile.
// The device keeps it while frames meet new stage set-ups and for its hold after the last compile
// (a scene's picture, then its first line a frame later, start it once), and lets it go at the
// end of the first frame that compiled nothing after that; a set-up met later compiles and draws
// as before.
TEST_F(GlDeviceTest, TheShaderCompilerIsLetGoOnceFramesStopCompiling) {
  constexpr size_t kCompilerAtLeast = 1u << 20;
  const auto drawFrame = [&](uint32_t colorOp, uint32_t arg1, uint32_t color) {
    SetStage(0, colorOp, arg1, ta::kDiffuse, top::kSelectArg1, ta::kDiffuse, ta::kDiffuse);
    device_->Clear(0xFF000000);
    DrawQuad(0, 0, 16, 16, color);
    return PresentFrame();
  };
  auto texture = MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF204080});
  device_->SetTexture(0, texture);
  device_->SetShaderCompilerHold(std::chrono::hours(1));
  const size_t before = HeapInUse();
  drawFrame(top::kSelectArg1, ta::kDiffuse, 0xFF102030);
  const size_t compiling = HeapInUse();
  ASSERT_GT(compiling, before + kCompilerAtLeast) << "the compiler was not started by the draw";
  // Within the hold, a frame of known set-ups keeps the compiler, and so does a new set-up.
  drawFrame(top::kSelectArg1, ta::kDiffuse, 0xFF102030);
  EXPECT_GT(HeapInUse() + kCompilerAtLeast / 2, compiling);
  ExpectColorNear(drawFrame(top::kSelectArg1, ta::kTexture, 0xFF102030).Argb(4, 4), 0xFF204080);
  EXPECT_GT(HeapInUse() + kCompilerAtLeast / 2, compiling);
  // Past the hold, the first frame of known set-ups ends without it.
  device_->SetShaderCompilerHold(std::chrono::steady_clock::duration::zero());
  ExpectColorNear(drawFrame(top::kSelectArg1, ta::kTexture, 0xFF102030).Argb(4, 4), 0xFF204080);
  EXPECT_LT(HeapInUse() + kCompilerAtLeast, compiling);
  // A new set-up after that still compiles: diffuse times texture.
  ExpectColorNear(drawFrame(top::kModulate, ta::kTexture, 0xFF808080).Argb(4, 4), 0xFF102040);
}

// A game that waits before its next scene (a chime rings out, a pause) presents no frame in
// between: the compiler is let go when the next scene's first picture is made, once the hold has
// passed since the frames that compiled were presented, and not while a frame that compiled is
// still being drawn.
TEST_F(GlDeviceTest, TheShaderCompilerIsLetGoWhenTheNextScenesPictureIsMade) {
  constexpr size_t kCompilerAtLeast = 1u << 20;
  const auto drawQuad = [&] {
    SetStage(0, top::kSelectArg1, ta::kDiffuse, ta::kDiffuse, top::kSelectArg1, ta::kDiffuse,
             ta::kDiffuse);
    device_->Clear(0xFF000000);
    DrawQuad(0, 0, 16, 16, 0xFF102030);
  };
  device_->SetShaderCompilerHold(std::chrono::hours(1));
  const size_t before = HeapInUse();
  drawQuad();
  const size_t compiling = HeapInUse();
  ASSERT_GT(compiling, before + kCompilerAtLeast) << "the compiler was not started by the draw";
  // Made while the compiling frame is drawn, or within the hold, a picture leaves it held.
  device_->SetShaderCompilerHold(std::chrono::steady_clock::duration::zero());
  (void)MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF204080});
  EXPECT_GT(HeapInUse() + kCompilerAtLeast / 2, compiling);
  ExpectColorNear(PresentFrame().Argb(4, 4), 0xFF102030);
  device_->SetShaderCompilerHold(std::chrono::hours(1));
  (void)MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF204080});
  EXPECT_GT(HeapInUse() + kCompilerAtLeast / 2, compiling);
  // Past the hold, the next picture lets it go before it is stored; the scene draws as before.
  device_->SetShaderCompilerHold(std::chrono::steady_clock::duration::zero());
  auto picture = MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF204080});
  EXPECT_LT(HeapInUse() + kCompilerAtLeast, compiling);
  device_->SetTexture(0, picture);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kDiffuse,
           ta::kDiffuse);
  device_->Clear(0xFF000000);
  DrawQuad(0, 0, 16, 16, 0xFF102030);
  ExpectColorNear(PresentFrame().Argb(4, 4), 0xFF204080);
}

// Once the first frames' set-ups are built ahead, the compiler is let go at once, within its
// hold and before the frame that compiled is presented; a set-up met later compiles again.
TEST_F(GlDeviceTest, TheShaderCompilerIsLetGoAtOnceWhenTheFirstFramesAreBuilt) {
  constexpr size_t kCompilerAtLeast = 1u << 20;
  device_->SetShaderCompilerHold(std::chrono::hours(1));
  const size_t before = HeapInUse();
  SetStage(0, top::kSelectArg1, ta::kDiffuse, ta::kDiffuse, top::kSelectArg1, ta::kDiffuse,
           ta::kDiffuse);
  device_->Clear(0xFF000000);
  DrawQuad(0, 0, 16, 16, 0xFF102030);
  const size_t compiling = HeapInUse();
  ASSERT_GT(compiling, before + kCompilerAtLeast) << "the compiler was not started by the draw";
  device_->ReleaseShaderCompiler();
  EXPECT_LT(HeapInUse() + kCompilerAtLeast, compiling);
  ExpectColorNear(PresentFrame().Argb(4, 4), 0xFF102030);
  auto picture = MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF204080});
  device_->SetTexture(0, picture);
  SetStage(0, top::kModulate, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kDiffuse,
           ta::kDiffuse);
  device_->Clear(0xFF000000);
  DrawQuad(0, 0, 16, 16, 0xFF808080);
  ExpectColorNear(PresentFrame().Argb(4, 4), 0xFF102040);
}

// A software driver generates code for every stage of every program it meets, so the stage
// set-ups of a scene (its picture, then its text) share one vertex program for the 2-D draws and
// one for the transformed draws, and each new set-up builds only its fragment program. Drivers
// that cannot pair separate programs link one program a set-up; both ways draw the same pixels.
TEST_F(GlDeviceTest, StageSetUpsShareTheirVertexStage) {
  struct Way {
    const char* name;
    bool share;
    std::pair<int, int> built;  // vertex and fragment programs after the draws below
  };
  const Way ways[] = {{"paired", true, {2, 4}}, {"linked", false, {4, 4}}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // A new device for each way (the old one is gone before the new context is made current).
    device_.reset();
    SetUp();
    device_->ShareVertexStages(way.share);
    auto texture = MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF204080});
    device_->SetTexture(0, texture);
    device_->Clear(0xFF000000);
    // Three 2-D set-ups: the texture, the diffuse colour, their product.
    SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
             ta::kDiffuse);
    DrawQuad(0, 0, 4, 4, 0xFF808080);
    SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
             ta::kDiffuse);
    DrawQuad(4, 0, 8, 4, 0xFF808080);
    SetStage(0, top::kModulate, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
             ta::kDiffuse);
    DrawQuad(8, 0, 12, 4, 0xFF808080);
    // A transformed, lit triangle over the lower half with the second set-up: the ambient
    // light times the material's ambient colour.
    SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
             ta::kDiffuse);
    device_->SetTexture(0, nullptr);
    device_->SetRenderState(rs::kCullMode, cull::kNone);
    device_->SetRenderState(rs::kAmbient, 0xFFFFFFFF);
    Material material;
    material.ambient = {0, 1, 0, 1};
    material.diffuse = {1, 1, 1, 1};
    device_->SetMaterial(material);
    LVertex lower[4] = {{-1, 0, 0.5f, 0xFF0000FF, 0, 0, 0},
                        {1, 0, 0.5f, 0xFF0000FF, 0, 0, 0},
                        {-1, -1, 0.5f, 0xFF0000FF, 0, 0, 0},
                        {1, -1, 0.5f, 0xFF0000FF, 0, 0, 0}};
    device_->SetFvf(fvf::kLVertex);
    ASSERT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleStrip, 2, lower, sizeof(LVertex)),
              kOk);
    Image image = PresentFrame();
    ExpectColorNear(image.Argb(1, 1), 0xFF204080);
    ExpectColorNear(image.Argb(5, 1), 0xFF808080);
    ExpectColorNear(image.Argb(9, 1), 0xFF102040);
    ExpectColorNear(image.Argb(4, 12), 0xFF00FF00);
    EXPECT_EQ(device_->ShaderProgramsBuilt(), way.built);
  }
}

TEST_F(GlDeviceTest, SecondStageWorksOnTheFirstStagesResult) {
  auto picture = MakeTexture(Format::kA8R8G8B8, 1, 1, {0xFF806040});
  auto mask = MakeTexture(Format::kA8R8G8B8, 1, 1, {0x40000000});
  device_->Clear(0xFF000000);
  UseAlphaBlending();
  device_->SetTexture(0, picture);
  device_->SetTexture(1, mask);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  // Alpha = picture alpha minus mask alpha: 1 - 0.25.
  SetStage(1, top::kSelectArg2, ta::kTexture, ta::kCurrent, top::kSubtract, ta::kCurrent,
           ta::kTexture);
  DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
  Image image = PresentFrame();
  ExpectColorNear(image.Argb(8, 8), 0xFF604830);
}

TEST_F(GlDeviceTest, SpecialTextureFormatsSampleAsTheDeviceDefines) {
  // A8 samples (0, 0, 0, a); X8R8G8B8 samples alpha 1; A4R4G4B4 expands its nibbles.
  auto a8 = MakeTexture(Format::kA8, 1, 1, {0x80000000});
  auto x8 = MakeTexture(Format::kX8R8G8B8, 1, 1, {0x00336699});
  auto a4 = MakeTexture(Format::kA4R4G4B4, 1, 1, {0xFFFF8800});
  UseAlphaBlending();
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  device_->Clear(0xFFFFFFFF);
  device_->SetTexture(0, a8);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  device_->SetTexture(0, x8);
  DrawQuad(4, 0, 8, 4, 0xFFFFFFFF);
  device_->SetTexture(0, a4);
  DrawQuad(8, 0, 12, 4, 0xFFFFFFFF);
  Image image = PresentFrame();
  ExpectColorNear(image.Argb(1, 1), 0xFF7F7F7F);
  ExpectColorNear(image.Argb(5, 1), 0xFF336699);
  ExpectColorNear(image.Argb(9, 1), 0xFFFF8800);
}

TEST_F(GlDeviceTest, ANewTextureNeverLockedSamplesAsZeroInEveryLevel) {
  // Drawn with alpha blending over opaque red: a texture whose pixels are all zero (as a new
  // one's are) leaves red where its alpha is zero and shows black where its format has no alpha.
  struct Case {
    Format format;
    uint32_t use;
    Pool pool;
    uint32_t expected;
    const char* what;
  };
  const Case cases[] = {
      {Format::kA8R8G8B8, 0, Pool::kManaged, 0xFFFF0000, "a plain texture"},
      {Format::kA8R8G8B8, usage::kAutoGenMipmap, Pool::kManaged, 0xFFFF0000,
       "the smaller levels of a mipmapped one"},
      {Format::kA8, usage::kAutoGenMipmap, Pool::kManaged, 0xFFFF0000, "a mipmapped glyph atlas"},
      {Format::kX8R8G8B8, 0, Pool::kManaged, 0xFF000000, "a texture without alpha"},
      {Format::kA8R8G8B8, usage::kRenderTarget, Pool::kDefault, 0xFFFF0000, "a render target"},
  };
  UseAlphaBlending();
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  device_->SetSamplerState(0, ss::kMinFilter, filter::kLinear);
  device_->SetSamplerState(0, ss::kMipFilter, filter::kLinear);
  for (const Case& c : cases) {
    std::shared_ptr<VideoTexture> texture;
    ASSERT_EQ(device_->CreateTexture(64, 64, c.use, c.format, c.pool, &texture), kOk) << c.what;
    device_->SetTexture(0, texture);
    device_->Clear(0xFFFF0000);
    // 64 texels into 4 pixels: the sampler reads level 4 where the texture has smaller levels.
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    Image image = PresentFrame();
    EXPECT_EQ(image.Argb(1, 1), c.expected) << c.what;
    if ((c.use & usage::kRenderTarget) != 0) continue;
    LockedRect lock;
    ASSERT_EQ(texture->Lock(nullptr, &lock), kOk) << c.what;
    EXPECT_EQ(lock.bits[0], 0) << c.what;
    EXPECT_EQ(lock.bits[63 * lock.pitch + 63 * BytesPerPixel(c.format)], 0) << c.what;
    ASSERT_EQ(texture->Unlock(), kOk);
  }
}

TEST_F(GlDeviceTest, PerCornerColoursAreInterpolated) {
  device_->Clear(0xFF000000);
  device_->SetTexture(0, nullptr);
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  const uint32_t corners[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  DrawQuad(0, 0, 16, 16, corners);
  Image image = PresentFrame();
  testing::ExpectMatchesGolden(
      image, kGoldenFolder, "corner_colours",
      {{0, 0, 0xF00000, 16, "next to the red corner"},
       {15, 15, 0xFFFFFF, 16, "next to the white corner"},
       {8, 8, 0x008080, 24, "the middle of the diagonal: half the green and half the blue"}});
}

TEST_F(GlDeviceTest, PointAndLinearFilteringOfAMagnifiedTexture) {
  auto texture =
      MakeTexture(Format::kA8R8G8B8, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  device_->SetTexture(0, texture);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  device_->SetSamplerState(0, ss::kAddressU, 3);
  device_->SetSamplerState(0, ss::kAddressV, 3);
  device_->Clear(0xFF000000);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  device_->SetSamplerState(0, ss::kMagFilter, filter::kLinear);
  device_->SetSamplerState(0, ss::kMinFilter, filter::kLinear);
  DrawQuad(8, 8, 16, 16, 0xFFFFFFFF);
  Image image = PresentFrame();
  testing::ExpectMatchesGolden(image, kGoldenFolder, "filtering",
                               {{3, 3, 0xFF0000, 0, "point: the top-left texel up to its edge"},
                                {4, 3, 0x00FF00, 0, "point: the top-right texel from its edge"},
                                {0, 4, 0x0000FF, 0, "point: the bottom-left texel"},
                                {0, 15, 0x000000, 0, "the cleared frame beside the quads"}});
}

// Sixteen texels, each of its own colour, for draws that must show each of them.
constexpr uint32_t kSixteenTexels[16] = {
    0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,
    0xFF000000, 0xFF111111, 0xFF222222, 0xFF333333, 0xFFFEDCBA, 0xFF987654, 0xFF321012, 0xFF345678};

struct FilterCase {
  const char* name;
  bool mipmapped;
  uint32_t mag, min, mip;
};

// A draw that puts texel centres on pixel centres without scaling shows each texel as it is,
// whatever filters the game chose (the device may sample it more cheaply, never differently).
TEST_F(GlDeviceTest, ADrawOfOneTexelAPixelShowsEachTexelWhateverTheFilters) {
  const FilterCase cases[] = {
      {"point", false, filter::kPoint, filter::kPoint, filter::kNone},
      {"linear", false, filter::kLinear, filter::kLinear, filter::kNone},
      {"linear, mipmapped", true, filter::kLinear, filter::kLinear, filter::kNone},
      {"trilinear", true, filter::kLinear, filter::kLinear, filter::kLinear},
      {"point between levels", true, filter::kPoint, filter::kPoint, filter::kLinear},
  };
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<VideoTexture> texture;
    ASSERT_EQ(device_->CreateTexture(4, 4, c.mipmapped ? usage::kAutoGenMipmap : 0,
                                     Format::kA8R8G8B8, Pool::kManaged, &texture),
              kOk);
    LockedRect lock;
    ASSERT_EQ(texture->Lock(nullptr, &lock), kOk);
    for (uint32_t i = 0; i < 16; ++i) {
      std::memcpy(lock.bits + (i / 4) * lock.pitch + (i % 4) * 4, &kSixteenTexels[i], 4);
    }
    ASSERT_EQ(texture->Unlock(), kOk);
    device_->SetTexture(0, texture);
    device_->SetSamplerState(0, ss::kMagFilter, c.mag);
    device_->SetSamplerState(0, ss::kMinFilter, c.min);
    device_->SetSamplerState(0, ss::kMipFilter, c.mip);
    device_->Clear(0xFF000000);
    DrawQuad(5, 6, 9, 10, 0xFFFFFFFF);
    const Image image = PresentFrame();
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(image.Argb(5 + i % 4, 6 + i / 4), kSixteenTexels[i]) << "texel " << i;
    }
    EXPECT_EQ(image.Argb(4, 6), 0xFF000000u) << "beside the quad";
  }
}

// Channel values strictly between black and white: a blend of the two texels, which the nearest
// texel never is.
void ExpectBlend(uint32_t argb, const char* what) {
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t channel = (argb >> shift) & 0xFF;
    EXPECT_TRUE(channel > 0x20 && channel < 0xE0) << what << std::hex << ": 0x" << argb;
  }
}

// Linear filters still blend where texels do not fall one to a pixel: half a pixel off, scaled,
// or one quad of a batch whose other quad does fall so.
TEST_F(GlDeviceTest, DrawsThatDoNotShowOneTexelAPixelStillFilter) {
  auto texture = MakeTexture(Format::kA8R8G8B8, 2, 1, {0xFF000000, 0xFFFFFFFF});
  device_->SetTexture(0, texture);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  device_->SetSamplerState(0, ss::kAddressU, 3);
  device_->SetSamplerState(0, ss::kAddressV, 3);
  device_->SetSamplerState(0, ss::kMagFilter, filter::kLinear);
  device_->SetSamplerState(0, ss::kMinFilter, filter::kLinear);
  device_->Clear(0xFF0000FF);
  // Corners on whole pixels (row 0, pixels 4 and 5): the centre of pixel 5 lies on the edge
  // between the two texels.
  DrawQuad(4.5f, 0.5f, 6.5f, 1.5f, 0xFFFFFFFF);
  // Two texels over eight pixels: pixel 3 lies three eighths of the way to the second texel.
  DrawQuad(0, 2, 8, 3, 0xFFFFFFFF);
  // A batch of two quads: the first one texel a pixel, the second half a pixel off.
  const float y0 = 3.5f, y1 = 4.5f;
  const TLVertex batch[8] = {
      {-0.5f, y0, 0, 1, 0xFFFFFFFF, 0, 0, 0}, {1.5f, y0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
      {-0.5f, y1, 0, 1, 0xFFFFFFFF, 0, 0, 1}, {1.5f, y1, 0, 1, 0xFFFFFFFF, 0, 1, 1},
      {4, y0, 0, 1, 0xFFFFFFFF, 0, 0, 0},     {6, y0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
      {4, y1, 0, 1, 0xFFFFFFFF, 0, 0, 1},     {6, y1, 0, 1, 0xFFFFFFFF, 0, 1, 1}};
  const uint16_t indices[12] = {2, 0, 1, 3, 2, 1, 6, 4, 5, 7, 6, 5};
  ASSERT_EQ(device_->DrawIndexedPrimitiveUp(PrimitiveType::kTriangleList, 0, 8, 4, indices, batch,
                                            sizeof(TLVertex)),
            kOk);
  const Image image = PresentFrame();
  ExpectBlend(image.Argb(5, 0), "half a pixel off");
  ExpectBlend(image.Argb(3, 2), "magnified");
  EXPECT_EQ(image.Argb(0, 4), 0xFF000000u) << "the batch's first quad, first texel";
  EXPECT_EQ(image.Argb(1, 4), 0xFFFFFFFFu) << "the batch's first quad, second texel";
  ExpectBlend(image.Argb(5, 4), "the batch's second quad");
}

// A mipmapped texture drawn one texel a pixel, then minified, is minified through its smaller
// levels, remade where level 0 changed in between.
TEST_F(GlDeviceTest, ATextureDrawnOneTexelAPixelAndThenMinifiedSamplesItsSmallerLevels) {
  const std::shared_ptr<VideoTexture> texture = MakeMipmappedOnStage0();
  ASSERT_NE(texture, nullptr);
  const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // A quarter of the texture on 8 x 8 pixels.
  DrawQuad(0, 0, 8, 8, white, /*u1=*/0.25f, /*v1=*/0.25f);
  DrawQuad(8, 0, 16, 8, 0xFFFFFFFF);
  PaintColumns(*texture, /*stripes=*/false);
  DrawQuad(0, 8, 8, 16, white, /*u1=*/0.25f, /*v1=*/0.25f);
  DrawQuad(8, 8, 16, 16, 0xFFFFFFFF);
  const Image image = PresentFrame();
  EXPECT_EQ(image.Argb(2, 3), 0xFFFFFFFFu) << "one texel a pixel: a white column";
  EXPECT_EQ(image.Argb(3, 3), 0xFF000000u) << "one texel a pixel: a black column";
  ExpectColorNear(image.Argb(11, 3), 0xFF808080, 2);  // the stripes averaged
  EXPECT_EQ(image.Argb(3, 11), 0xFFFFFFFFu) << "one texel a pixel, after the upload";
  EXPECT_EQ(image.Argb(11, 11), 0xFFFFFFFFu) << "the smaller levels follow level 0";
}

TEST_F(GlDeviceTest, MipmappedTextureMinifiesThroughItsSmallerLevels) {
  // Columns alternating black and white, drawn at a quarter of their size.
  const std::shared_ptr<VideoTexture> texture = MakeMipmappedOnStage0();
  ASSERT_NE(texture, nullptr);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  device_->SetSamplerState(0, ss::kMipFilter, filter::kNone);
  DrawQuad(8, 0, 16, 8, 0xFFFFFFFF);
  // After an upload the smaller levels follow level 0.
  PaintColumns(*texture, /*stripes=*/false);
  device_->SetSamplerState(0, ss::kMipFilter, filter::kLinear);
  DrawQuad(0, 8, 8, 16, 0xFFFFFFFF);
  Image image = PresentFrame();
  ExpectColorNear(image.Argb(3, 3), 0xFF808080, 2);  // the stripes averaged
  const uint32_t level0 = image.Argb(11, 3) & 0xFF;
  EXPECT_TRUE(level0 == 0 || level0 == 0xFF) << "without a mip filter: one stripe's texel";
  EXPECT_EQ(image.Argb(3, 11), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, RenderTargetTextureIsDrawnAfterwards) {
  std::shared_ptr<VideoTexture> target;
  ASSERT_EQ(device_->CreateTexture(8, 8, usage::kRenderTarget, Format::kX8R8G8B8, Pool::kDefault,
                                   &target),
            kOk);
  std::shared_ptr<VideoSurface> backBuffer;
  ASSERT_EQ(device_->GetRenderTarget(0, &backBuffer), kOk);
  ASSERT_EQ(device_->SetRenderTarget(0, target->SurfaceLevel()), kOk);
  EXPECT_EQ(device_->viewport().width, 8u);
  device_->Clear(0xFF0000FF);
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  DrawQuad(2, 2, 6, 6, 0xFFFFFF00);
  ASSERT_EQ(device_->SetRenderTarget(0, backBuffer), kOk);
  device_->Clear(0xFF000000);
  device_->SetTexture(0, target);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  DrawQuad(4, 4, 12, 12, 0xFFFFFFFF);
  Image image = PresentFrame();
  testing::ExpectMatchesGolden(image, kGoldenFolder, "render_target",
                               {{4, 4, 0x0000FF, 0, "the target's cleared blue at its corner"},
                                {7, 7, 0xFFFF00, 0, "the yellow quad drawn into the target"},
                                {2, 2, 0x000000, 0, "the back buffer outside the target's quad"}});
}

TEST_F(GlDeviceTest, AlphaOfARenderTargetBlendsWithTheColourFactors) {
  std::shared_ptr<VideoTexture> target;
  std::shared_ptr<VideoSurface> readBack;
  MakeTargetWithReadBack(&target, &readBack);
  ASSERT_FALSE(HasFatalFailure());
  device_->SetRenderTarget(0, target->SurfaceLevel());
  device_->Clear(0x40000000);
  UseAlphaBlending();
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  DrawQuad(0, 0, 4, 4, 0x80FFFFFF);
  ASSERT_EQ(device_->GetRenderTargetData(target->SurfaceLevel().get(), readBack.get()), kOk);
  // a' = a * a + d * (1 - a) = 0.5 * 0.5 + 0.25 * 0.5.
  ExpectColorNear(readBack->texture()->pixels().ReadArgb(2, 2), 0x60808080);
}

// A loaded picture is held by GL alone until it is locked; the lock then reads it back, in every
// texture format. What the lock writes reaches GL, and the copy is given back again; a second
// lock reads the written pixel back and the texture keeps its copy from then on.
TEST_F(GlDeviceTest, ALoadedPictureIsReadBackByItsFirstLock) {
  Picture picture;
  // Three wide, so that the texture, four wide, has a column the picture leaves.
  picture.width = 3;
  picture.height = 2;
  picture.hasAlpha = true;
  // Blue, green, red, alpha bytes: colours every format below holds exactly.
  picture.pixels = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x88, 0x00, 0x00, 0xFF, 0xFF,
                    0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  struct Case {
    Format format;
    uint32_t expected[4];
  };
  const Case cases[] = {
      {Format::kA8R8G8B8, {0xFFFF0000u, 0x8800FF00u, 0x000000FFu, 0xFFFFFFFFu}},
      {Format::kX8R8G8B8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}},
      {Format::kR5G6B5, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}},
      {Format::kX1R5G5B5, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}},
      {Format::kA4R4G4B4, {0xFFFF0000u, 0x8800FF00u, 0x000000FFu, 0xFFFFFFFFu}},
      {Format::kA8, {0xFF000000u, 0x88000000u, 0x00000000u, 0xFF000000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::shared_ptr<VideoTexture> texture;
    ASSERT_EQ(
        TextureLoader::CreateFromPicture(*device_, picture, 0, c.format, Pool::kManaged, &texture),
        kOk);
    EXPECT_FALSE(texture->pixels().HasPixels());
    LockedRect lock;
    ASSERT_EQ(texture->Lock(nullptr, &lock), kOk);
    const int bpp = BytesPerPixel(c.format);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint8_t* pixel = lock.bits + (i / 2) * lock.pitch + (i % 2) * bpp;
      EXPECT_EQ(PixelToArgb(c.format, pixel), c.expected[i]) << "pixel " << i;
    }
    // The column of the power-of-two texture the picture leaves is still zero.
    EXPECT_EQ(PixelToArgb(c.format, lock.bits + 3 * bpp), PixelToArgb(c.format, kZero));
    ArgbToPixel(c.format, c.expected[3], lock.bits);
    ASSERT_EQ(texture->Unlock(), kOk);
    EXPECT_FALSE(texture->pixels().HasPixels());
    ASSERT_EQ(texture->Lock(nullptr, &lock), kOk);
    EXPECT_EQ(PixelToArgb(c.format, lock.bits), c.expected[3]);
    EXPECT_EQ(PixelToArgb(c.format, lock.bits + bpp), c.expected[1]);
    ASSERT_EQ(texture->Unlock(), kOk);
    EXPECT_TRUE(texture->pixels().HasPixels());
  }
}

// A picture of several bands (a quarter of a megabyte of rows each) goes to GL band by band,
// converted where the format asks it, without a copy on the processor: the first lock reads every
// row back, and the texture keeps no copy before it.
TEST_F(GlDeviceTest, APictureOfSeveralBandsReachesGlWithoutACopy) {
  Picture picture;
  picture.width = 256;  // 1 KiB a row at 32 bits: 256 rows a band
  picture.height = 600;
  picture.hasAlpha = false;
  picture.pixels.resize(size_t{picture.width} * picture.height * 4);
  // Blue, green, red bytes: the row's low and high bytes and the column; alpha left 0, as a
  // picture without alpha may carry.
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      uint8_t* p = &picture.pixels[(size_t{y} * picture.width + x) * 4];
      p[0] = static_cast<uint8_t>(y);
      p[1] = static_cast<uint8_t>(y >> 8);
      p[2] = static_cast<uint8_t>(x);
      p[3] = 0;
    }
  }
  const auto expected = [](uint32_t x, uint32_t y) {
    return 0xFF000000u | (x << 16) | ((y >> 8) << 8) | (y & 0xFFu);
  };
  for (const Format format : {Format::kA8R8G8B8, Format::kX8R8G8B8}) {
    SCOPED_TRACE(static_cast<int>(format));
    std::shared_ptr<VideoTexture> texture;
    ASSERT_EQ(
        TextureLoader::CreateFromPicture(*device_, picture, 0, format, Pool::kManaged, &texture),
        kOk);
    EXPECT_FALSE(texture->pixels().HasPixels());
    LockedRect lock;
    ASSERT_EQ(texture->Lock(nullptr, &lock), kOk);
    for (const uint32_t y : {0u, 255u, 256u, 511u, 512u, 599u}) {
      for (const uint32_t x : {0u, 1u, 255u}) {
        const uint8_t* pixel = lock.bits + size_t{y} * lock.pitch + size_t{x} * 4;
        EXPECT_EQ(PixelToArgb(Format::kA8R8G8B8, pixel), expected(x, y)) << x << "," << y;
      }
    }
    // Below the picture the power-of-two texture is still zero.
    EXPECT_EQ(PixelToArgb(Format::kA8R8G8B8, lock.bits + size_t{600} * lock.pitch), 0u);
    ASSERT_EQ(texture->Unlock(), kOk);
  }
}

// Pixels drawn into a render target or the back buffer are read back by the first lock or copy;
// neither holds a processor copy before.
TEST_F(GlDeviceTest, PixelsDrawnIntoATargetAreReadBackWithoutACopyBefore) {
  const std::shared_ptr<VideoTexture>& backBuffer = device_->backBufferTexture();
  EXPECT_FALSE(backBuffer->pixels().HasPixels());
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  device_->Clear(0xFF102030);
  DrawQuad(4, 4, 8, 8, 0xFFC0B0A0);
  LockedRect lock;
  ASSERT_EQ(backBuffer->Lock(nullptr, &lock), kOk);
  EXPECT_EQ(PixelToArgb(Format::kX8R8G8B8, lock.bits + 2 * lock.pitch + 2 * 4), 0xFF102030u);
  EXPECT_EQ(PixelToArgb(Format::kX8R8G8B8, lock.bits + 5 * lock.pitch + 6 * 4), 0xFFC0B0A0u);
  ASSERT_EQ(backBuffer->Unlock(), kOk);

  std::shared_ptr<VideoTexture> target;
  std::shared_ptr<VideoSurface> readBack;
  MakeTargetWithReadBack(&target, &readBack);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(target->pixels().HasPixels());
  device_->SetRenderTarget(0, target->SurfaceLevel());
  device_->Clear(0x80405060);
  DrawQuad(0, 0, 2, 2, 0xFF00FF00);
  ASSERT_EQ(device_->GetRenderTargetData(target->SurfaceLevel().get(), readBack.get()), kOk);
  EXPECT_EQ(readBack->texture()->pixels().ReadArgb(1, 1), 0xFF00FF00u);
  EXPECT_EQ(readBack->texture()->pixels().ReadArgb(3, 3), 0x80405060u);
}

TEST_F(GlDeviceTest, MirroredScreenQuadsDrawButTransformedTrianglesAreCulled) {
  device_->Clear(0xFF000000);
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  DrawQuad(8, 0, 0, 8, 0xFFFF0000);  // mirrored: opposite winding
  // Centre, bottom, right: counter-clockwise as seen on the screen, which the default culling
  // removes.
  LVertex ccwOnScreen[3] = {{0.0f, 0.0f, 0.5f, 0xFF00FF00, 0, 0, 0},
                            {0.0f, -1.0f, 0.5f, 0xFF00FF00, 0, 0, 0},
                            {1.0f, 0.0f, 0.5f, 0xFF00FF00, 0, 0, 0}};
  device_->SetRenderState(rs::kLighting, 0);
  device_->SetFvf(fvf::kLVertex);
  ASSERT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleList, 1, ccwOnScreen, sizeof(LVertex)),
            kOk);
  Image image = PresentFrame();
  EXPECT_EQ(image.Argb(3, 3), 0xFFFF0000u);
  EXPECT_EQ(image.Argb(9, 9), 0xFF000000u);
  device_->SetRenderState(rs::kCullMode, cull::kNone);
  ASSERT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleList, 1, ccwOnScreen, sizeof(LVertex)),
            kOk);
  image = PresentFrame();
  EXPECT_EQ(image.Argb(9, 9), 0xFF00FF00u);
}

TEST_F(GlDeviceTest, LightingWithoutLightsTakesAlphaFromTheMaterial) {
  device_->Clear(0xFF000000);
  UseAlphaBlending();
  device_->SetRenderState(rs::kCullMode, cull::kNone);
  device_->SetRenderState(rs::kAmbient, 0xFFFFFFFF);
  device_->SetRenderState(rs::kDiffuseMaterialSource, mcs::kMaterial);
  Material material;
  material.ambient = {1, 0.5f, 0, 1};
  material.diffuse = {1, 1, 1, 0.5f};
  device_->SetMaterial(material);
  SetStage(0, top::kSelectArg2, ta::kTexture, ta::kDiffuse, top::kSelectArg2, ta::kTexture,
           ta::kDiffuse);
  LVertex quad[4] = {{-1, 1, 0.5f, 0xFF0000FF, 0, 0, 0},
                     {1, 1, 0.5f, 0xFF0000FF, 0, 0, 0},
                     {-1, -1, 0.5f, 0xFF0000FF, 0, 0, 0},
                     {1, -1, 0.5f, 0xFF0000FF, 0, 0, 0}};
  device_->SetFvf(fvf::kLVertex);
  ASSERT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleStrip, 2, quad, sizeof(LVertex)), kOk);
  Image image = PresentFrame();
  ExpectColorNear(image.Argb(8, 8), 0xFF804000);
}

TEST_F(GlDeviceTest, DrawsOutOfRangeAreRefused) {
  TLVertex v[3] = {};
  device_->SetFvf(fvf::kTLVertex);
  EXPECT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleList, 0, v, 32), kErrInvalidCall);
  EXPECT_EQ(device_->DrawPrimitiveUp(PrimitiveType::kTriangleList, 1, v, 28), kErrInvalidCall);
  const uint16_t indices[3] = {0, 1, 3};
  EXPECT_EQ(device_->DrawIndexedPrimitiveUp(PrimitiveType::kTriangleList, 0, 3, 1, indices, v, 32),
            kErrInvalidCall);
  std::shared_ptr<VideoTexture> texture;
  EXPECT_EQ(device_->CreateTexture(1u << 20, 4, 0, Format::kA8R8G8B8, Pool::kManaged, &texture),
            kErrInvalidCall);
}

// The address modes the capability record names are the ones the samplers carry out: two
// texels, red and blue, across a row of eight pixels whose coordinates run from 0 to 4, so
// that each pixel samples a quarter texel in from a texel's edge.
TEST_F(GlDeviceTest, TheAddressModesTheRecordNamesAreCarriedOut) {
  constexpr uint32_t R = 0xFFFF0000, B = 0xFF0000FF, G = 0xFF00FF00;
  const struct {
    const char* name;
    uint32_t mode;  // the sampler's address mode value
    uint32_t flag;
    std::array<uint32_t, 8> row;
  } cases[] = {
      {"wrap", 1, addresscaps::kWrap, {R, B, R, B, R, B, R, B}},
      {"mirror", 2, addresscaps::kMirror, {R, B, B, R, R, B, B, R}},
      {"clamp", 3, addresscaps::kClamp, {R, B, B, B, B, B, B, B}},
      {"border", 4, addresscaps::kBorder, {R, B, G, G, G, G, G, G}},
  };
  const DeviceCaps caps = device_->Caps();
  auto texture = MakeTexture(Format::kA8R8G8B8, 2, 1, {R, B});
  device_->SetTexture(0, texture);
  SetStage(0, top::kSelectArg1, ta::kTexture, ta::kDiffuse, top::kSelectArg1, ta::kTexture,
           ta::kDiffuse);
  device_->SetSamplerState(0, ss::kBorderColor, G);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(caps.textureAddressCaps & c.flag, 0u);
    device_->SetSamplerState(0, ss::kAddressU, c.mode);
    device_->Clear(0xFF000000);
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    DrawQuad(0, 0, 8, 1, white, /*u1=*/4, /*v1=*/1);
    const Image image = PresentFrame();
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(image.Argb(x, 0), c.row[x]) << "pixel " << x;
  }
  // Mirroring once is not one of them.
  EXPECT_EQ(caps.textureAddressCaps & addresscaps::kMirrorOnce, 0u);
}

TEST_F(GlDeviceTest, CapabilitiesAndTextureMemoryAreReported) {
  const DeviceCaps caps = device_->Caps();
  EXPECT_GE(caps.maxTextureWidth, 1024u);
  EXPECT_NE(caps.devCaps & devcaps::kHwTransformAndLight, 0u);
  EXPECT_EQ(caps.textureCaps & texcaps::kSquareOnly, 0u);
  const uint64_t before = device_->AvailableTextureMemory();
  std::shared_ptr<VideoTexture> texture;
  ASSERT_EQ(device_->CreateTexture(256, 256, 0, Format::kA8R8G8B8, Pool::kManaged, &texture), kOk);
  EXPECT_EQ(before - device_->AvailableTextureMemory(), 256u * 256 * 4);
  texture.reset();
  EXPECT_EQ(device_->AvailableTextureMemory(), before);
}

}  // namespace
}  // namespace video
