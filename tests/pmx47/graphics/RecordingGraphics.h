#pragma once

// A DGraphics on the recording device, for tests of the device side without OpenGL.

#include <gtest/gtest.h>

#include <memory>

#include "platform/video/RecordingDevice.h"
#include "pmx47/graphics/DGraphics.h"

struct RecordingGraphics {
  explicit RecordingGraphics(int32_t width = 64, int32_t height = 48,
                             uint32_t flags = kDGraphicsHal | kDGraphicsCopySwap) {
    graphics.SetDeviceFactory([this](const DeviceRequest& request, std::string*) {
      auto made = std::make_unique<video::RecordingDevice>(request.width, request.height);
      device = made.get();
      return made;
    });
    EXPECT_TRUE(graphics.Create(nullptr, width, height, 32, flags, -1));
  }

  DGraphics graphics;
  video::RecordingDevice* device = nullptr;
};
