/*
 * Derives shifts, losses and averaging masks from a layout's channel masks, and uses them to pack
 * and unpack colours. PixelFormat::Set runs Compute on each channel and then combines the results;
 * the bit-count and bitmap-header forms both end in it. Packing and extraction read these derived
 * fields, so a layout must be set first.
 */
#include "pmx47/graphics/PixelFormat.h"

#include <bit>

#include "pmx47/graphics/BitmapHeaders.h"

namespace {

uint32_t ShiftLeft(uint32_t value, int32_t shift) {
  return (shift >= 0 && shift < 32) ? value << shift : 0;
}

uint32_t ShiftRight(uint32_t value, int32_t shift) {
  return (shift >= 0 && shift < 32) ? value >> shift : 0;
}

}  // namespace

void ChannelMask::Compute(uint32_t channelMask, int32_t bitsPerPixel) {
  mask = channelMask;
  // Drops the channel's top bit: 0x7C00 gives 0x3E00 & 0x7C00 = 0x3C00. A pixel shifted right by
  // one and masked with this has each channel halved, without the bit that slid in from the
  // channel above.
  halfMask = (mask >> 1) & mask;
  shift = std::countr_zero(mask);  // 32 for a zero mask
  // Counts the unbroken run of ones from the mask's lowest set bit. For 0x7C00 the shift is 10 and
  // the run 5, so loss is 3, shiftMinusLoss 7 and zeroLowBytes 1.
  const int32_t ones = std::countr_one(ShiftRight(mask, shift));
  loss = 8 - ones;
  shiftMinusLoss = shift - loss;
  zeroLowBytes = mask == 0 ? 0 : shift / 8;
  alignedMask = ShiftRight(mask, shift);
  if (bitsPerPixel == 16) {
    const uint64_t wide = mask;
    replicatedMask = wide | wide << 16 | wide << 32 | wide << 48;
    halfMask |= halfMask << 16;
  } else if (bitsPerPixel == 24 || bitsPerPixel == 32) {
    const uint64_t wide = mask;
    replicatedMask = wide | wide << 32;
  }
  replicatedHalfMask = (replicatedMask >> 1) & replicatedMask;
}

uint8_t ChannelMask::Extract(uint32_t pixel) const {
  return static_cast<uint8_t>(ShiftRight(pixel & mask, shift));
}

uint32_t ChannelMask::Place(uint32_t value8) const {
  // A negative loss means a channel wider than 8 bits, whose extra low bits become zero. With mask
  // 0x7C00, 255 is reduced to 31 and lands as 0x7C00.
  const uint32_t reduced = loss >= 0 ? ShiftRight(value8 & 0xFFu, loss) : value8 << -loss;
  return ShiftLeft(reduced, shift) & mask;
}

uint32_t ChannelMask::PlaceAligned(uint32_t value) const {
  return ShiftLeft(value, shift) & mask;
}

uint8_t ChannelMask::ExtractExpanded(uint32_t pixel) const {
  const uint32_t bits = ShiftRight(pixel & mask, shift);
  const int32_t width = 8 - loss;
  if (mask == 0 || width <= 0) {
    return 0;
  }
  if (width >= 8) {
    return static_cast<uint8_t>(ShiftRight(bits, width - 8));
  }
  // Repeat the top bits into the lower ones: 5 bits abcde become abcdeabc.
  uint32_t value = bits << (8 - width);
  // From 4 bits up one pass fills the byte; a 1-bit channel takes seven, growing 128 to 192, 224
  // and finally 255.
  for (int32_t filled = width; filled < 8; filled += width) {
    value |= ShiftRight(value, width);
  }
  return static_cast<uint8_t>(value & 0xFFu);
}

bool PixelFormat::Set(int32_t bits, uint32_t alphaMask, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask) {
  bitsPerPixel = bits;
  red.Compute(redMask, bits);
  green.Compute(greenMask, bits);
  blue.Compute(blueMask, bits);
  alpha.Compute(alphaMask, bits);
  rgbHalfMask = red.halfMask | green.halfMask | blue.halfMask;
  allMask = alphaMask | redMask | greenMask | blueMask;
  rgbMask = redMask | greenMask | blueMask;
  // In 16-bit layouts the half masks already hold two copies, so doubling them covers four pixels;
  // at 24 and 32 bits it covers two.
  const uint64_t half = rgbHalfMask;
  replicatedRgbHalfMask = half | half << 32;
  return true;
}

void PixelFormat::SetFromBitCount(int32_t bits) {
  switch (bits) {
    case 16:
      Set(bits, 0, 0x7C00, 0x03E0, 0x001F);
      return;
    case 24:
      Set(bits, 0, 0xFF0000, 0xFF00, 0xFF);
      return;
    case 32:
      Set(bits, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF);
      return;
    default:
      Set(bits, 0, 0, 0, 0);
      return;
  }
}

bool PixelFormat::SetFromBitmapHeader(const BitmapInfoHeader* header) {
  if (header == nullptr) {
    return false;
  }
  SetFromBitCount(header->bitCount);
  return true;
}

// Nothing is reduced or masked here. A layout without alpha has alpha shift 32, so ShiftLeft turns
// the top byte into 0.
uint32_t PixelFormat::PackColor(uint32_t argb) const {
  return ShiftLeft(argb >> 24, alpha.shift) | ShiftLeft((argb >> 16) & 0xFF, red.shift) |
         ShiftLeft((argb >> 8) & 0xFF, green.shift) | ShiftLeft(argb & 0xFF, blue.shift);
}

uint16_t PixelFormat::PackColor16(uint32_t argb) const {
  return static_cast<uint16_t>(red.Place((argb >> 16) & 0xFF) | green.Place((argb >> 8) & 0xFF) |
                               blue.Place(argb & 0xFF));
}

// Alpha goes to the top byte whatever the alpha mask is, and bits of alphaValue above the low
// eight are shifted out.
uint32_t PixelFormat::WithAlpha(uint32_t pixel, uint32_t alphaValue) const {
  return (alphaValue << 24) | (pixel & rgbMask);
}
