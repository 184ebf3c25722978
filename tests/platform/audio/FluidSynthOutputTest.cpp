// The synthesiser output: it renders notes into the mixer, the master volume message scales
// what it renders, and without a SoundFont it does not open.
#include "platform/audio/FluidSynthOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/SystemMixer.h"
#include "tests/platform/audio/MixerTestSupport.h"

namespace audio {
namespace {

using testing::ReadyDevice;
using testing::Render;

double Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

class FluidSynthOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheSystemMixer().Reset();
    device = ReadyDevice();
    std::string why;
    if (!synth.Open(*device, FluidSynthOutput::DefaultSoundFonts(), &why)) {
      GTEST_SKIP() << "no synthesiser: " << why;
    }
  }
  // Half a second of a held chord after the given master volume.
  double ChordPeak(int32_t masterHigh) {
    const std::vector<uint8_t> master{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00,
                                      static_cast<uint8_t>(masterHigh), 0xF7};
    synth.LongMessage(master);
    for (uint32_t key : {60u, 64u, 67u}) synth.ShortMessage(0x90 | key << 8 | 100u << 16);
    const double peak = Peak(Render(*device, 22050));
    for (uint32_t key : {60u, 64u, 67u}) synth.ShortMessage(0x80 | key << 8);
    (void)Render(*device, 44100);  // the notes die away
    return peak;
  }

  std::unique_ptr<MixerDevice> device;
  FluidSynthOutput synth;
};

TEST_F(FluidSynthOutputTest, NotesAreAudibleAndTheMasterVolumeScalesThem) {
  EXPECT_LT(Peak(Render(*device, 4410)), 1.0);  // nothing plays before a note
  const double full = ChordPeak(127);
  EXPECT_GT(full, 1000.0);
  const double half = ChordPeak(64);
  EXPECT_NEAR(half / full, 64.0 * 128 / 16383, 0.05);
  EXPECT_LT(ChordPeak(0), 1.0);
  EXPECT_FLOAT_EQ(synth.MasterGain(), 0.0f);
}

TEST_F(FluidSynthOutputTest, ResetsReachTheSynthesiser) {
  struct Reset {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Reset> resets = {
      {"GM", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"GS", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
  };
  for (const Reset& reset : resets) {
    SCOPED_TRACE(reset.name);
    synth.ShortMessage(0xB0 | 7 << 8);  // channel 0's volume down to 0
    EXPECT_LT(ChordPeak(127), 1.0);
    // The reset sets the channel's controllers back: the chord sounds again.
    synth.LongMessage(reset.bytes);
    EXPECT_GT(ChordPeak(127), 1000.0);
  }
  EXPECT_GT(device->VoiceCount(), 0u);
  synth.Close();
  EXPECT_EQ(device->VoiceCount(), 0u);
  synth.ShortMessage(0x90 | 60 << 8 | 100 << 16);  // a closed output drops messages
}

TEST(FluidSynthOutputOpenTest, NoSoundFontNoSynthesiser) {
  auto device = ReadyDevice();
  FluidSynthOutput synth;
  std::string why;
  EXPECT_FALSE(synth.Open(*device, {"/nonexistent/font.sf2"}, &why));
  EXPECT_NE(why.find("SoundFont"), std::string::npos);
  EXPECT_FALSE(synth.IsOpen());
  EXPECT_EQ(device->VoiceCount(), 0u);
}

}  // namespace
}  // namespace audio
