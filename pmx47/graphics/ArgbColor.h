#pragma once

#include <cstdint>

// Colours as the graphics library passes them around: one 32-bit value whose bytes in memory are
// blue, green, red, alpha (0xAARRGGBB read as a little-endian word), the layout of a vertex colour.

// One colour byte. A new channel is 255.
class ColorChannel {
 public:
  ColorChannel() = default;
  explicit ColorChannel(uint8_t value) : value_(value) {}

  // Keeps the low 8 bits of the value without clamping: 256 becomes 0 and -1 becomes 255.
  ColorChannel& Assign(int value) {
    value_ = static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu);
    return *this;
  }
  float ToFloat() const { return static_cast<float>(value_) / 255.0f; }
  uint8_t Value() const { return value_; }

 private:
  uint8_t value_ = 255;
};

// The low 8 bits of value * 255 truncated toward zero (1.0 gives 255, 0.5 gives 127, 2.0 gives
// 254). Values whose product does not fit an int (including NaN) give 0 instead of undefined
// behaviour.
uint8_t FloatToColorByte(float value);

// Four floats red, green, blue, alpha, nominally 0 to 1: the text colour of the sprite fonts.
struct FloatColor {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  // Packs to 0xAARRGGBB: each channel clamped to 0..1, then channel * 255 + 0.5 truncated.
  uint32_t ToArgb() const;
};

class ArgbColor {
 public:
  // Opaque white.
  ArgbColor() = default;
  // From a packed 0xAARRGGBB value.
  explicit ArgbColor(uint32_t packed) { SetPacked(packed); }
  // Each argument keeps its low 8 bits (ColorChannel::Assign).
  ArgbColor(int alpha, int red, int green, int blue) { Set(alpha, red, green, blue); }

  void Set(int alpha, int red, int green, int blue);
  void SetPacked(uint32_t packed);
  static ArgbColor FromFloats(float alpha, float red, float green, float blue);

  uint32_t Packed() const {
    return (static_cast<uint32_t>(alpha.Value()) << 24) |
           (static_cast<uint32_t>(red.Value()) << 16) |
           (static_cast<uint32_t>(green.Value()) << 8) | blue.Value();
  }
  // Red, green, blue, alpha as 0..1; with swapRedBlue the first float comes from blue and the
  // third from red.
  FloatColor ToFloats(bool swapRedBlue) const;

  // Memory order: blue, green, red, alpha.
  ColorChannel blue;
  ColorChannel green;
  ColorChannel red;
  ColorChannel alpha;
};
static_assert(sizeof(ArgbColor) == 4, "ArgbColor is one 32-bit colour");

// Two floats, x then y: scales and centres of sprites, effects and text.
struct FloatPair {
  FloatPair() = default;
  FloatPair(float xValue, float yValue) : x(xValue), y(yValue) {}
  void Set(float xValue, float yValue) {
    x = xValue;
    y = yValue;
  }
  float x = 0.0f;
  float y = 0.0f;
};
