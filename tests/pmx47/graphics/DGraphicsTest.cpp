#include <gtest/gtest.h>

#include "platform/video/PngFrameSink.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GraphicsWindow.h"
#include "pmx47/graphics/Surface.h"
#include "pmx47/graphics/Texture.h"
#include "tests/pmx47/graphics/RecordingGraphics.h"

namespace {

using video::DeviceCall;

TEST(DGraphicsTest, CreateNeedsADeviceTypeFlag) {
  DGraphics graphics;
  int made = 0;
  graphics.SetDeviceFactory([&](const DeviceRequest& r, std::string*) {
    ++made;
    return std::make_unique<video::RecordingDevice>(r.width, r.height);
  });
  EXPECT_FALSE(graphics.Create(nullptr, 64, 48, 32, kDGraphicsCopySwap, -1));
  EXPECT_EQ(graphics.error.GetCode(), ErrorCode::kInvalidFlag);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(graphics.GetDevice(), nullptr);
  EXPECT_FALSE(graphics.BeginScene());
  EXPECT_EQ(graphics.error.GetCode(), ErrorCode::kPointerNull);
}

TEST(DGraphicsTest, HardwareCreationFallsBackToSoftwareProcessing) {
  DGraphics graphics;
  std::vector<bool> requests;
  graphics.SetDeviceFactory(
      [&](const DeviceRequest& r, std::string*) -> std::unique_ptr<video::VideoDevice> {
        requests.push_back(r.softwareVertexProcessing);
        if (!r.softwareVertexProcessing) return nullptr;
        return std::make_unique<video::RecordingDevice>(r.width, r.height);
      });
  ASSERT_TRUE(graphics.Create(nullptr, 64, 48, 32, 0xF08, -1));
  EXPECT_EQ(requests, (std::vector<bool>{false, true}));
  EXPECT_EQ(graphics.flags & kDGraphicsSoftwareVertexProcessing, 0u);

  DGraphics noTransform;
  noTransform.SetDeviceFactory([](const DeviceRequest& r, std::string*) {
    auto device = std::make_unique<video::RecordingDevice>(r.width, r.height);
    video::DeviceCaps caps = device->Caps();
    caps.devCaps = 0;
    device->SetCaps(caps);
    return device;
  });
  ASSERT_TRUE(noTransform.Create(nullptr, 64, 48, 32, 0xF08, -1));
  EXPECT_NE(noTransform.flags & kDGraphicsSoftwareVertexProcessing, 0u);
  EXPECT_EQ(noTransform.BackBufferWidth(), 64);
}

TEST(DGraphicsTest, PresentsTheWholeBackBufferOrARectangle) {
  RecordingGraphics r(64, 48);
  video::PngFrameSink sink;
  r.graphics.SetFrameSink(&sink);
  ASSERT_TRUE(r.graphics.Present(false, Rect()));
  EXPECT_EQ(sink.width(), 64u);
  ASSERT_TRUE(r.graphics.Present(false, Rect(8, 4, 24, 12)));
  EXPECT_EQ(sink.width(), 16u);
  EXPECT_EQ(sink.height(), 8u);
}

TEST(DGraphicsTest, PresentClearsAfterwardsWithTheBorderColour) {
  RecordingGraphics r(8, 8);
  r.graphics.screenTarget().borderColor = 0xFF102030;
  ASSERT_TRUE(r.graphics.Clear(0xFFFFFFFF, DGraphics::kClearTarget));
  ASSERT_TRUE(r.graphics.Present(true, Rect()));
  EXPECT_EQ(r.device->backBufferTexture()->pixels().ReadArgb(3, 3), 0xFF102030u);
}

TEST(DGraphicsTest, SetViewportTruncatesTowardZero) {
  RecordingGraphics r(640, 480);
  ASSERT_TRUE(r.graphics.SetViewport(10.9f, 0, 629.5f, 479.9f, 0, 1));
  EXPECT_EQ(r.device->viewport(), (video::Viewport{10, 0, 629, 479, 0, 1}));
  EXPECT_FALSE(r.graphics.SetViewport(0, 0, 641, 480, 0, 1));
  EXPECT_EQ(r.graphics.error.GetCode(), DGraphics::kSetViewportFailed);
}

TEST(DGraphicsTest, NextPowerOfTwo) {
  const std::pair<int32_t, int32_t> cases[] = {
      {-5, 1},           {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1 << 30, 1 << 30},
      {(1 << 30) + 1, 0}};
  for (auto [n, expected] : cases) EXPECT_EQ(DGraphics::NextPowerOfTwo(n), expected) << n;
}

TEST(DGraphicsTest, ScriptTextureSizesAreBoundedAndSquareWhenTheDeviceWantsIt) {
  RecordingGraphics r;
  Texture texture;
  EXPECT_FALSE(r.graphics.CreateTexture(&texture, 0x7FFFFFFF, 4, video::Pool::kManaged, 0,
                                        video::Format::kA8R8G8B8));
  EXPECT_EQ(r.graphics.error.GetCode(), ErrorCode::kCreateFailed);
  EXPECT_FALSE(r.graphics.CreateTexture(&texture, 8192, 4, video::Pool::kManaged, 0,
                                        video::Format::kA8R8G8B8));
  r.graphics.caps.textureCaps |= video::texcaps::kSquareOnly;
  ASSERT_TRUE(r.graphics.CreateTexture(&texture, 640, 480, video::Pool::kManaged, 0,
                                       video::Format::kA8R8G8B8));
  EXPECT_EQ(texture.levelDesc.width, 1024u);
  EXPECT_EQ(texture.levelDesc.height, 1024u);
  EXPECT_EQ(texture.GetImageRect(), Rect(0, 0, 640, 480));
}

// Fills a texture's level with a colour through a lock (managed) or a copy (default pool).
void Fill(Texture& texture, uint32_t argb) {
  texture.texture->pixels().Fill(argb);
  texture.texture->Upload(video::PixelRect{0, 0, static_cast<int32_t>(texture.levelDesc.width),
                                           static_cast<int32_t>(texture.levelDesc.height)});
}

TEST(ResourceRegistryTest, DefaultPoolResourcesAreListedOnceAndLeaveWhenReleased) {
  RecordingGraphics r;
  ResourceRegistry& registry = r.graphics.resources();
  Texture target, managed;
  ASSERT_TRUE(r.graphics.CreateTexture(&target, 16, 16, video::Pool::kDefault,
                                       video::usage::kRenderTarget, video::Format::kX8R8G8B8));
  ASSERT_TRUE(r.graphics.CreateTexture(&target, 16, 16, video::Pool::kDefault,
                                       video::usage::kRenderTarget, video::Format::kX8R8G8B8));
  ASSERT_TRUE(r.graphics.CreateTexture(&managed, 16, 16, video::Pool::kManaged, 0,
                                       video::Format::kA8R8G8B8));
  EXPECT_EQ(registry.TextureCount(), 1u);
  {
    Surface surface;
    ASSERT_TRUE(r.graphics.CreateOffscreenSurface(&surface, 8, 8, video::Pool::kDefault,
                                                  video::Format::kA8R8G8B8));
    EXPECT_EQ(registry.SurfaceCount(), 1u);
  }
  EXPECT_EQ(registry.SurfaceCount(), 0u);  // destroyed: gone from the list
  target.Release();
  EXPECT_EQ(registry.TextureCount(), 0u);
}

TEST(ResourceRegistryTest, ResetSavesOnceAndRestoresEveryResourceInItsOwnFormat) {
  RecordingGraphics r;
  Texture target, glyphs, managed;
  ASSERT_TRUE(r.graphics.CreateTexture(&target, 16, 16, video::Pool::kDefault,
                                       video::usage::kRenderTarget, video::Format::kX8R8G8B8));
  ASSERT_TRUE(
      r.graphics.CreateTexture(&glyphs, 8, 8, video::Pool::kDefault, 0, video::Format::kA4R4G4B4));
  ASSERT_TRUE(
      r.graphics.CreateTexture(&managed, 8, 8, video::Pool::kManaged, 0, video::Format::kA8R8G8B8));
  Fill(target, 0xFF123456);
  Fill(glyphs, 0x88FF4422);
  const auto managedBefore = managed.texture;

  r.device->SetLost(true, /*resettable=*/false);
  EXPECT_FALSE(r.graphics.Present(false, Rect()));
  EXPECT_EQ(r.graphics.error.GetCode(), DGraphics::kDeviceLost);
  EXPECT_FALSE(target.IsEmpty());  // a failed present changes no resource
  EXPECT_FALSE(r.graphics.Reset());
  EXPECT_EQ(r.graphics.error.GetCode(), DGraphics::kResetFailed);
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_TRUE(r.graphics.resources().IsReleased());
  EXPECT_FALSE(r.graphics.Reset());  // released only once: nothing more to save

  r.device->SetLost(true, /*resettable=*/true);
  r.device->ClearLog();
  ASSERT_TRUE(r.graphics.Reset());
  EXPECT_FALSE(r.graphics.resources().IsReleased());
  EXPECT_EQ(r.device->Count(DeviceCall::kCreateTexture), 2);
  EXPECT_EQ(target.levelDesc.format, video::Format::kX8R8G8B8);
  EXPECT_EQ(target.texture->pixels().ReadArgb(5, 5), 0xFF123456u);
  EXPECT_EQ(glyphs.levelDesc.format, video::Format::kA4R4G4B4);
  EXPECT_EQ(glyphs.texture->pixels().ReadArgb(1, 1), 0x88FF4422u);
  EXPECT_EQ(managed.texture, managedBefore);  // managed textures are not touched
  EXPECT_EQ(r.device->renderState(video::rs::kAlphaBlendEnable), 1u);
  EXPECT_TRUE(r.graphics.Present(false, Rect()));
}

TEST(ResourceRegistryTest, ATextureReleasedWhileLostIsNeverRestored) {
  RecordingGraphics r;
  auto texture = std::make_unique<Texture>();
  ASSERT_TRUE(r.graphics.CreateTexture(texture.get(), 8, 8, video::Pool::kDefault,
                                       video::usage::kRenderTarget, video::Format::kX8R8G8B8));
  r.device->SetLost(true, /*resettable=*/false);
  EXPECT_FALSE(r.graphics.Reset());
  texture.reset();  // destroyed between the failed and the good reset
  EXPECT_EQ(r.graphics.resources().TextureCount(), 0u);
  r.device->SetLost(true, /*resettable=*/true);
  r.device->ClearLog();
  EXPECT_TRUE(r.graphics.Reset());
  EXPECT_EQ(r.device->Count(DeviceCall::kCreateTexture), 0);
}

TEST(ResourceRegistryTest, HeldBackBufferAndSurfacesSurviveAReset) {
  RecordingGraphics r(16, 16);
  Surface backBuffer;
  ASSERT_TRUE(r.graphics.GetBackBuffer(&backBuffer));
  Surface offscreen;
  ASSERT_TRUE(r.graphics.CreateOffscreenSurface(&offscreen, 4, 4, video::Pool::kDefault,
                                                video::Format::kA8R8G8B8));
  offscreen.surface->texture()->pixels().Fill(0xFF00FF00);
  r.device->SetLost(true);
  ASSERT_TRUE(r.graphics.Reset());
  ASSERT_TRUE(backBuffer.Lock(Rect()));
  EXPECT_TRUE(backBuffer.Unlock());
  ASSERT_FALSE(offscreen.IsEmpty());
  EXPECT_EQ(offscreen.surface->texture()->pixels().ReadArgb(2, 2), 0xFF00FF00u);
}

TEST(ResourceRegistryTest, RestoreWithoutADeviceLeavesTheCaches) {
  RecordingGraphics r;
  ResourceRegistry& registry = r.graphics.resources();
  registry.ReleaseAll();
  registry.RestoreAll(nullptr);
  EXPECT_TRUE(r.graphics.renderStates.Find(video::rs::kAlphaBlendEnable)->valid);
  registry.ReleaseAll();
  registry.RestoreAll(&r.graphics);
  EXPECT_FALSE(r.graphics.renderStates.Find(video::rs::kAlphaBlendEnable)->valid);
}

// A window that records what the device asked of it.
class FakeWindow : public GraphicsWindow {
 public:
  uint32_t GetStyle() const override { return style; }
  uint32_t GetExStyle() const override { return exStyle; }
  void SetStyle(uint32_t s, uint32_t e) override {
    style = s;
    exStyle = e;
  }
  Rect GetWindowRect() const override { return Rect(x, y, x + width + 8, y + height + 30); }
  int32_t GetClientWidth() const override { return width; }
  int32_t GetClientHeight() const override { return height; }
  void SetClientSize(int32_t w, int32_t h) override {
    width = w;
    height = h;
  }
  void MoveTo(int32_t nx, int32_t ny) override {
    x = nx;
    y = ny;
  }
  void RaiseToTop() override {}
  uint32_t GetMenu() const override { return menu; }
  void SetMenu(uint32_t m) override { menu = m; }
  void SetFullScreen(bool f) override { fullScreen = f; }
  Rect GetMonitorRect() const override { return monitor; }
  void SetMouseMapping(int32_t ox, int32_t oy, float sx, float sy) override {
    mapping = {static_cast<float>(ox), static_cast<float>(oy), sx, sy};
  }
  void FillClientRect(const Rect& rect, uint32_t) override { filled.push_back(rect); }

