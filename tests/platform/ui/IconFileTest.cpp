/*
 * Builds icon files in memory with WriteIconFile and reads them back through IconFile::Read,
 * asking for 16 by 16 pixels each time. Pixels are 0xAARRGGBB values stored row by row from the
 * top, and At picks one out. The tests go from the pixel formats through the choice among several
 * pictures and the transparency mask to damaged files. The last two change bytes at fixed places,
 * so they depend on the layout the writer produces.
 */
#include <gtest/gtest.h>

#include "platform/ui/IconFile.h"
#include "tools/IconFileWriter.h"

namespace kvr::ui {
namespace {

using tools::IconPicture;
using tools::WriteIconFile;

constexpr uint32_t kRed = 0xFFE01010u, kGreen = 0xFF10C020u, kBlue = 0xFF2030F0u;

IconPicture Filled(int32_t side, int32_t bitCount, uint32_t argb) {
  return {side, side, bitCount, std::vector<uint32_t>(static_cast<size_t>(side) * side, argb)};
}

// Four quadrants (red, green / blue, transparent) with one white pixel at (1, 2).
IconPicture Quadrants(int32_t side, int32_t bitCount) {
  IconPicture picture = Filled(side, bitCount, 0);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const bool right = x >= side / 2, bottom = y >= side / 2;
      picture.argb[static_cast<size_t>(y * side + x)] = !bottom ? (right ? kGreen : kRed)
                                                        : right ? 0u
                                                                : kBlue;
    }
  }
  // The place tells directions apart: with x and y swapped the pixel would be at (2, 1), and in a
  // 16 by 16 picture turned upside down at (1, 13).
  picture.argb[static_cast<size_t>(2 * side + 1)] = 0xFFFFFFFFu;
  return picture;
}

uint32_t At(const IconImage& image, int32_t x, int32_t y) {
  return image.argb[static_cast<size_t>(y * image.width + x)];
}

TEST(IconFileTest, EveryPictureFormatReadsToTheSamePixels) {
  struct Case {
    const char* name;
    int32_t bitCount;
  };
  // The picture has only four opaque colours, so a 4-bit palette of 16 holds them exactly and all
  // formats can be held to the same values. A bit count of 0 selects PNG.
  const Case cases[] = {{"32-bit", 32}, {"24-bit with mask", 24}, {"4-bit", 4}, {"PNG", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = WriteIconFile({Quadrants(16, c.bitCount)});
    ASSERT_FALSE(file.empty());
    std::string why;
    const auto image = IconFile::Read(file, 16, 16, &why);
    ASSERT_TRUE(image) << why;
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->height, 16);
    EXPECT_EQ(At(*image, 0, 0), kRed);
    EXPECT_EQ(At(*image, 15, 0), kGreen);
    EXPECT_EQ(At(*image, 0, 15), kBlue);
    EXPECT_EQ(At(*image, 1, 2), 0xFFFFFFFFu);
    // Only the alpha is compared; the colour bits of a transparent pixel are left open here.
    EXPECT_EQ(At(*image, 15, 15) >> 24, 0u);  // transparent
  }
}

