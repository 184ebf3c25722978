// The playback devices SDL reports, on SDL's dummy driver (a machine without a sound card has
// it too): the default device first, then the devices the driver lists, each of which opens and
// tells its format.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/SdlPlaybackDevices.h"

namespace {

TEST(SdlPlaybackDevicesTest, TheDefaultDeviceComesFirstAndTheListedDevicesOpen) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", /*overwrite=*/1), 0);
  audio::SdlPlaybackDevices devices;
  EXPECT_EQ(devices.Driver(), "dummy");
  const std::vector<audio::PlaybackDevices::Device> list = devices.List();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].name, "");
  EXPECT_FALSE(list[0].description.empty());
  for (const audio::PlaybackDevices::Device& device : list) {
    SCOPED_TRACE(device.description);
    EXPECT_TRUE(devices.CanOpen(device.name));
    // Each tells what it plays.
    const std::optional<audio::PlaybackFormat> format = devices.Format(device.name);
    ASSERT_TRUE(format.has_value());
    EXPECT_GE(format->channels, 1);
    EXPECT_TRUE(format->bits == 8 || format->bits == 16 || format->bits == 32) << format->bits;
  }
  EXPECT_FALSE(list[1].name.empty());
  EXPECT_FALSE(devices.CanOpen("a device no driver has"));
  EXPECT_FALSE(devices.Format("a device no driver has").has_value());
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
