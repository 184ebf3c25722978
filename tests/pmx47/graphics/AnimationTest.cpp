/*
 * Builds small pictures with a frame table appended, parses them with Animation and checks frames,
 * playback, indexed access and copying. The fixture installs a hand-driven clock and a debug sink
 * in SetUp, so time moves just when a test advances it and printed messages collect in one string.
 * Parse has to succeed before playback or frame access has anything to work on; damaged input must
 * leave no frames behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/Clock.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/graphics/Animation.h"
#include "tools/AnimationTrailerWriter.h"

namespace {

using kvr::tools::AnimationFrameSpec;

std::vector<uint8_t> Trailer(std::vector<AnimationFrameSpec> frames, int32_t w = 16, int32_t h = 8,
                             std::vector<uint8_t> picture = {1, 2, 3}) {
  return kvr::tools::AppendAnimationTrailer(std::move(picture), w, h, frames);
}

// Three 16x8 frames of 100 ms each; several expected values below depend on that size, count and
// duration.
std::vector<AnimationFrameSpec> ThreeFrames() {
  return kvr::tools::SheetFrames(3, 3, 16, 8, 100);
}

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetCurrentClock(&clock_);
    SetDebugSink([this](std::string_view text) { debug_ += text; });
  }
  // Clock and sink are global and refer to members of the fixture, so both are reset before the
  // fixture is destroyed.
  void TearDown() override {
    os::SetCurrentClock(nullptr);
    SetDebugSink(nullptr);
  }
  void Advance(uint64_t ms) { clock_.AdvanceMilliseconds(ms); }

  os::ManualClock clock_{5'000'000'000};
  std::string debug_;
  Animation animation_;
};

TEST_F(AnimationTest, ParsesFramesInFileOrder) {
  std::vector<AnimationFrameSpec> frames = ThreeFrames();
  frames[1].offsetX = -5;
  frames[1].sourceX = 40000;
  frames[2].text = std::string(64, 'x');  // fills the field without a NUL
  frames[2].real = 2.5f;
  auto data = Trailer(frames);
  ASSERT_TRUE(animation_.Parse(data.data(), data.size()));
  ASSERT_EQ(animation_.totalFrame.Get(), 3);
  EXPECT_EQ(animation_.frameWidth.Get(), 16);
  EXPECT_EQ(animation_.currentFrame.Get(), 0);
  AnimeBltInfo info;
  ASSERT_TRUE(animation_.bltAccess.Get(&info, 1));
  EXPECT_EQ(info.x, -5);
  // The destination is the offset plus the frame size: -5 + 16 = 11 on the right, 8 at the bottom.
  // The source x of 40000 is above the signed 16-bit limit and must come back unchanged.
  EXPECT_EQ(info.destination, Rect(-5, 0, 11, 8));
  EXPECT_EQ(info.source, Rect(40000, 0, 40016, 8));
  AnimeFrame frame;
  ASSERT_TRUE(animation_.frameAccess.Get(&frame, 2));
  // The length is given explicitly because the full 64-byte field has no terminator to stop at.
  EXPECT_EQ(std::string(frame.text, 64), std::string(64, 'x'));
  EXPECT_EQ(frame.real, 2.5f);
  EXPECT_EQ(frame.integer, 2);
  EXPECT_EQ(animation_.rangeStart.value, 0);
  EXPECT_EQ(animation_.rangeEnd.value, 2);
}

TEST_F(AnimationTest, MagicIsCaseInsensitiveAndAnEmptyTableParses) {
  auto data = Trailer({});
  // The magic is the last eight bytes of the data.
  std::memcpy(data.data() + data.size() - 8, "animv450", 8);
  EXPECT_TRUE(animation_.Parse(data.data(), data.size()));
  EXPECT_EQ(animation_.totalFrame.Get(), 0);
  EXPECT_EQ(debug_, "AreaValue(ERR)...Area over\nAreaValue(ERR)...Area over\n");
  EXPECT_EQ(animation_.nextTime.Get(), 0);
}

TEST_F(AnimationTest, DamagedTrailersAreRefusedLikeAMissingOne) {
  auto good = Trailer(ThreeFrames());
  struct Damage {
    const char* name;
    std::vector<uint8_t> data;
  };
  // Returns a copy of the good data with four bytes replaced, counted from the end: count at 12,
  // height at 16, width at 20, with the magic in the last 8.
  auto withInt = [&](size_t fromEnd, int32_t value) {
    auto d = good;
    std::memcpy(d.data() + d.size() - fromEnd, &value, 4);
    return d;
  };
  // The 19-byte case still ends in the magic but is one byte short of those fields. A count of 4
  // fails because just the three picture bytes lie before the three real frames.
  const Damage cases[] = {
      {"no magic", {1, 2, 3, 4}},
      {"shorter than a trailer", std::vector<uint8_t>(good.end() - 19, good.end())},
      {"negative count", withInt(12, -1)},
      {"count beyond the data", withInt(12, 4)},
      {"huge count", withInt(12, 0x7FFFFFFF)},
      {"negative height", withInt(16, -8)},
      {"negative width", withInt(20, -16)},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(animation_.Parse(c.data.data(), c.data.size()));
    EXPECT_EQ(animation_.error.GetCode(), ErrorCode::kInvalidValue);
    EXPECT_EQ(animation_.totalFrame.Get(), 0);
  }
  // Null data gets its own error code, distinct from that of a damaged trailer.
  EXPECT_FALSE(animation_.Parse(nullptr, 0));
  EXPECT_EQ(animation_.error.GetCode(), ErrorCode::kPointerNull);
}

TEST_F(AnimationTest, PlaybackAdvancesOneFrameWhenItsTimeHasRunOut) {
  auto data = Trailer(ThreeFrames());
  ASSERT_TRUE(animation_.Parse(data.data(), data.size()));
  animation_.Update();  // starts the clock only
  EXPECT_EQ(animation_.currentIndex, 0);
  std::vector<int32_t> seen;
  for (int call = 0; call < 40; ++call) {
    Advance(10);
    animation_.Update();
    seen.push_back(animation_.currentIndex);
  }
  // Each frame lasts until the first call more than 100 ms after it began: 11 calls.
  EXPECT_EQ(seen[9], 0);
  // Calls come 10 ms apart, so seen[9] is at exactly 100 ms, which is not yet enough, and seen[10]
  // at 110 ms. The next changes follow at 220 and 330 ms.
  EXPECT_EQ(seen[10], 1);
  EXPECT_EQ(seen[21], 2);
  EXPECT_EQ(seen[32], 0);  // after the last frame comes the range start
  Advance(100000);
  animation_.Update();
  EXPECT_EQ(animation_.currentIndex, 1);  // one frame per call, however long the wait
}

TEST_F(AnimationTest, PropertiesCheckTheirIndices) {
  auto data = Trailer(ThreeFrames());
  ASSERT_TRUE(animation_.Parse(data.data(), data.size()));
  EXPECT_FALSE(animation_.currentFrame.Set(3));
  EXPECT_TRUE(animation_.currentFrame.Set(2));
  AnimeFrame frame;
  // Index -1 means the current frame, which was just set to 2.
  ASSERT_TRUE(animation_.frameAccess.Get(&frame, -1));
  EXPECT_EQ(frame.integer, 2);
  EXPECT_FALSE(animation_.frameAccess.Get(&frame, 3));
  EXPECT_EQ(animation_.frameAccess.error.GetCode(), ErrorCode::kAreaCheckError);
  // An index out of range still yields a pointer that can be read, here with integer 0.
  EXPECT_EQ(animation_.frameAccess.GetPointer(7)->integer, 0);
  EXPECT_FALSE(animation_.frameAccess.Get(nullptr, 0));
  EXPECT_TRUE(animation_.frameAccess.Remove(0));
  EXPECT_EQ(animation_.totalFrame.Get(), 2);
  // Inserting at the count appends: 2 is accepted with two frames, but 4 is refused with three.
  EXPECT_TRUE(animation_.frameAccess.Insert(frame, 2));
  EXPECT_FALSE(animation_.frameAccess.Insert(frame, 4));
  EXPECT_EQ(animation_.totalFrame.Get(), 3);
}

TEST_F(AnimationTest, CopyToReplacesTheDestinationsFrames) {
  auto small = Trailer(ThreeFrames());
  auto big = Trailer(kvr::tools::SheetFrames(5, 5, 16, 8, 50));
  Animation destination;
  ASSERT_TRUE(destination.Parse(big.data(), big.size()));
  ASSERT_TRUE(animation_.Parse(small.data(), small.size()));
  ASSERT_TRUE(animation_.CopyTo(&destination));
  // The five earlier frames are gone and the range end follows the new count.
  EXPECT_EQ(destination.totalFrame.Get(), 3);
  EXPECT_EQ(destination.rangeEnd.value, 2);
  Animation empty;
  EXPECT_FALSE(empty.CopyTo(&destination));
  EXPECT_EQ(empty.error.GetCode(), ErrorCode::kZeroError);
  EXPECT_FALSE(animation_.CopyTo(nullptr));
}

}  // namespace
