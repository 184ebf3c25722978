// Animation descriptions: the trailer they append is the one the engine's animation reader
// takes (cells in sheet order, the frame size, the times), and descriptions that do not fit the
// picture are refused with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pmx47/graphics/Animation.h"
#include "pmx47/graphics/Bitmap.h"
#include "tools/AnimationConfig.h"
#include "tools/BmpPictureWriter.h"

namespace kvr::tools {
namespace {

// A 90 by 20 BMP: room for three 30 by 20 cells in a row, or six 30 by 10 cells in two rows.
std::vector<uint8_t> Sheet() {
  return WriteBmpPicture(90, 20, std::vector<uint32_t>(90 * 20, 0xFF336699));
}

bool Build(const std::string& text, std::vector<uint8_t> picture, std::vector<uint8_t>& out,
           ConfigError& error) {
  ConfigText config;
  return config.Parse(text, AnimationKeys(), error) &&
         AnimatedPictureFromConfig(config, "button.bmp", std::move(picture), out, error);
}

TEST(AnimationConfigTest, TheTrailerIsTheOneTheEngineReads) {
  std::vector<uint8_t> out;
  ConfigError error;
  ASSERT_TRUE(
      Build("frame-width = 30\nframe-height = 10\nframes = 5\ncolumns = 3\n"
            "times = 100 | 200 | 300 | 400 | 500\n",
            Sheet(), out, error))
      << error.message;
  Animation animation;
  ASSERT_TRUE(animation.Parse(out.data(), out.size()));
  EXPECT_EQ(animation.FrameCount(), 5);
  EXPECT_EQ(animation.frameWidth.Get(), 30);
  EXPECT_EQ(animation.frameHeight.Get(), 10);
  const struct {
    int index;
    uint16_t x, y, time;
  } cells[] = {{0, 0, 0, 100}, {2, 60, 0, 300}, {3, 0, 10, 400}, {4, 30, 10, 500}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.index);
    const AnimeFrame* frame = animation.frameAccess.GetPointer(c.index);
    EXPECT_EQ(frame->sourceX, c.x);
    EXPECT_EQ(frame->sourceY, c.y);
    EXPECT_EQ(frame->time, c.time);
    EXPECT_EQ(frame->integer, c.index);
  }
  // The picture before the trailer still reads as it was.
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.SetFileImage(out));
  EXPECT_EQ(bitmap.Width(), 90);
}

// Without columns the picture's width decides; a row of more columns than frames still fits.
TEST(AnimationConfigTest, OneTimeServesEveryFrameAndTheColumnsFollowThePicture) {
  for (const char* columns : {"", "columns = 4\n"}) {
    SCOPED_TRACE(columns);
    std::vector<uint8_t> out;
    ConfigError error;
    ASSERT_TRUE(Build(
        std::string("frame-width = 30\nframe-height = 20\nframes = 3\ntimes = 50\n") + columns,
        Sheet(), out, error))
        << error.message;
    Animation animation;
    ASSERT_TRUE(animation.Parse(out.data(), out.size()));
    ASSERT_EQ(animation.FrameCount(), 3);
    EXPECT_EQ(animation.frameAccess.GetPointer(2)->sourceX, 60);
    EXPECT_EQ(animation.frameAccess.GetPointer(2)->time, 50);
  }
}

TEST(AnimationConfigTest, DescriptionsThatDoNotFitThePictureAreRefused) {
  std::vector<uint8_t> animated;
  ConfigError error;
  ASSERT_TRUE(Build("frame-width = 30\nframe-height = 20\nframes = 3\n", Sheet(), animated, error));
  const struct {
    std::string text;
    std::vector<uint8_t> picture;
    int line;
    const char* said;
  } cases[] = {
      {"frame-height = 20\nframes = 3\n", Sheet(), 0, "frame-width: is needed"},
      {"frame-width = 30\nframe-height = 20\nframes = 4\n", Sheet(), 0,
       "frames: 4 cells of 30x20, 3 a row, take 90x40 pixels; the picture has 90x20"},
      {"frame-width = 40\nframe-height = 20\nframes = 3\ncolumns = 3\n", Sheet(), 0,
       "take 120x20 pixels"},
      {"frame-width = 30\nframe-height = 20\nframes = 3\n\ntimes = 1 | 2\n", Sheet(), 5,
       "times: 2 times for 3 frames"},
      {"frame-width = 0\n", Sheet(), 1, "frame-width: 0 is out of range 1-65535"},
      {"frame-width = 30\nframe-height = 20\nframes = 3\n", animated, 0,
       "button.bmp already ends with an animation trailer"},
      {"frame-width = 30\nframe-height = 20\nframes = 3\n",
       {'B', 'M', 1, 2, 3},
       0,
       "button.bmp: the picture is no BMP the engine reads"},
      {"frame-width = 30\nframe-height = 20\nframes = 3\n",
       {'x', 'y', 'z'},
       0,
       "button.bmp: the picture does not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> out;
    EXPECT_FALSE(Build(c.text, c.picture, out, error));
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_NE(error.message.find(c.said), std::string::npos) << error.message;
  }
}

}  // namespace
}  // namespace kvr::tools
