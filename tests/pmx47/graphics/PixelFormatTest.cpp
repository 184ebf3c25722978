/*
 * Checks the values ChannelMask::Compute derives from a channel's bit mask, then how PixelFormat
 * packs 32-bit ARGB colours into several layouts built from such masks.
 */
#include <gtest/gtest.h>

#include "pmx47/graphics/PixelFormat.h"

// An absent channel must be harmless in both directions: it extracts 0 and places no bits.
TEST(PixelFormatTest, ZeroMaskHasShift32AndPlacesNothing) {
  ChannelMask mask;
  mask.Compute(0, 32);
  EXPECT_EQ(mask.shift, 32);
  EXPECT_EQ(mask.loss, 8);
  EXPECT_EQ(mask.zeroLowBytes, 0);
  EXPECT_EQ(mask.alignedMask, 0u);
  EXPECT_EQ(mask.Extract(0xFFFFFFFFu), 0);
  EXPECT_EQ(mask.Place(0xFF), 0u);
}

TEST(PixelFormatTest, ComputesSixteenBitChannel) {
  ChannelMask mask;
  mask.Compute(0x7C00, 16);
  EXPECT_EQ(mask.shift, 10);
  EXPECT_EQ(mask.loss, 3);
  EXPECT_EQ(mask.shiftMinusLoss, 7);
  EXPECT_EQ(mask.zeroLowBytes, 1);
  EXPECT_EQ(mask.alignedMask, 0x1Fu);
  // The channel's mask without its lowest bit, repeated in both 16-bit halves.
  EXPECT_EQ(mask.halfMask, (0x3C00u << 16) | 0x3C00u);
  EXPECT_EQ(mask.replicatedMask, 0x7C007C007C007C00ull);
  EXPECT_EQ(mask.replicatedHalfMask, 0x3C003C003C003C00ull);
  EXPECT_EQ(mask.ExtractExpanded(0x7C00), 255);
  // Field value 16 widens by repeating its top bits: 16 << 3 | 16 >> 2 = 132 (0x84).
  EXPECT_EQ(mask.ExtractExpanded(0x4000), 0x84);
}

TEST(PixelFormatTest, PacksColoursIntoLayouts) {
  PixelFormat argb;
  argb.SetFromBitCount(32);
  EXPECT_EQ(argb.PackColor(0x80123456u), 0x80123456u);
  EXPECT_EQ(argb.replicatedRgbHalfMask, 0x007F7F7F007F7F7Full);
  EXPECT_EQ(argb.WithAlpha(0x11223344u, 0xFF), 0xFF223344u);

  PixelFormat r5g6b5;
  r5g6b5.Set(16, 0, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(r5g6b5.PackColor16(0xFFFFFFFFu), 0xFFFF);
  EXPECT_EQ(r5g6b5.PackColor16(0x00FF0000u), 0xF800);
  // No alpha channel: packing must not OR the alpha byte anywhere.
  EXPECT_EQ(r5g6b5.PackColor(0xFF000000u), 0u);

  PixelFormat x1r5g5b5;
  x1r5g5b5.SetFromBitCount(16);
  EXPECT_EQ(x1r5g5b5.PackColor16(0x0000FF00u), 0x03E0);
  EXPECT_EQ(x1r5g5b5.alpha.mask, 0u);

  PixelFormat palette;
  palette.SetFromBitCount(8);
  // Indexed pixels have no channels, so no mask bits are set.
  EXPECT_EQ(palette.allMask, 0u);
  EXPECT_EQ(palette.bitsPerPixel, 8);
}
