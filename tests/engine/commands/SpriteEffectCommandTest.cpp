// The transition statements run from assembled scripts on both drawing devices: every
// transition end to end, the mask transition's state, and the range checks of the particle
// statements.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/commands/SpriteObject.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "platform/video/RecordingDevice.h"
#include "pmx47/base/DebugOutput.h"
#include "tests/engine/commands/SpriteTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

// A transition that never ends would hang the test: once this many frames have been presented in
// one test, it fails and its process ends.
constexpr uint64_t kFrameCap = 2000;

void EndPastTheFrameCap(uint64_t number) {
  if (number <= kFrameCap) return;
  ADD_FAILURE() << "more than " << kFrameCap << " frames: a transition does not end";
  std::fflush(nullptr);
  std::_Exit(1);
}

// Each colour channel of two pixels within a few levels (the drawing device rounds).
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
      return false;
  }
  return true;
}

class SpriteEffectTest : public SpriteCommandTest {
 protected:
  void SetUp() override {
    SpriteCommandTest::SetUp();
    std::vector<uint32_t> red(kWidth * kHeight, kRed), blue(kWidth * kHeight, kBlue);
    WritePicture("a.bmp", kWidth, kHeight, red);
    WritePicture("b.bmp", kWidth, kHeight, blue);
    WritePicture("dot.bmp", 2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // Masks: clear everywhere; opaque on the left half, clear on the right.
    WritePicture("mask0.bmp", kWidth, kHeight, std::vector<uint32_t>(kWidth * kHeight, 0));
    std::vector<uint32_t> half(kWidth * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth / 2; ++x) half[y * kWidth + x] = 0xFF000000u;
    }
    WritePicture("halfmask.bmp", kWidth, kHeight, half);
    // Two shards: the picture's halves.
    std::ofstream(folder / "shards.txt", std::ios::binary)
        << "16\t24\t0\t0\t32\t0\t32\t48\t0\t48\r\n"
        << "48\t24\t32\t0\t64\t0\t64\t48\t32\t48\r\n";
    sink.onFrame = EndPastTheFrameCap;
  }
  void TearDown() override {
    os::SetCurrentClock(nullptr);
    SetDebugSink(nullptr);
    SpriteCommandTest::TearDown();
  }
};