  uint32_t style = 0x00CF0000, exStyle = 0x100;
  int32_t x = 100, y = 50, width = 640, height = 480;
  uint32_t menu = 7;  // the window's menu bar
  bool fullScreen = false;
  Rect monitor{0, 0, 1920, 1080};
  std::array<float, 4> mapping{};
  std::vector<Rect> filled;
};

TEST(DGraphicsTest, DesktopFullScreenLetterboxesAndMapsTheMouse) {
  FakeWindow window;
  DGraphics graphics;
  video::PngFrameSink sink;
  graphics.SetDeviceFactory([](const DeviceRequest& r, std::string*) {
    auto device = std::make_unique<video::RecordingDevice>(r.width, r.height);
    device->SetKeepsResourcesOnReset(true);
    return device;
  });
  graphics.SetFrameSink(&sink);
  ASSERT_TRUE(graphics.Create(&window, 640, 480, 32, 0xF08, -1));
  graphics.screenTarget().mode = ScreenFit::kFitToWindow;
  graphics.screenTarget().narrow = true;
  window.menu = 9;  // the bar the window has now, whichever it is
  ASSERT_TRUE(graphics.ToggleFullScreen());
  EXPECT_FALSE(graphics.IsWindowed());
  EXPECT_TRUE(window.fullScreen);
  EXPECT_EQ(window.menu, 0u);
  EXPECT_EQ(graphics.screenTarget().type, ScreenFit::k16x9);
  // (128, 0, 896, 768) of a 1024x768 layout shown on 1920x1080: 4:3 in the middle.
  EXPECT_EQ(window.mapping[0], 240.0f);
  EXPECT_EQ(window.mapping[1], 0.0f);
  EXPECT_FLOAT_EQ(window.mapping[2], 1440.0f / 640.0f);
  EXPECT_FLOAT_EQ(window.mapping[3], 1080.0f / 480.0f);
  graphics.screenTarget().FillBorders();
  EXPECT_EQ(window.filled.size(), 4u);
  ASSERT_TRUE(graphics.Present(false, Rect()));
  EXPECT_EQ(sink.width(), 640u);

  ASSERT_TRUE(graphics.ToggleFullScreen());
  EXPECT_TRUE(graphics.IsWindowed());
  EXPECT_FALSE(window.fullScreen);
  EXPECT_EQ(window.menu, 9u);
  EXPECT_EQ(window.mapping, (std::array<float, 4>{0, 0, 1, 1}));
  window.width = 500;
  EXPECT_FALSE(graphics.CheckWindowSize());
  EXPECT_EQ(window.width, 640);
  EXPECT_TRUE(graphics.CheckWindowSize());
}

TEST(DGraphicsTest, AFailedSwitchKeepsTheDisplayStateItHad) {
  FakeWindow window;
  RecordingGraphics r;
  DGraphics& graphics = r.graphics;
  graphics.Release();
  ASSERT_TRUE(graphics.Create(&window, 64, 48, 32, 0xF08, -1));
  r.device->FailCall(DeviceCall::kReset, video::kErrInvalidCall, 1);
  EXPECT_FALSE(graphics.ToggleFullScreen());
  EXPECT_TRUE(graphics.IsWindowed());
  EXPECT_TRUE(graphics.ToggleFullScreen());
  EXPECT_FALSE(graphics.IsWindowed());
}

// Monitor shapes and the fitting of a 640x480 picture (narrow on).
struct FitCase {
  int32_t monitorWidth, monitorHeight;
  int32_t type;
  Rect source, destination;
  float scaleX, scaleY;
};

TEST(ScreenFitTest, FitsThePictureToEachMonitorShape) {
  const FitCase cases[] = {
      {1024, 768, 2, {0, 0, 640, 480}, {0, 0, 640, 480}, 1.0f, 1.0f},
      {1280, 1024, 3, {0, 0, 640, 480}, {0, 15, 640, 465}, 1.0f, 0.9375f},
      {1920, 1080, 4, {0, 0, 1024, 768}, {128, 0, 896, 768}, 1.2f, 1.6f},
      {1680, 1050, 5, {0, 0, 800, 600}, {67, 0, 733, 600}, 1.040625f, 1.25f},
      {1920, 1200, 5, {0, 0, 800, 600}, {67, 0, 733, 600}, 1.040625f, 1.25f},
      {1366, 768, 4, {0, 0, 1024, 768}, {128, 0, 896, 768}, 1.2f, 1.6f},
      {1280, 720, 4, {0, 0, 1024, 768}, {128, 0, 896, 768}, 1.2f, 1.6f},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.monitorWidth) + "x" + std::to_string(c.monitorHeight));
    ScreenFit fit;
    fit.mode = ScreenFit::kFitToWindow;
    fit.narrow = true;
    fit.backBufferWidth = 640;
    fit.backBufferHeight = 480;
    fit.windowWidth = c.monitorWidth;
    fit.windowHeight = c.monitorHeight;
    fit.Compute();
    EXPECT_EQ(fit.type, c.type);
    EXPECT_EQ(fit.source, c.source);
    EXPECT_EQ(fit.destination, c.destination);
    EXPECT_FLOAT_EQ(fit.scaleX, c.scaleX);
    EXPECT_FLOAT_EQ(fit.scaleY, c.scaleY);
  }
}

