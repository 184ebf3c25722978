// The transition statements run from assembled scripts on both drawing devices: every
// transition end to end, the mask transition's state, and the range checks of the particle
// statements.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/commands/SpriteObject.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "platform/video/RecordingDevice.h"
#include "tests/engine/commands/SpriteTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

class SpriteEffectModeTest : public SpriteCommandTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SpriteCommandTest::SetUp();
    std::vector<uint32_t> red(kWidth * kHeight, 0xFFFF0000u), blue(kWidth * kHeight, 0xFF0000FFu);
    WritePicture("a.bmp", kWidth, kHeight, red);
    WritePicture("b.bmp", kWidth, kHeight, blue);
    WritePicture("dot.bmp", 2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // Two shards: the picture's halves.
    std::ofstream(folder / "shards.txt", std::ios::binary)
        << "16\t24\t0\t0\t32\t0\t32\t48\t0\t48\r\n"
        << "48\t24\t32\t0\t64\t0\t64\t48\t32\t48\r\n";
  }
  bool GdiMode() const { return GetParam(); }
};

std::string ParamName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Gdi" : "Direct3D";
}

TEST_P(SpriteEffectModeTest, EveryTransitionRunsToItsEnd) {
  Use(GdiMode());
  EXPECT_EQ(Run(R"(
sprite a, b, dot
int i
Sprite.Load(a, "a.bmp")
Sprite.Load(b, "b.bmp")
Sprite.Load(dot, "dot.bmp")
Sprite.TextScroll(a, b, "shards.txt", 0.0, 0.001)
Sprite.Wave(a, b, 51.0, 10.0, 5.0, 0.02)
Sprite.Roll(a, b, 16, 16)
Sprite.RowFlip(a, -100)
Sprite.SpinZoom(a, b, 5.0, 30.0)
Sprite.GridParticles(dot, true, false, 0, 40, 4, 3, 2, 0.0, 0.0, 10.0, 10.0, 0.0, 0.0, 0.5, 1.0, 0.0, 0.0, 1.0, 0.0)
Sprite.ParticleField3D(dot, true, false, false, 8, 3, 10, 5, 0.0, 0.5, -4.0, 1.0, 0.05, 0.0, -1.0, 3.0, 2.0)
Sprite.ScatterParticles(2, a, dot, true, false, false, 10, 3, 0, 0.2)
i = 0
while (i < 5) {
  Sprite.GridParticles(dot, false, false, 0, 40)
  Sprite.ParticleField3D(dot, false, false)
  Sprite.ScatterParticles(2, a, dot, false)
  Sprite.PresentFrame(true)
  i = i + 1
}
return 0
)"),
            0);
  // Direct3D: 51 shard frames, wave 5 + 1, roll 5 + 1, tube 2, spin-zoom 3; then the script's
  // own five. GDI mode: the transitions do nothing, only the script presents.
  EXPECT_EQ(sink.frames(), GdiMode() ? 5u : 51u + 6 + 6 + 2 + 3 + 5);
}

TEST_P(SpriteEffectModeTest, MaskTransitionRunsWhileItsSpriteIsDrawn) {
  os::ManualClock clock(1'000'000'000);
  os::SetCurrentClock(&clock);
  Use(GdiMode());
  // 1000 ms and a clock that stands still: the transition waits in its first half.
  EXPECT_EQ(Run(R"(
sprite a, b
Sprite.Load(a, "a.bmp")
Sprite.Load(b, "b.bmp")
Sprite.StartMaskTransition(a, b, 1000)
if (!bool(Sprite.HasEffect(a))) { return 1 }
Sprite.Draw(a, false, false, false, 0)
Sprite.Draw(a, false, false, false, 0)
if (!bool(Sprite.HasEffect(a))) { return 2 }
return 0
)"),
            0);
  // 0 ms: over within a few draws, then the sprite is as before.
  EXPECT_EQ(Run(R"(
sprite a, b
int draws
Sprite.Load(a, "a.bmp")
Sprite.Load(b, "b.bmp")
Sprite.StartMaskTransition(a, b, 0)
draws = 0
while (bool(Sprite.HasEffect(a)) && draws < 20) {
  Sprite.Draw(a, false, false, false, 0)
  draws = draws + 1
}
return draws
)"),
            GdiMode() ? 4 : 5);
  os::SetCurrentClock(nullptr);
}

TEST_P(SpriteEffectModeTest, ResetStopsARunningMaskTransition) {
  Use(GdiMode());
  EXPECT_EQ(Run(R"(
sprite a, b
Sprite.Load(a, "a.bmp")
Sprite.Load(b, "b.bmp")
Sprite.StartMaskTransition(a, b, 100000)
Sprite.Draw(a, false, false, false, 0)
Sprite.Clear(a)
Sprite.Load(a, "a.bmp")
Sprite.Draw(a, false, false, false, 0)
Sprite.Release(b, 0)
Sprite.Draw(a, false, false, false, 0)
Sprite.PresentFrame(false)
return 0
)"),
            0);
  // Direct3D: the cleared sprite lost its transition and draws as a plain red picture.
  if (!GdiMode()) {
    EXPECT_EQ(LastFrame().Argb(kWidth / 2, kHeight / 2), 0xFFFF0000u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, SpriteEffectModeTest, ::testing::Bool(), ParamName);

using SpriteEffectDeathTest = SpriteCommandTest;

TEST_F(SpriteEffectDeathTest, ParticleIndexesOutsideTheirSlotsEndTheEngine) {
  WritePicture("dot.bmp", 1, 1, {0xFFFFFFFF});
  // The recording device: no drawing threads in the forked child.
  graphics.Direct3D().SetDeviceFactory([](const DeviceRequest& request, std::string*) {
    return std::make_unique<video::RecordingDevice>(request.width, request.height);
  });
  UseDirect3D();
  struct Case {
    const char* statement;
    const char* message;
  };
  const Case cases[] = {
      {"Sprite.GridParticles(sp, false, false, 4, 0)", "4 番目の引数は設定範囲を超えています"},
      {"Sprite.ParticleField3D(sp, true, false, false, 4, 32, 1, 0, 0.0, 0.0, -3.0, 1.0, 0.1, "
       "0.0, -1.0, 1.0, 1.0)",
       "6 番目の引数は設定範囲を超えています"},
      {"Sprite.ScatterParticles(3, sp, sp, false)", "1 番目の引数は設定範囲を超えています"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(Run(std::string("sprite sp\nSprite.Load(sp, \"dot.bmp\")\n") + c.statement + "\n"),
                ::testing::ExitedWithCode(255), RuntimeErrorFired(c.message))
        << c.statement;
    std::ifstream report(folder / "Debug" / "err.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(report)), {});
    EXPECT_NE(text.find(os::Utf8ToCp932Lossy(c.message)), std::string::npos) << c.statement;
  }
}

}  // namespace
