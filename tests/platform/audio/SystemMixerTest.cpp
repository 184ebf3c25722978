/*
 * Checks the mixer's lines, its volume control and the gain that results, all on one fresh mixer.
 * The order matters: full volume is read before new values are set, and the gain at the end comes
 * from those values.
 */
#include <gtest/gtest.h>

#include "platform/audio/SystemMixer.h"

namespace audio {
namespace {

TEST(SystemMixerTest, LinesControlsAndValues) {
  SystemMixer mixer;
  const auto speakers = mixer.Destination(0);
  ASSERT_TRUE(speakers.has_value());
  EXPECT_EQ(speakers->componentType, SystemMixer::kDestinationSpeakers);
  EXPECT_FALSE(mixer.Destination(1).has_value());
  std::vector<uint32_t> sources;
  // The loop stops at the first index without a source, so the comparison below checks the number
  // and order of the sources too.
  for (uint32_t i = 0; mixer.Source(0, i); ++i)
    sources.push_back(mixer.Source(0, i)->componentType);
  EXPECT_EQ(sources,
            (std::vector<uint32_t>{SystemMixer::kSourceWaveOut, SystemMixer::kSourceSynthesizer,
                                   SystemMixer::kSourceCompactDisc}));
  EXPECT_FALSE(mixer.Source(1, 0).has_value());
  const SystemMixer::Control volume = speakers->controls[0];
  EXPECT_EQ(volume.type, SystemMixer::kControlVolume);
  uint32_t values[2] = {};
  ASSERT_TRUE(mixer.GetValues(volume.id, values, 2));
  EXPECT_EQ(values[0], 65535u);  // a fresh mixer is at full volume
  const uint32_t set[2] = {100, 70000};
  ASSERT_TRUE(mixer.SetValues(volume.id, set, 2));
  mixer.GetValues(volume.id, values, 2);
  EXPECT_EQ(values[0], 100u);
  EXPECT_EQ(values[1], 65535u);  // kept within range
  EXPECT_FALSE(mixer.GetValues(999, values, 2));
  EXPECT_FALSE(mixer.SetValues(volume.id, set, 0));
  const auto gains = mixer.Gains(MixerLine::kCompactDisc);
  // The 100 set on the speakers scales the compact disc line too, whose own volume was left alone:
  // 100 / 65535.
  EXPECT_NEAR(gains[0], 100.0 / 65535, 1e-6);
}

}  // namespace
}  // namespace audio
