#include <gtest/gtest.h>

#include <thread>

#include "platform/video/GlDevice.h"
#include "platform/video/GlDeviceStarter.h"
#include "platform/video/PngFrameSink.h"

namespace video {
namespace {

struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// The device made on the worker draws on the thread that takes it: its first program is
// compiled there, at the first draw.
TEST(GlDeviceStarterTest, TheDeviceMadeOnTheWorkerDrawsWhereItIsTaken) {
  GlDeviceStarter starter(32, 16);
  std::unique_ptr<VideoDevice> device = starter.Take(32, 16);
  ASSERT_NE(device, nullptr);
  PngFrameSink sink;
  device->SetFrameSink(&sink);
  ASSERT_EQ(device->Clear(0xFF000000u), kOk);
  const uint32_t red = 0xFFFF0000u;
  const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, red, 0, 0, 0},
                          {31.5f, -0.5f, 0.5f, 1, red, 0, 1, 0},
                          {-0.5f, 15.5f, 0.5f, 1, red, 0, 0, 1},
                          {31.5f, 15.5f, 0.5f, 1, red, 0, 1, 1}};
  ASSERT_EQ(device->SetTextureStageState(0, tss::kColorOp, top::kSelectArg2), kOk);
  ASSERT_EQ(device->SetTextureStageState(0, tss::kColorArg2, ta::kDiffuse), kOk);
  ASSERT_EQ(device->SetFvf(fvf::kTLVertex), kOk);
  ASSERT_EQ(device->DrawPrimitiveUp(PrimitiveType::kTriangleStrip, 2, quad, sizeof(Vertex)), kOk);
  ASSERT_EQ(device->Present(nullptr, nullptr), kOk);
  ASSERT_EQ(sink.width(), 32u);
  ASSERT_EQ(sink.height(), 16u);
  const uint8_t* pixel = sink.lastFrame().data() + (8 * 32 + 16) * 4;  // B, G, R, A
  EXPECT_EQ(pixel[2], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[0], 0);
}

// The prepare step runs on the worker, with the device's context current there, before the
// device is handed over; what it made stays with the device.
TEST(GlDeviceStarterTest, ThePrepareStepRunsOnTheWorkerBeforeTheDeviceIsTaken) {
  std::thread::id preparedOn;
  GlDeviceStarter starter(16, 16, [&](std::unique_ptr<VideoDevice> device) {
    preparedOn = std::this_thread::get_id();
    EXPECT_EQ(device->PrepareTexture(64, 64, 0, Format::kA8, Pool::kManaged), kOk);
    return device;
  });
  std::unique_ptr<VideoDevice> device = starter.Take(16, 16);
  ASSERT_NE(device, nullptr);
  EXPECT_NE(preparedOn, std::thread::id());
  EXPECT_NE(preparedOn, std::this_thread::get_id());
  EXPECT_EQ(device->PreparedTextureCount(), 1u);
}

// Only the first request of the size it was made for gets the device; others make their own.
TEST(GlDeviceStarterTest, AnotherSizeOrASecondRequestGetsNothing) {
  GlDeviceStarter starter(16, 16);
  EXPECT_EQ(starter.Take(640, 480), nullptr);
  EXPECT_NE(starter.Take(16, 16), nullptr);
  EXPECT_EQ(starter.Take(16, 16), nullptr);
}

// A device nobody takes goes with the starter.
TEST(GlDeviceStarterTest, AnUntakenDeviceIsReleasedWithTheStarter) {
  { GlDeviceStarter starter(16, 16); }
  GlDeviceStarter again(16, 16);
  EXPECT_NE(again.Take(16, 16), nullptr);
}

}  // namespace
}  // namespace video