TEST(IconFileTest, TheNearestEntryIsTakenAndScaled) {
  struct Case {
    const char* name;
    std::vector<IconPicture> pictures;
    uint32_t color;
  };
  // Size is decided before colour depth: the exact 16 wins with 24 bits against 32, and 8 with 4
  // bits wins against 4 with 32. A larger picture goes before a smaller one even when the smaller
  // is nearer: for 16, the 32 is taken although 8 is only 8 away. Depth counts only between equal
  // sizes.
  const Case cases[] = {
      {"the exact size",
       {Filled(32, 32, kRed), Filled(16, 24, kGreen), Filled(48, 32, kBlue)},
       kGreen},
      {"the smallest larger",
       {Filled(48, 32, kBlue), Filled(32, 24, kRed), Filled(8, 32, kGreen)},
       kRed},
      {"the largest smaller", {Filled(4, 32, kBlue), Filled(8, 4, kGreen)}, kGreen},
      {"more colours among equals", {Filled(16, 4, kBlue), Filled(16, 32, kRed)}, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto image = IconFile::Read(WriteIconFile(c.pictures), 16, 16, &why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(At(*image, 7, 7), c.color);
  }
  // Halving takes every second pixel: the white pixel at (1, 2) of the 32 by 32 picture is lost,
  // the quadrants stay.
  std::string why;
  const auto half = IconFile::Read(WriteIconFile({Quadrants(32, 32)}), 16, 16, &why);
  ASSERT_TRUE(half) << why;
  // These pixels sit where a slip of one would show. (0, 1) comes from (0, 2), beside the white
  // pixel; (8, 7) comes from (16, 14), in the first column of the right half; (7, 8) comes from
  // (14, 16), in the first row of the bottom half.
  EXPECT_EQ(At(*half, 0, 1), kRed);
  EXPECT_EQ(At(*half, 8, 7), kGreen);
  EXPECT_EQ(At(*half, 7, 8), kBlue);
}

TEST(IconFileTest, A32BitPictureWithoutAlphaTakesTheMask) {
  IconPicture picture = Quadrants(16, 24);
  std::vector<uint8_t> file = WriteIconFile({picture});
  // Rewrite it as 32 bits with every alpha 0: the colours stay, the mask decides.
  picture.bitCount = 32;
  // An opaque pixel keeps its colour and loses its alpha, as 0xFFE01010 becomes 0x00E01010; a
  // transparent one becomes 0 throughout.
  for (uint32_t& argb : picture.argb) argb = (argb >> 24) == 0 ? 0x00000000u : argb & 0xFFFFFFu;
  file = WriteIconFile({picture});
  // The writer's mask comes from alpha, so every pixel is marked transparent there; clear the
  // mask of the top half (rows are stored bottom up: the top half is the mask's second half).
  const size_t maskStart = file.size() - 16 * 4, topHalf = maskStart + 8 * 4;
  std::fill(file.begin() + static_cast<std::ptrdiff_t>(topHalf), file.end(), 0);
  std::string why;
  const auto image = IconFile::Read(file, 16, 16, &why);
  ASSERT_TRUE(image) << why;
  EXPECT_EQ(At(*image, 0, 0), kRed);
  // The file still holds blue here with alpha 0, so a masked pixel loses its colour too.
  EXPECT_EQ(At(*image, 0, 15), 0u);
}

TEST(IconFileTest, DamagedFilesAreRefusedWithTheReason) {
  const std::vector<uint8_t> good = WriteIconFile({Quadrants(16, 4), Quadrants(32, 24)});
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    const char* reason;
  };
  // The header takes 6 bytes and each directory entry 16, with the picture's offset at byte 12 of
  // its entry. So f[6 + 12] is the low byte of the first picture's offset, used alone as an index,
  // which needs that offset to stay below 256. Added to it, 14, 16, 5 and 32 reach fields of the
  // bitmap header: a 2 in the width's second byte makes 16 into 528, and 17 colours are one more
  // than 4 bits can number.
  const Case cases[] = {
      {"a cursor file", [](std::vector<uint8_t>& f) { f[2] = 2; }, "not an icon file"},
      {"no pictures", [](std::vector<uint8_t>& f) { f[4] = 0; }, "holds no picture"},
      {"more entries than bytes", [](std::vector<uint8_t>& f) { f[4] = f[5] = 0xFF; },
       "directory runs past the end"},
      {"a picture past the end", [](std::vector<uint8_t>& f) { f[6 + 12 + 3] = 0x10; },
       "lies past the end"},
      {"16-bit pixels", [](std::vector<uint8_t>& f) { f[f[6 + 12] + 14] = 16; },
       "pixel format icons do not use"},
      {"compressed", [](std::vector<uint8_t>& f) { f[f[6 + 12] + 16] = 1; },
       "pixel format icons do not use"},
      {"too wide", [](std::vector<uint8_t>& f) { f[f[6 + 12] + 5] = 2; }, "impossible size"},
      {"too many colours", [](std::vector<uint8_t>& f) { f[f[6 + 12] + 32] = 17; },
       "too many colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    c.damage(file);
    std::string why;
    EXPECT_FALSE(IconFile::Read(file, 16, 16, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // Every shorter file is read or refused, never read past its end (the sanitizers watch).
  for (size_t size = 0; size < good.size(); ++size) {
    std::string why;
    const auto image = IconFile::Read(std::span<const uint8_t>(good.data(), size), 16, 16, &why);
    // A cut in the second picture may leave the first one readable, so success is allowed; a
    // refusal must still give its reason.
    if (!image) {
      EXPECT_FALSE(why.empty()) << size;
    }
  }
}

}  // namespace
}  // namespace kvr::ui