class SpriteEffectModeTest : public SpriteEffectTest, public ::testing::WithParamInterface<bool> {
 protected:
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

// A step too small to move its value (0.01 + 1e-10 is 0.01 in single precision) cannot hold the
// engine: the transition goes to its end and shows its end picture.
TEST_P(SpriteEffectModeTest, AStepThatCannotMoveEndsTheTransitionAtItsEndPicture) {
  Use(GdiMode());
  struct Case {
    const char* statement;
    uint64_t frames;  // the end frame, and the first picture after a wave that brings it in
    uint32_t end;     // the last frame's colour
  };
  const Case cases[] = {
      // Grown, the window on the second picture fills the screen; shrunk, the frame around it
      // does, which shows the second picture's corner texel.
      {"Sprite.SpinZoom(a, b, 0.0000000001, 10.0)", 1, kBlue},
      {"Sprite.SpinZoom(a, b, -0.0000000001, 10.0)", 1, kBlue},
      {"Sprite.Wave(a, b, 0.000000001, 10.0, 3.0, 0.1)", 2, kRed},
      {"Sprite.Wave(a, none, 0.000000001, 10.0, 3.0, 0.1)", 2, kRed},
      {"Sprite.Wave(none, b, 0.000000001, 10.0, 3.0, 0.1)", 1, kBlack},
  };
  for (const Case& c : cases) {
    const uint64_t before = sink.frames();
    EXPECT_EQ(Run(std::string("sprite a, b, none\n"
                              "Sprite.Load(a, \"a.bmp\")\n"
                              "Sprite.Load(b, \"b.bmp\")\n") +
                  c.statement + "\nreturn 7\n"),
              7)
        << c.statement;
    // GDI mode has none of these transitions.
    if (GdiMode()) {
      EXPECT_EQ(sink.frames(), before) << c.statement;
      continue;
    }
    EXPECT_EQ(sink.frames() - before, c.frames) << c.statement;
    EXPECT_PRED2(Near, LastFrame().Argb(8, 8), c.end) << c.statement;
  }
}

// A transition that would run for hundreds or thousands of frames ends within one frame of the
// engine being asked to end (a time limit or a destroyed window clear the running flag), showing
// its end picture.
TEST_P(SpriteEffectModeTest, EveryTransitionEndsAtItsEndPictureWhenTheEngineIsAskedToEnd) {
  Use(GdiMode());
  struct Case {
    const char* statement;
    uint64_t frames;  // three, the end frame, and the first picture after some
    uint32_t end;
  };
  const Case cases[] = {
      {"Sprite.Wave(a, b, 0.01, 10.0, 3.0, 0.1)", 5, kRed},
      {"Sprite.SpinZoom(a, b, 0.0001, 10.0)", 4, kBlue},
      {"Sprite.Roll(a, b, 1, 100000)", 5, kRed},
      {"Sprite.RowFlip(a, -1)", 4, kRed},   // opened: the whole picture
      {"Sprite.RowFlip(a, 1)", 4, kBlack},  // closed: a clear dot in the middle
      {"Sprite.TextScroll(a, b, \"shards.txt\", 0.0, 0.001)", 4, kRed},
  };
  for (const Case& c : cases) {
    Runtime().runningFlag = true;
    const uint64_t before = sink.frames();
    sink.onFrame = [before](uint64_t number) {
      EndPastTheFrameCap(number);
      if (number == before + 3) Runtime().runningFlag = false;
    };
    (void)Run(std::string("sprite a, b\n"
                          "Sprite.Load(a, \"a.bmp\")\n"
                          "Sprite.Load(b, \"b.bmp\")\n") +
              c.statement + "\n");
    EXPECT_EQ(sink.frames() - before, GdiMode() ? 0 : c.frames) << c.statement;
    if (!GdiMode()) {
      EXPECT_PRED2(Near, LastFrame().Argb(8, 8), c.end) << c.statement;
    }
  }
}

// A close or quit request also ends a transition early, so that the run loop can ask or end at
// once; inside an uninterruptible script, where the run loop leaves the request waiting, the
// transition runs to its end.
TEST_P(SpriteEffectModeTest, CloseAndQuitRequestsEndATransitionOutsideUninterruptibleScripts) {
  Use(GdiMode());
  enum class Request { kClose, kQuit };
  struct Case {
    Request request;
    bool uninterruptible;
    uint64_t frames;  // a wave of step 5 runs 51 frames and the first picture
  };
  const Case cases[] = {
      {Request::kClose, false, 5}, {Request::kQuit, false, 5}, {Request::kClose, true, 52}};
  for (const Case& c : cases) {
    ScriptRuntime& rt = Runtime();
    rt.runningFlag = true;
    rt.closeRequest = false;
    rt.quitRequest = false;
    const uint64_t before = sink.frames();
    sink.onFrame = [&c, before](uint64_t number) {
      EndPastTheFrameCap(number);
      if (number != before + 3) return;
      (c.request == Request::kClose ? Runtime().closeRequest : Runtime().quitRequest) = true;
    };
    (void)Run(std::string(c.uninterruptible ? ".flags uninterruptible\n" : "") +
              "sprite a, b\n"
              "Sprite.Load(a, \"a.bmp\")\n"
              "Sprite.Load(b, \"b.bmp\")\n"
              "Sprite.Wave(a, b, 5.0, 10.0, 3.0, 0.1)\n");
    EXPECT_EQ(sink.frames() - before, GdiMode() ? 0 : c.frames) << static_cast<int>(c.request);
  }
}

// The mask transition reads its mask sprite at every draw: a reload shows at once; a mask reset
// or released meanwhile leaves the transition running on its clock to its end. Each presented
// frame moves the clock on by a quarter of the transition.
TEST_P(SpriteEffectModeTest, AMaskTransitionGoesOnWhenItsMaskIsReloadedResetOrReleased) {
  os::ManualClock clock(1'000'000'000);
  os::SetCurrentClock(&clock);
  Use(GdiMode());
  std::vector<std::string> printed;
  SetDebugSink([&printed](std::string_view text) {
    if (text.find_first_not_of("0123456789.\n") == std::string_view::npos)
      printed.emplace_back(text);
  });
  struct Case {
    const char* change;
    bool reloaded;
  };
  const Case cases[] = {{"Sprite.Load(b, \"halfmask.bmp\")", true},
                        {"Sprite.Clear(b)", false},
                        {"Sprite.Release(b, 0)", false}};
  for (const Case& c : cases) {
    printed.clear();
    const uint64_t before = sink.frames();
    uint32_t left = 0, right = 0;  // the frame after the change
    sink.onFrame = [&](uint64_t number) {
      EndPastTheFrameCap(number);
      if (number == before + 2) {
        left = LastFrame().Argb(8, 8);
        right = LastFrame().Argb(56, 8);
      }
      clock.AdvanceMilliseconds(250);
    };
    EXPECT_EQ(Run(std::string("sprite a, b\n"
                              "int draws\n"
                              "Sprite.Load(a, \"a.bmp\")\n"
                              "Sprite.Load(b, \"mask0.bmp\")\n"
                              "Sprite.StartMaskTransition(a, b, 1000)\n"
                              "Sprite.Draw(a, false, false, false, 0)\n"
                              "Sprite.PresentFrame(true)\n") +
                  c.change +
                  "\n"
                  "draws = 0\n"
                  "while (bool(Sprite.HasEffect(a)) && draws < 20) {\n"
                  "  Sprite.Draw(a, false, false, false, 0)\n"
                  "  Sprite.PresentFrame(true)\n"
                  "  draws = draws + 1\n"
                  "}\n"
                  "return draws\n"),
              // Halfway down, at 0, halfway up, at 1; then the GDI fade detaches, the Direct3D
              // transition holds, restores and detaches.
              GdiMode() ? 5 : 6)
        << c.change;
    // Halfway through the first half: the new mask's opaque half shows the red picture at half
    // strength, its clear half nothing yet.
    if (c.reloaded) {
      EXPECT_PRED2(Near, left, 0xFF7F0000u) << c.change;
      EXPECT_PRED2(Near, right, kBlack) << c.change;
    }
    // Then the sprite draws as before.
    EXPECT_EQ(LastFrame().Argb(8, 8), kRed) << c.change;
    EXPECT_EQ(LastFrame().Argb(56, 40), kRed) << c.change;
    // The GDI fade prints v at each masked draw.
    if (GdiMode() && c.reloaded) {
      EXPECT_EQ(printed, (std::vector<std::string>{"1.000000\n", "0.500000\n", "0.000000\n",
                                                   "0.500000\n", "1.000000\n"}));
    }
  }
}

// A mask sprite that goes with its variable (the called script that held it is unloaded after
// the call) is never read again: statements on the sprite and its draws go on, and the
// transition runs to its end.
TEST_P(SpriteEffectModeTest, AMaskWhoseVariableIsGoneIsNeverReadAgain) {
  os::ManualClock clock(1'000'000'000);
  os::SetCurrentClock(&clock);
  Use(GdiMode());
  sink.onFrame = [&clock](uint64_t number) {
    EndPastTheFrameCap(number);
    clock.AdvanceMilliseconds(250);
  };
  ASSERT_TRUE(AssembleScript(source, "m.spt", R"(.flags unloadaftercall
param ref sprite target
sprite mask
Sprite.Load(mask, "halfmask.bmp")
Sprite.StartMaskTransition(target, mask, 1000)
Sprite.Draw(target, false, false, false, 0)
Sprite.PresentFrame(true)
return
)"));
  EXPECT_EQ(Run(R"(
sprite a
int draws
Sprite.Load(a, "a.bmp")
call("m.spt")(a)
Sprite.SetSourceRect(a, 0, 0, 64, 48)
draws = 0
while (bool(Sprite.HasEffect(a)) && draws < 20) {
  Sprite.Draw(a, false, false, false, 0)
  Sprite.PresentFrame(true)
  draws = draws + 1
}
return draws
)"),
            GdiMode() ? 5 : 6);
  EXPECT_EQ(LastFrame().Argb(8, 8), kRed);
}

INSTANTIATE_TEST_SUITE_P(BothModes, SpriteEffectModeTest, ::testing::Bool(), ParamName);

// A scatter effect follows its sprites as they are now: the area sprite reloaded and moved
// carries the particles along, and the particle sprite reloaded is still drawn.
TEST_F(SpriteEffectTest, ScatterParticlesFollowTheirSpritesAcrossReloads) {
  UseDirect3D();
  WritePicture("small.bmp", 8, 8, std::vector<uint32_t>(64, kRed));
  // Interval of 1000 s: the particles keep their alphas (half of them visible).
  EXPECT_EQ(Run(R"(
sprite area, dot
Sprite.Load(area, "small.bmp")
Sprite.Load(dot, "dot.bmp")
Sprite.ScatterParticles(0, area, dot, true, false, false, 200, 0, 1000000, 0.0)
Sprite.PresentFrame(true)
Sprite.Load(area, "small.bmp")
Sprite.Load(dot, "dot.bmp")
Sprite.SetPos(area, 40, 30)
Sprite.ScatterParticles(0, area, dot, false)
Sprite.PresentFrame(true)
return 0
)"),
            0);
  // 2 x 2 dots whose top left corners lie up to 4 pixels around the area's centre (44, 34),
  // with a pixel to spare for the rasteriser.
  const auto frame = LastFrame();
  int inside = 0, outside = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      if ((frame.Argb(x, y) & 0xFFFFFFu) == 0) continue;
      const bool near = x >= 39 && x < 51 && y >= 29 && y < 41;
      ++(near ? inside : outside);
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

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
