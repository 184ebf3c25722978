/*
 * Checks how colours convert between packed 32-bit values, single channels and floats. Two float
 * paths round differently: FloatToColorByte drops the fraction and wraps, while FloatColor clamps
 * and rounds.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pmx47/graphics/ArgbColor.h"

TEST(ArgbColorTest, DefaultsAreOpaqueWhiteAndZeroPair) {
  EXPECT_EQ(ArgbColor().Packed(), 0xFFFFFFFFu);
  EXPECT_EQ(ColorChannel().Value(), 255);
  FloatPair pair;
  EXPECT_EQ(pair.x, 0.0f);
  EXPECT_EQ(pair.y, 0.0f);
}

TEST(ArgbColorTest, MemoryOrderIsBlueGreenRedAlpha) {
  const ArgbColor color(128, 255, 0, 0);
  EXPECT_EQ(color.Packed(), 0x80FF0000u);
  uint8_t bytes[4];
  std::memcpy(bytes, &color, 4);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 128);
  const ArgbColor back(0x80FF0000u);
  EXPECT_EQ(back.alpha.Value(), 128);
  EXPECT_EQ(back.red.Value(), 255);
  EXPECT_EQ(back.green.Value(), 0);
  EXPECT_EQ(back.blue.Value(), 0);
}

TEST(ArgbColorTest, ChannelsKeepLowEightBits) {
  ArgbColor color;
  // The channels keep the value modulo 256: 300 becomes 44, -1 becomes 255 and 256 becomes 0.
  color.Set(300, -1, 256, 7);
  EXPECT_EQ(color.alpha.Value(), 44);
  EXPECT_EQ(color.red.Value(), 255);
  EXPECT_EQ(color.green.Value(), 0);
  EXPECT_EQ(color.blue.Value(), 7);
}

TEST(ArgbColorTest, FloatConversions) {
  struct Case {
    float value;
    uint8_t expected;
  };
  // The value times 255 is cut to an integer and its low byte kept: 0.5 gives 127.5, so 127; 2.0
  // gives 510, so 254; -1.0 gives -255, so 1. Huge values and NaN give 0.
  const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {2.0f, 254},
                        {0.0f, 0},   {-1.0f, 1},  {1e30f, 0},    {__builtin_nanf(""), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToColorByte(c.value), c.expected) << c.value;
  }
  const ArgbColor color = ArgbColor::FromFloats(1.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(color.Packed(), 0xFF7F00FFu);
}

TEST(ArgbColorTest, ToFloatsOptionallySwapsRedAndBlue) {
  const ArgbColor red(255, 255, 0, 0);
  const FloatColor plain = red.ToFloats(false);
  EXPECT_EQ(plain.r, 1.0f);
  EXPECT_EQ(plain.g, 0.0f);
  EXPECT_EQ(plain.b, 0.0f);
  EXPECT_EQ(plain.a, 1.0f);
  const FloatColor swapped = red.ToFloats(true);
  EXPECT_EQ(swapped.r, 0.0f);
  EXPECT_EQ(swapped.b, 1.0f);
}

TEST(ArgbColorTest, FloatColorClampsAndRounds) {
  FloatColor color{2.0f, -1.0f, 0.5f, 1.0f};
  // Red 2.0 clamps to FF, green -1.0 to 00, and blue 0.5 rounds 127.5 up to 80 hex.
  EXPECT_EQ(color.ToArgb(), 0xFFFF0080u);
}
