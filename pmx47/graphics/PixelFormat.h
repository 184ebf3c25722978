#pragma once

#include <cstdint>

// The channel layout of a pixel store (textures, surfaces, bitmaps), with the derived masks the
// pixel routines use to average and blend several pixels per machine word.

// One colour channel of a layout. A zero mask has shift 32 and loss 8; every use of the shift
// goes through Extract/Place, which treat a shift of 32 or more as "no bits" instead of
// shifting a 32-bit value by its width.
struct ChannelMask {
  uint32_t mask = 0;
  uint32_t alignedMask = 0;    // mask >> shift
  uint32_t halfMask = 0;       // (mask >> 1) & mask; 16-bit layouts repeat it in the upper half
  int32_t shift = 0;           // zero bits below the mask, 32 for a zero mask
  int32_t loss = 0;            // 8 minus the bits in the mask (negative for wider channels)
  int32_t shiftMinusLoss = 0;  // shift - loss
  int32_t zeroLowBytes = 0;    // whole zero bytes below the mask, 0 for a zero mask
  uint64_t replicatedMask = 0;
  uint64_t replicatedHalfMask = 0;

  void Compute(uint32_t channelMask, int32_t bitsPerPixel);
  // (pixel & mask) >> shift as a byte; 0 for a zero mask.
  uint8_t Extract(uint32_t pixel) const;
  // An 8-bit channel value reduced by the loss and moved to the channel's bits.
  uint32_t Place(uint32_t value8) const;
  // A value already at the channel's width moved to its bits (value << shift, masked).
  uint32_t PlaceAligned(uint32_t value) const;
  // The channel's bits of the pixel widened to 8 bits by repeating the top bits (5-bit 31
  // gives 255); a zero mask gives 0.
  uint8_t ExtractExpanded(uint32_t pixel) const;
};

struct BitmapInfoHeader;

class PixelFormat {
 public:
  // All masks 0 and 0 bits per pixel.
  PixelFormat() = default;

  bool Set(int32_t bitsPerPixel, uint32_t alphaMask, uint32_t redMask, uint32_t greenMask,
           uint32_t blueMask);
  // Layout from a bit count as a bitmap header gives it: 16 X1R5G5B5 (no alpha), 24 R8G8B8,
  // 32 A8R8G8B8, anything else zero masks.
  void SetFromBitCount(int32_t bitsPerPixel);
  [[nodiscard]] bool SetFromBitmapHeader(const BitmapInfoHeader* header);

  // (a << alpha shift) | (r << red shift) | ... for layouts with 8-bit channels.
  uint32_t PackColor(uint32_t argb) const;
  // Each of red, green, blue reduced by its loss and moved into place (alpha dropped).
  uint16_t PackColor16(uint32_t argb) const;
  // (alpha << 24) | the colour channels' bits of the pixel.
  uint32_t WithAlpha(uint32_t pixel, uint32_t alpha) const;
  // The masks of 32-bit ARGB with an alpha channel: bytes blue, green, red, alpha.
  bool IsArgb32() const {
    return alpha.mask == 0xFF000000u && red.mask == 0x00FF0000u && green.mask == 0x0000FF00u &&
           blue.mask == 0x000000FFu;
  }

  ChannelMask red;
  ChannelMask green;
  ChannelMask blue;
  ChannelMask alpha;
  int32_t bitsPerPixel = 0;
  uint32_t rgbHalfMask = 0;
  uint32_t allMask = 0;
  uint32_t rgbMask = 0;
  uint64_t replicatedRgbHalfMask = 0;
  // The colour key repeated over 64 bits (set by Bitmap::SetColorKey).
  uint64_t replicatedColorKey = 0;
};
