#include <gtest/gtest.h>

#include <vector>

#include "platform/video/MipChain.h"
#include "platform/video/PixelStore.h"

namespace video {
namespace {

// Byte i of level 0 gets a value that differs from its neighbours'.
void FillNoise(PixelStore& store, uint8_t seed) {
  for (size_t i = 0; i < store.size(); ++i) {
    store.data()[i] = static_cast<uint8_t>(i * 37 + seed * 101 + (i >> 3) * 11);
  }
}

PixelRect Whole(const PixelStore& store) {
  return {0, 0, static_cast<int32_t>(store.width()), static_cast<int32_t>(store.height())};
}

std::vector<uint8_t> LevelBytes(const MipChain& chain, int32_t level, int32_t bytes) {
  const uint8_t* first = chain.Pixels(level);
  return {first, first + static_cast<size_t>(chain.Width(level)) * chain.Height(level) * bytes};
}

struct Shape {
  Format format;
  uint32_t width, height;
  int32_t levels;
};

// The level count and sizes follow the halving, down to one pixel on the longer side.
TEST(MipChainTest, HasALevelForEachHalvingDownToOnePixel) {
  for (const Shape& s : {Shape{Format::kA8, 8, 8, 3}, Shape{Format::kA8R8G8B8, 7, 5, 2},
                         Shape{Format::kX8R8G8B8, 1, 9, 3}, Shape{Format::kA8, 1024, 1024, 10}}) {
    MipChain chain(s.format, s.width, s.height);
    EXPECT_EQ(chain.Levels(), s.levels) << s.width << "x" << s.height;
    EXPECT_EQ(chain.Width(chain.Levels()) * chain.Height(chain.Levels()), 1u);
    EXPECT_EQ(chain.Width(1), std::max<uint32_t>(1, s.width / 2));
  }
  EXPECT_TRUE(MipChain::Handles(Format::kA8));
  EXPECT_FALSE(MipChain::Handles(Format::kA4R4G4B4));
  EXPECT_FALSE(MipChain::Handles(Format::kR5G6B5));
}

// Each pixel above is the rounded average of the 2 x 2 below it: stripes of 0 and 255 average
// to 128 (255 * 2 / 4 rounded), and so does everything above them.
TEST(MipChainTest, AveragesTwoByTwoRounded) {
  std::optional<PixelStore> level0 = PixelStore::Create(Format::kA8, 8, 4);
  ASSERT_TRUE(level0);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) level0->Row(y)[x] = x % 2 == 0 ? 0 : 255;
  }
  MipChain chain(Format::kA8, 8, 4);
  int32_t calls = 0;
  chain.Remake(*level0, Whole(*level0), [&](int32_t level, const PixelRect& rect, const uint8_t*) {
    ++calls;
    EXPECT_EQ(rect, (PixelRect{0, 0, static_cast<int32_t>(chain.Width(level)),
                               static_cast<int32_t>(chain.Height(level))}));
  });
  EXPECT_EQ(calls, chain.Levels());
  for (int32_t level = 1; level <= chain.Levels(); ++level) {
    for (uint8_t value : LevelBytes(chain, level, 1)) EXPECT_EQ(value, 128) << "level " << level;
  }
}

// Remaking above a changed rectangle gives what remaking the whole chain gives, and reports only
// the pixels above the change; a change wholly in a dropped odd column reaches nothing.
TEST(MipChainTest, RemakingAboveAChangeMatchesRemakingEverything) {
  struct Case {
    Format format;
    uint32_t width, height;
    PixelRect change;
    PixelRect reportedAtLevel1;
  };
  for (const Case& c : {Case{Format::kA8, 16, 16, {5, 3, 7, 4}, {2, 1, 4, 2}},
                        Case{Format::kA8R8G8B8, 7, 5, {0, 0, 1, 1}, {0, 0, 1, 1}},
                        Case{Format::kX8R8G8B8, 9, 1, {3, 0, 8, 1}, {1, 0, 4, 1}},
                        Case{Format::kA8, 7, 6, {6, 0, 7, 6}, {}}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::optional<PixelStore> level0 = PixelStore::Create(c.format, c.width, c.height);
    ASSERT_TRUE(level0);
    const int32_t bytes = BytesPerPixel(c.format);
    FillNoise(*level0, 1);
    MipChain partial(c.format, c.width, c.height);
    partial.Remake(*level0, Whole(*level0), [](int32_t, const PixelRect&, const uint8_t*) {});
    for (int32_t y = c.change.top; y < c.change.bottom; ++y) {
      for (int32_t x = c.change.left * bytes; x < c.change.right * bytes; ++x) {
        level0->Row(static_cast<uint32_t>(y))[x] ^= 0x5A;
      }
    }
    PixelRect level1;
    partial.Remake(*level0, c.change, [&](int32_t level, const PixelRect& rect, const uint8_t*) {
      if (level == 1) level1 = rect;
    });
    EXPECT_EQ(level1, c.reportedAtLevel1);
    MipChain whole(c.format, c.width, c.height);
    whole.Remake(*level0, Whole(*level0), [](int32_t, const PixelRect&, const uint8_t*) {});
    for (int32_t level = 1; level <= whole.Levels(); ++level) {
      EXPECT_EQ(LevelBytes(partial, level, bytes), LevelBytes(whole, level, bytes))
          << "level " << level;
    }
  }
}

}  // namespace
}  // namespace video
