// The warm-up a new OpenGL device gets on the worker that makes it: it leaves the device as new
// (states, nothing presented), with the first text's atlas textures made, and the first line
// then draws exactly as on a device that was never warmed.
#include <gtest/gtest.h>

#include "platform/video/GlDevice.h"
#include "platform/video/GlDeviceStarter.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/RecordingDevice.h"
#include "platform/video/TexelAlignment.h"
#include "pmx47/graphics/DrawingWarmUp.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "tools/TextScene.h"

namespace {

using kvr::tools::TextForm;
using kvr::tools::TextScene;

constexpr int32_t kWidth = 96, kHeight = 32;

struct WarmUpCase {
  const char* name;
  TextForm text;
  DrawingWarmUp::FontForm form;
  size_t atlases;  // atlas textures made ahead: the one the form's message text draws with
};

class DrawingWarmUpTest : public ::testing::TestWithParam<WarmUpCase> {};

void ExpectSameStates(const video::VideoDevice& a, const video::VideoDevice& b) {
  for (uint32_t state = 0; state < video::rs::kCount; ++state) {
    EXPECT_EQ(a.renderState(state), b.renderState(state)) << "render state " << state;
  }
  for (uint32_t stage = 0; stage < static_cast<uint32_t>(video::kMaxStages); ++stage) {
    for (uint32_t type = 0; type < video::tss::kCount; ++type) {
      EXPECT_EQ(a.stageState(stage, type), b.stageState(stage, type)) << stage << "/" << type;
    }
    for (uint32_t type = 0; type < video::ss::kCount; ++type) {
      EXPECT_EQ(a.samplerState(stage, type), b.samplerState(stage, type)) << stage << "/" << type;
    }
  }
}

std::vector<uint8_t> FirstLine(TextForm form, DGraphics::DeviceFactory factory,
                               size_t* preparedLeft) {
  video::PngFrameSink sink;
  TextScene scene(form, kWidth, kHeight, &sink, std::move(factory));
  EXPECT_EQ(scene.error(), "");
  scene.SetLine({{"あいA", ""}}, 4, 4, /*outline=*/true, /*shadow=*/true);
  EXPECT_TRUE(scene.Frame());
  *preparedLeft = scene.graphics().GetDevice()->PreparedTextureCount();
  return sink.lastFrame();
}

// A device as the engine gets it: warmed on the worker that makes it, taken on this thread.
std::unique_ptr<video::VideoDevice> WarmedDevice(DrawingWarmUp::FontForm form,
                                                 bool drawFirstFrames) {
  video::GlDeviceStarter starter(kWidth, kHeight, [&](std::unique_ptr<video::VideoDevice> device) {
    return DrawingWarmUp::Run(std::move(device), form, drawFirstFrames);
  });
  return starter.Take(kWidth, kHeight);
}

// With and without the first frames' states drawn.
TEST_P(DrawingWarmUpTest, LeavesTheDeviceAsNewWithTheFirstAtlasesMade) {
  const WarmUpCase& c = GetParam();
  size_t left = 0;
  const std::vector<uint8_t> expected = FirstLine(c.text, {}, &left);
  ASSERT_FALSE(expected.empty());

  for (const bool drawFirstFrames : {false, true}) {
    SCOPED_TRACE(drawFirstFrames ? "the first frames drawn" : "nothing drawn");
    std::unique_ptr<video::VideoDevice> warmed = WarmedDevice(c.form, drawFirstFrames);
    ASSERT_NE(warmed, nullptr);
    EXPECT_EQ(warmed->presentCount(), 0u);
    EXPECT_EQ(warmed->PreparedTextureCount(), c.atlases);
    ExpectSameStates(*warmed, video::RecordingDevice(kWidth, kHeight));

    const std::vector<uint8_t> drawn = FirstLine(
        c.text, [&](const DeviceRequest&, std::string*) { return std::move(warmed); }, &left);
    EXPECT_EQ(drawn, expected) << "the first line on the warmed device";
    // The line's text takes the atlas made for it, and none made ahead is left unused.
    EXPECT_EQ(left, 0u) << "an atlas made ahead that the first line does not draw with";
  }
}

// The first frames of a game, a loaded picture drawn and then its first line, build no program on
// a device that drew the first frames' states before it was taken; without them they build theirs.
TEST_P(DrawingWarmUpTest, TheFirstFramesBuildNoProgramOnceTheirStatesWereDrawn) {
  const WarmUpCase& c = GetParam();
  for (const bool drawFirstFrames : {true, false}) {
    SCOPED_TRACE(drawFirstFrames ? "the first frames drawn" : "nothing drawn");
    std::unique_ptr<video::VideoDevice> warmed = WarmedDevice(c.form, drawFirstFrames);
    ASSERT_NE(warmed, nullptr);
    auto* gl = dynamic_cast<video::GlDevice*>(warmed.get());
    ASSERT_NE(gl, nullptr);
    const std::pair<int, int> before = gl->ShaderProgramsBuilt();
    EXPECT_EQ(before.second > 0, drawFirstFrames) << "fragment programs built ahead";

    video::PngFrameSink sink;
    TextScene scene(c.text, kWidth, kHeight, &sink,
                    [&](const DeviceRequest&, std::string*) { return std::move(warmed); });
    ASSERT_EQ(scene.error(), "");
    // A picture as the sprite command loads one: 32-bit with alpha, a quad fitted to it.
    Texture picture;
    Sprite quad;
    ASSERT_TRUE(scene.graphics().CreateTexture(&picture, 16, 16, video::Pool::kManaged, 0,
                                               video::Format::kA8R8G8B8));
    ASSERT_TRUE(scene.graphics().AttachSprite(&quad));
    ASSERT_TRUE(quad.SetTexture(0, &picture) && quad.ResetTexCoords() && quad.FitToImage());
    ASSERT_TRUE(quad.Draw(0, 0));
    scene.SetLine({{"あいA", ""}}, 4, 4, /*outline=*/false, /*shadow=*/false);
    ASSERT_TRUE(scene.Frame());
    const std::pair<int, int> after = gl->ShaderProgramsBuilt();
    if (drawFirstFrames) {
      EXPECT_EQ(after, before) << "programs built by the first picture and line";
    } else {
      EXPECT_GT(after.second, before.second);  // the picture's and the glyphs' own builds
    }
  }
}

// The driver generates code of its own for a texture shown one texel to a pixel, as a line of text
// shows its glyphs: the warm-up's glyphs must be drawn so too, or the first line still waits for
// its code to be generated.
TEST_P(DrawingWarmUpTest, TheWarmUpDrawsItsGlyphsOneTexelAPixelAsTheFirstLineDoes) {
  const WarmUpCase& c = GetParam();
  auto recorder = std::make_unique<video::RecordingDevice>(kWidth, kHeight);
  video::RecordingDevice* device = recorder.get();
  // For each glyph draw in turn: whether it shows its atlas one texel to a pixel.
  std::vector<bool> glyphDraws;
  device->SetDrawObserver([&](const video::RecordingDevice::Draw& d) {
    if (d.stride != video::FvfStride(video::fvf::kGlyphVertex) || !device->texture(0)) return;
    const video::SurfaceDesc& atlas = device->texture(0)->LevelDesc();
    glyphDraws.push_back(video::ShowsTexelsOnPixels(
        {d.type, d.vertexCount, d.vertices, d.stride, d.indexCount, d.indices}, atlas.width,
        atlas.height));
  });
  std::unique_ptr<video::VideoDevice> warmed =
      DrawingWarmUp::Run(std::move(recorder), c.form, /*drawFirstFrames=*/true);
  ASSERT_NE(warmed, nullptr);
  ASSERT_EQ(glyphDraws.size(), 1u) << "the warm-up's glyph draw";
  EXPECT_TRUE(glyphDraws[0]) << "the warm-up's glyphs";

  size_t left = 0;
  (void)FirstLine(
      c.text, [&](const DeviceRequest&, std::string*) { return std::move(warmed); }, &left);
  ASSERT_GT(glyphDraws.size(), 1u) << "the first line's glyph draws";
  for (size_t i = 1; i < glyphDraws.size(); ++i) {
    EXPECT_TRUE(glyphDraws[i]) << "the first line's glyph draw " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DrawingWarmUpTest,
                         ::testing::Values(WarmUpCase{"SpriteFont", TextForm::kSpriteFont,
                                                      DrawingWarmUp::FontForm::kSpriteFont, 1},
                                           WarmUpCase{"SpriteFont2", TextForm::kSpriteFont2,
                                                      DrawingWarmUp::FontForm::kSpriteFont2, 1}),
                         [](const ::testing::TestParamInfo<WarmUpCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
