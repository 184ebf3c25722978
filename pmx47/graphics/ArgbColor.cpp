/*
 * Converts colours between packed words, byte channels and floats. Two roundings are in use:
 * ArgbColor::FromFloats goes through FloatToColorByte, which truncates and wraps, while
 * FloatColor::ToArgb goes through UnitToByte, which clamps and rounds. So 0.5 becomes 127 on the
 * first path and 128 on the second.
 */
#include "pmx47/graphics/ArgbColor.h"

#include <cmath>

uint8_t FloatToColorByte(float value) {
  const double scaled = static_cast<double>(value * 255.0f);
  // Out-of-range conversions are undefined in C++; keep the low byte of the truncated value
  // where it exists and give 0 otherwise.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0) {
    return 0;
  }
  // The int32_t step keeps the sign before the low byte is taken: -1.0 gives -255, whose low byte
  // is 1.
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu);
}

namespace {

uint32_t UnitToByte(float value) {
  // The negated comparison also catches NaN, which would otherwise reach the integer conversion
  // below.
  if (!(value > 0.0f)) {
    return 0;
  }
  if (value >= 1.0f) {
    return 255;
  }
  return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

}  // namespace

uint32_t FloatColor::ToArgb() const {
  return (UnitToByte(a) << 24) | (UnitToByte(r) << 16) | (UnitToByte(g) << 8) | UnitToByte(b);
}

void ArgbColor::Set(int alphaValue, int redValue, int greenValue, int blueValue) {
  alpha.Assign(alphaValue);
  red.Assign(redValue);
  green.Assign(greenValue);
  blue.Assign(blueValue);
}

void ArgbColor::SetPacked(uint32_t packed) {
  Set(static_cast<int>(packed >> 24), static_cast<int>((packed >> 16) & 0xFF),
      static_cast<int>((packed >> 8) & 0xFF), static_cast<int>(packed & 0xFF));
}

ArgbColor ArgbColor::FromFloats(float alphaValue, float redValue, float greenValue,
                                float blueValue) {
  ArgbColor color;
  color.alpha = ColorChannel(FloatToColorByte(alphaValue));
  color.red = ColorChannel(FloatToColorByte(redValue));
  color.green = ColorChannel(FloatToColorByte(greenValue));
  color.blue = ColorChannel(FloatToColorByte(blueValue));
  return color;
}

FloatColor ArgbColor::ToFloats(bool swapRedBlue) const {
  FloatColor result;
  result.r = swapRedBlue ? blue.ToFloat() : red.ToFloat();
  result.g = green.ToFloat();
  result.b = swapRedBlue ? red.ToFloat() : blue.ToFloat();
  result.a = alpha.ToFloat();
  return result;
}