TEST(ScreenFitTest, BordersOfA4x3MonitorAreTwoEmptyBands) {
  ScreenFit fit;
  fit.mode = ScreenFit::kFitToWindow;
  fit.backBufferWidth = 640;
  fit.backBufferHeight = 480;
  fit.windowWidth = 800;
  fit.windowHeight = 600;
  fit.Compute();
  ASSERT_EQ(fit.borders.size(), 2u);
  EXPECT_FALSE(fit.borders[0].IsValid());
  EXPECT_FALSE(fit.borders[1].IsValid());
  EXPECT_EQ(fit.Dump().substr(0, 18), "clearNum 2\ntype 1\n");
}

TEST(ScreenFitTest, OtherMonitorShapesKeepThePictureProportions) {
  // 21:9, 3:2, 1024x600 and a portrait monitor match none of the four types.
  const std::pair<int32_t, int32_t> monitors[] = {
      {2560, 1080}, {1500, 1000}, {1024, 600}, {1080, 1920}};
  for (auto [w, h] : monitors) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ScreenFit fit;
    fit.mode = ScreenFit::kFitToWindow;
    fit.narrow = true;
    fit.backBufferWidth = 640;
    fit.backBufferHeight = 480;
    fit.windowWidth = w;
    fit.windowHeight = h;
    fit.Compute();
    EXPECT_EQ(fit.type, ScreenFit::kNone);
    EXPECT_GT(fit.scaleX, 0.0f);
    EXPECT_GT(fit.scaleY, 0.0f);
    const Rect shown = fit.DisplayRect(w, h);
    ASSERT_TRUE(shown.IsValid());
    EXPECT_NEAR(static_cast<double>(shown.Width()) / shown.Height(), 4.0 / 3.0, 0.02);
    EXPECT_TRUE(shown.IsInside(Rect(0, 0, w, h)));
  }
}

}  // namespace
