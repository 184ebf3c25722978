// Runs kvr-text-frames in each font form and checks, frame by frame, which characters of the
// line have ink: the reveal order worked out here from the timing rules alone (a character when
// more than 50 ms have passed since the last one came into view, a word's ruby in the frame after
// the word), against the pixels of the written frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/video/PictureDecoder.h"
#include "platform/video/PngFrameSink.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kFrames = 28;
constexpr int kFrameMs = 20, kDelayMs = 50;
constexpr int kLeft = 16, kTop = 28, kCell = 24, kRubyTop = kTop - 12;
constexpr uint32_t kBackground = 0x283C64;

// The line: 吾輩《わがはい》は猫《ねこ》である。 In order, what comes into view: base
// characters ('b') and ruby runs ('r'), each run right after the last character of its word.
constexpr char kOrder[] = "bbrbbrbbbb";
constexpr int kBaseCount = 8;
// The x range over which each ruby run stands.
constexpr int kRubyX[2][2] = {{16, 64}, {88, 112}};

// The frame in which each entry of kOrder comes into view (it is drawn from the next frame on):
// at most one a frame, a base character when more than the delay has passed since the last
// entry, a ruby run at once.
std::vector<int> AdmissionFrames() {
  std::vector<int> frames;
  int last = -1000;  // the clock starts a second in: the first character is due at once
  for (int frame = 0, next = 0; kOrder[next] != '\0'; ++frame) {
    const int now = frame * kFrameMs;
    if (kOrder[next] == 'r' || now - last > kDelayMs) {
      frames.push_back(frame);
      last = now;
      ++next;
    }
  }
  return frames;
}

struct Frame {
  uint32_t width = 0;
  std::vector<uint8_t> bgra;
  // Pixels of the rectangle clearly away from the background.
  int Ink(int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
        const int d[3] = {p[0] - static_cast<int>(kBackground & 255),
                          p[1] - static_cast<int>((kBackground >> 8) & 255),
                          p[2] - static_cast<int>(kBackground >> 16)};
        count += (std::abs(d[0]) > 48 || std::abs(d[1]) > 48 || std::abs(d[2]) > 48) ? 1 : 0;
      }
    }
    return count;
  }
};

Frame Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  std::string error;
  auto picture = video::PictureDecoder::Decode(bytes.data(), bytes.size(), &error);
  EXPECT_TRUE(picture.has_value()) << path << ": " << error;
  return picture ? Frame{picture->width, std::move(picture->pixels)} : Frame{};
}

class TextFramesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TextFramesTest, RevealsTheLineCharacterByCharacter) {
  TempFolder folder;
  const std::string command = std::string("'") + KVR_TEXT_FRAMES_PATH + "' " + GetParam() + " '" +
                              folder.Path() + "' " + std::to_string(kFrames) + " > /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  std::vector<int> base, ruby;
  const std::vector<int> admitted = AdmissionFrames();
  for (size_t i = 0; i < admitted.size(); ++i)
    (kOrder[i] == 'r' ? ruby : base).push_back(admitted[i]);
  ASSERT_EQ(base, (std::vector<int>{0, 3, 7, 10, 14, 17, 20, 23}));
  ASSERT_EQ(ruby, (std::vector<int>{4, 11}));
  for (int k = 0; k < kFrames; ++k) {
    const Frame frame = Load(folder / video::PngFrameSink::FileName(static_cast<uint64_t>(k) + 1));
    ASSERT_EQ(frame.width, 320u);
    // Inside each cell, clear of the neighbours' outline and shadow.
    for (int i = 0; i < kBaseCount; ++i) {
      const int x0 = kLeft + i * kCell;
      EXPECT_EQ(frame.Ink(x0 + 3, kTop + 3, x0 + kCell - 3, kTop + kCell - 3) > 8,
                base[static_cast<size_t>(i)] < k)
          << GetParam() << " frame " << k << " character " << i;
    }
    for (size_t r = 0; r < 2; ++r) {
      EXPECT_EQ(frame.Ink(kRubyX[r][0] + 1, kRubyTop - 1, kRubyX[r][1] - 1, kTop - 2) > 8,
                ruby[r] < k)
          << GetParam() << " frame " << k << " ruby " << r;
    }
    // Nothing below the line's shadow.
    EXPECT_EQ(frame.Ink(0, kTop + kCell + 3, 320, 72), 0) << GetParam() << " frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(FontForms, TextFramesTest,
                         ::testing::Values("spritefont", "spritefont2", "gdi"));

}  // namespace
