#include <gtest/gtest.h>

#include "platform/video/FramePacer.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/RecordingDevice.h"

namespace video {
namespace {

TEST(RecordingDeviceTest, StartsWithTheDeviceDefaultsAndResetRestoresThem) {
  RecordingDevice device(8, 8);
  EXPECT_EQ(device.renderState(rs::kCullMode), cull::kCcw);
  EXPECT_EQ(device.renderState(rs::kLighting), 1u);
  EXPECT_EQ(device.renderState(rs::kAlphaBlendEnable), 0u);
  EXPECT_EQ(device.stageState(0, tss::kColorOp), top::kModulate);
  EXPECT_EQ(device.stageState(1, tss::kColorOp), top::kDisable);
  EXPECT_EQ(device.stageState(3, tss::kTexCoordIndex), 3u);
  EXPECT_EQ(device.samplerState(0, ss::kAddressU), 1u);
  device.SetRenderState(rs::kAlphaBlendEnable, 1);
  device.SetTextureStageState(0, tss::kColorOp, top::kSelectArg1);
  std::shared_ptr<VideoTexture> texture;
  ASSERT_EQ(device.CreateTexture(64, 64, usage::kRenderTarget, Format::kA8R8G8B8, Pool::kDefault,
                                 &texture),
            kOk);
  ASSERT_EQ(device.SetRenderTarget(0, texture->SurfaceLevel()), kOk);
  ASSERT_EQ(device.Reset(), kOk);
  EXPECT_EQ(device.renderState(rs::kAlphaBlendEnable), 0u);
  EXPECT_EQ(device.stageState(0, tss::kColorOp), top::kModulate);
  EXPECT_EQ(device.renderTarget()->texture(), device.backBufferTexture());
  EXPECT_EQ(device.viewport().width, 8u);
}

TEST(RecordingDeviceTest, CountsCallsAndInjectsFailures) {
  RecordingDevice device(8, 8);
  device.ClearLog();
  device.FailCall(DeviceCall::kSetRenderState, kErrInvalidCall, /*times=*/1);
  EXPECT_EQ(device.SetRenderState(rs::kSrcBlend, blend::kOne), kErrInvalidCall);
  EXPECT_EQ(device.renderState(rs::kSrcBlend), blend::kOne);  // the default, unchanged
  EXPECT_EQ(device.SetRenderState(rs::kSrcBlend, blend::kSrcAlpha), kOk);
  EXPECT_EQ(device.Count(DeviceCall::kSetRenderState), 2);
  ASSERT_EQ(device.log().size(), 2u);
  EXPECT_EQ(device.log()[1], (RecordingDevice::Record{DeviceCall::kSetRenderState, rs::kSrcBlend,
                                                      blend::kSrcAlpha, 0}));
  device.FailSamplerState(ss::kMipFilter, kErrUnsupportedTextureFilter);
  EXPECT_EQ(device.SetSamplerState(0, ss::kMinFilter, 2), kOk);
  EXPECT_EQ(device.SetSamplerState(0, ss::kMipFilter, 2), kErrUnsupportedTextureFilter);
}

TEST(RecordingDeviceTest, LostDevicePresentsAgainOnlyAfterAReset) {
  RecordingDevice device(8, 8);
  device.SetLost(true, /*resettable=*/false);
  EXPECT_EQ(device.Present(nullptr, nullptr), kErrDeviceLost);
  EXPECT_EQ(device.Reset(), kErrDeviceLost);
  EXPECT_EQ(device.Present(nullptr, nullptr), kErrDeviceLost);
  device.SetLost(true, /*resettable=*/true);
  EXPECT_EQ(device.Reset(), kOk);
  EXPECT_EQ(device.Present(nullptr, nullptr), kOk);
}

TEST(RecordingDeviceTest, ScenesDoNotNest) {
  RecordingDevice device(8, 8);
  EXPECT_EQ(device.EndScene(), kErrInvalidCall);
  EXPECT_EQ(device.BeginScene(), kOk);
  EXPECT_EQ(device.BeginScene(), kErrInvalidCall);
  EXPECT_EQ(device.EndScene(), kOk);
}

TEST(RecordingDeviceTest, LocksCopiesAndRenderTargetData) {
  RecordingDevice device(8, 8);
  std::shared_ptr<VideoTexture> managed, target;
  ASSERT_EQ(device.CreateTexture(4, 4, 0, Format::kA8R8G8B8, Pool::kManaged, &managed), kOk);
  ASSERT_EQ(
      device.CreateTexture(4, 4, usage::kRenderTarget, Format::kA8R8G8B8, Pool::kDefault, &target),
      kOk);
  LockedRect lock;
  EXPECT_EQ(target->Lock(nullptr, &lock), kErrInvalidCall);  // default pool: not lockable
  const PixelRect outside{2, 2, 5, 3};
  EXPECT_EQ(managed->Lock(&outside, &lock), kErrInvalidCall);
  const PixelRect inside{1, 2, 3, 3};
  ASSERT_EQ(managed->Lock(&inside, &lock), kOk);
  EXPECT_EQ(managed->Lock(&inside, &lock), kErrInvalidCall);
  ArgbToPixel(Format::kA8R8G8B8, 0x11223344, lock.bits);
  ASSERT_EQ(managed->Unlock(), kOk);
  EXPECT_EQ(managed->Unlock(), kErrInvalidCall);
  EXPECT_EQ(managed->pixels().ReadArgb(1, 2), 0x11223344u);

  std::shared_ptr<VideoSurface> systemCopy;
  ASSERT_EQ(
      device.CreateOffscreenPlainSurface(4, 4, Format::kA8R8G8B8, Pool::kSystemMem, &systemCopy),
      kOk);
  // UpdateSurface: system memory to default pool, formats equal.
  ASSERT_EQ(device.UpdateSurface(managed->SurfaceLevel().get(), nullptr,
                                 target->SurfaceLevel().get(), 0, 0),
            kErrInvalidCall);
  ASSERT_EQ(device.StretchRect(managed->SurfaceLevel().get(), nullptr, target->SurfaceLevel().get(),
                               nullptr, 0),
            kOk);
  ASSERT_EQ(device.GetRenderTargetData(target->SurfaceLevel().get(), systemCopy.get()), kOk);
  EXPECT_EQ(systemCopy->texture()->pixels().ReadArgb(1, 2), 0x11223344u);
  const PixelRect half{0, 0, 2, 2};
  const PixelRect whole{0, 0, 4, 4};
  ASSERT_EQ(device.StretchRect(systemCopy.get(), &half, target->SurfaceLevel().get(), &whole, 0),
            kOk);
  EXPECT_EQ(target->pixels().ReadArgb(3, 3), systemCopy->texture()->pixels().ReadArgb(1, 1));
}

TEST(RecordingDeviceTest, PresentHandsTheBackBufferToTheSink) {
  RecordingDevice device(4, 2);
  PngFrameSink sink;
  device.SetFrameSink(&sink);
  ASSERT_EQ(device.Clear(0x00123456), kOk);
  ASSERT_EQ(device.Present(nullptr, nullptr), kOk);
  ASSERT_EQ(sink.lastFrame().size(), 4u * 2 * 4);
  EXPECT_EQ(sink.lastFrame()[0], 0x56);
  EXPECT_EQ(sink.lastFrame()[3], 0xFF);
}

TEST(PixelStoreTest, ConvertsEveryFormatThroughArgb) {
  const std::pair<Format, uint32_t> cases[] = {
      {Format::kA8R8G8B8, 0x80FF4020}, {Format::kX8R8G8B8, 0xFFFF4020},
      {Format::kR5G6B5, 0xFFFF4121},   {Format::kX1R5G5B5, 0xFFFF4221},
      {Format::kA4R4G4B4, 0x88FF4422}, {Format::kA8, 0x80000000},
  };
  for (auto [format, expected] : cases) {
    uint8_t pixel[4] = {};
    ArgbToPixel(format, 0x80FF4020, pixel);
    EXPECT_EQ(PixelToArgb(format, pixel), expected) << static_cast<int>(format);
  }
  EXPECT_FALSE(PixelStore::Create(Format::kA8R8G8B8, PixelStore::kMaxSide + 1, 1));
  EXPECT_FALSE(PixelStore::Create(Format::kUnknown, 4, 4));
}

TEST(FramePacerTest, WaitsForTheNextFrameAndDoesNotRushAfterAStall) {
  using Clock = FramePacer::Clock;
  std::vector<Clock::time_point> sleeps;
  FramePacer pacer(50.0, [&](Clock::time_point t) { sleeps.push_back(t); });
  const Clock::time_point start{};
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  pacer.Wait(start + ms(1000));  // first frame: no wait
  pacer.Wait(start + ms(1005));  // early: waits until 1020
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0], start + ms(1020));
  pacer.Wait(start + ms(1500));  // stalled: starts again, no wait
  EXPECT_EQ(sleeps.size(), 1u);
  pacer.Wait(start + ms(1510));
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(sleeps[1], start + ms(1520));
  FramePacer unpaced(0.0, [&](Clock::time_point t) { sleeps.push_back(t); });
  unpaced.Wait();
  unpaced.Wait();
  EXPECT_EQ(sleeps.size(), 2u);
}

}  // namespace
}  // namespace video
