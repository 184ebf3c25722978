/*
 * Checks ImageEffect::Apply by filling small bitmaps with known stored values, blending one into
 * another and comparing single pixels with numbers worked out beforehand. MakeFilled builds the
 * pictures through StorePixel, Blend locks them and applies one type, and PixelAt reads the result
 * back through LoadPixel in the bitmap's own format. Two tests walk tables of types, one between
 * 32-bit pictures at several widths, one over pairs of depths; the other two cover extreme alphas,
 * refused calls, scaling and sub-rectangles. A blend changes its target in place, so some checks
 * refill it first and others build on what the previous blend left.
 */
#include <gtest/gtest.h>

#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/ImageEffect.h"

namespace {

// Writes bits / 8 bytes, lowest first: 0xFF2040C0 becomes C0 40 20 FF at 32 bits, and 0x7D00
// becomes 00 7D at 16. Bits of the value above the depth are dropped. Going byte by byte also
// serves 24-bit pixels, which no standard integer type fits, and needs no alignment of p.
void StorePixel(uint8_t* p, int32_t bits, uint32_t value) {
  for (int32_t i = 0; i < bits / 8; ++i) {
    p[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The inverse of StorePixel. Bytes the depth lacks stay 0, so expected values for 24-bit pixels
// carry no alpha. The cast comes before the shift because a byte promoted to int and shifted by 24
// could reach the sign bit.
uint32_t LoadPixel(const uint8_t* p, int32_t bits) {
  uint32_t value = 0;
  for (int32_t i = 0; i < bits / 8; ++i) {
    value |= static_cast<uint32_t>(p[i]) << (8 * i);
  }
  return value;
}

// A bitmap of one repeated stored pixel value; 8-bit images get palette entry 1 = (255, 64, 0).
void MakeFilled(Bitmap& bitmap, int32_t width, int32_t height, int32_t bits, uint32_t value) {
  // Fatal assertions need a function returning void, so the bitmap comes in by reference. The
  // tests call this again on a bitmap already in use to give it a new picture.
  ASSERT_TRUE(bitmap.Create(width, height, bits, 4));
  // At 8 bits the stored value is a palette index, so filling with 1 selects this entry, which has
  // the same red, green and blue as kSource.
  if (bits == 8) {
    ASSERT_TRUE(bitmap.SetPaletteEntry(1, 255, 64, 0));
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      StorePixel(bitmap.Row(y) + x * (bits / 8), bits, value);
    }
  }
}

// Returns the raw stored value at the bitmap's own depth, a palette index at 8 bits, so expected
// values must be written in the target's format.
uint32_t PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
  return LoadPixel(bitmap.Row(y) + x * (bitmap.BitsPerPixel() / 8), bitmap.BitsPerPixel());
}

// Runs one blend of whole images; false when Apply refused.
bool Blend(Bitmap& target, Bitmap* source, int type, uint32_t color,
           const Rect& targetRect = Rect(), const Rect& sourceRect = Rect()) {
  // Both guards are built before the effect takes the lock pointers, and as locals they last until
  // Apply has returned. A null source still gets a guard, but the effect then receives a null
  // source pointer.
  BitmapLockGuard targetLock(&target, targetRect);
  BitmapLockGuard sourceLock(source, sourceRect);
  // A non-fatal check, because ASSERT_TRUE cannot be used in a function that returns bool. The
  // source's lock is not checked here, as a null source is a valid case for the colour types.
  EXPECT_TRUE(targetLock.IsLocked());
  ImageEffect effect;
  effect.destination = &target.GetLock();
  effect.source = source != nullptr ? &source->GetLock() : nullptr;
  effect.color = ArgbColor(color);
  return effect.Apply(type);
}

// The alphas of the three constants differ (128, 255, 192), so a result shows which one weighted
// it: a pair's red is (255 * 128 + 32 * 128) >> 8 = 143 (0x8F) under type 0, by the source's
// alpha, but (255 * 192 + 32 * 64) >> 8 = 199 (0xC7) under type 2, by the colour's.
constexpr uint32_t kSource = 0x80FF4000u;  // alpha 128, red 255, green 64, blue 0
// Alpha 255, red 32, green 64, blue 192.
constexpr uint32_t kTarget = 0xFF2040C0u;
// Alpha 192, red 128, green 96, blue 64.
constexpr uint32_t kColor = 0xC0806040u;

}  // namespace

// Between 32-bit pictures the pixels of a row go in pairs and an odd last pixel alone, each by
// its own arithmetic (see ImageEffect). Worked for type 4: A = Sa = 128, X = S * C >> 8 = (255 *
// 128 >> 8, 64 * 96 >> 8, 0) = (127, 24, 0); a pair's red (127 * 128 + 32 * 128) >> 8 = 79
// (0x4F) with alpha 0, the odd pixel's (32 * 127 >> 8) + (127 * 128 >> 8) = 15 + 63 = 78 (0x4E)
// with alpha 255.
TEST(ImageEffectTest, EveryTypeOnThirtyTwoBitImages) {
  // The stored results for a pixel inside a pair and for the odd last pixel of a row. They agree
  // only for types 10 to 12, which do no weighting.
  struct Case {
    int type;
    uint32_t pair, odd;
  };
  // The weight A is the source's alpha under types 0, 1, 4 and 9, the colour's under 2, 3 and 8,
  // and 128 * 192 >> 8 = 96 under 5, 6 and 7. What is blended in is S under 0, 2 and 5, C under 1,
  // 3 and 7, S * C >> 8 under 4, 6 and 8, and 255 - S under 9. Type 10 stores S, 11 stores S | C
  // and 12 stores C. So type 5 gives a pair's red as (255 * 96 + 32 * 160) >> 8 = 115 (0x73).
  const Case cases[] = {
      {0, 0x008F4060u, 0xFF8E3F5Fu},  {1, 0x00505080u, 0xFF4F4F7Fu},
      {2, 0x00C74030u, 0xFFC63F2Fu},  {3, 0x00685860u, 0xFF67575Fu},
      {4, 0x004F2C60u, 0xFF4E2B5Fu},  {5, 0x00734078u, 0xFF723F77u},
      {6, 0x00433178u, 0xFF423077u},  {7, 0x00444C90u, 0xFF434B8Fu},
      {8, 0x00672230u, 0xFF66212Fu},  {9, 0x000F7FDEu, 0xFF0F7EDEu},
      {10, 0x80FF4000u, 0x80FF4000u}, {11, 0xC0FF6040u, 0xC0FF6040u},
      {12, 0xC0806040u, 0xC0806040u},
  };
  for (const Case& c : cases) {
    // Widths 1 to 5 cover single pixels, pairs and odd ends alike.
    for (int32_t width = 1; width <= 5; ++width) {
      // New bitmaps for each width, so no result of an earlier blend serves as the target of the
      // next.
      Bitmap source, target;
      // Two rows, so that moving on to the next row after an odd end is covered as well.
      MakeFilled(source, width, 2, 32, kSource);
      MakeFilled(target, width, 2, 32, kTarget);
      ASSERT_TRUE(Blend(target, &source, c.type, kColor)) << c.type;
      for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          // Width 1 has just the odd pixel, width 4 has none, and width 5 has pairs at columns 0
          // to 3 and the odd pixel at column 4.
          const bool odd = width % 2 == 1 && x == width - 1;
          EXPECT_EQ(PixelAt(target, x, y), odd ? c.odd : c.pair)
              << "type " << c.type << " width " << width << " at " << x << "," << y;
        }
      }
    }
  }
}

// Pictures that are not both 32-bit blend pixel by pixel: per channel (X * A >> 8) + (D * (255 -
// A) >> 8) with alpha 255 (type 9: X = C - S); an opaque picture under type 0 so loses one
// level: 255 * 255 >> 8 = 254. The 32-bit pairs give their pair and odd values.
TEST(ImageEffectTest, EveryDepthPair) {
  // Values are in the stored format, so a 16-bit picture brings its own rounding. In 0x7D00 green
  // is 8 of 31, which widens to 8 << 3 | 8 >> 2 = 66 (0x42), not 64; type 10 into 24 bits thus
  // gives 0xFF4200 where an 8-bit or 24-bit source gives 0xFF4000. Into 16 bits the low three bits
  // of each channel go: type 0 from the palette yields (254, 63, 0), stored as 31, 7, 0 = 0x7CE0.
  struct Case {
    int type, sourceBits, targetBits;
    // Stored pixel values in each image's own format; the last, the odd last pixel (which
    // differs from the others between 32-bit pictures).
    uint32_t source, target, expected, odd;
  };
  // Every type from every source depth into every destination depth (8-bit destinations are
  // refused, see below).
  const Case cases[] = {
      {0, 8, 16, 0x1u, 0x1118u, 0x7CE0u, 0x7CE0u},
      {0, 8, 24, 0x1u, 0x2040C0u, 0xFE3F00u, 0xFE3F00u},
      {0, 8, 32, 0x1u, 0xFF2040C0u, 0xFFFE3F00u, 0xFFFE3F00u},
      {0, 16, 16, 0x7D00u, 0x1118u, 0x7D00u, 0x7D00u},
      {0, 16, 24, 0x7D00u, 0x2040C0u, 0xFE4100u, 0xFE4100u},
      {0, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFFFE4100u, 0xFFFE4100u},
      {0, 24, 16, 0xFF4000u, 0x1118u, 0x7CE0u, 0x7CE0u},
      {0, 24, 24, 0xFF4000u, 0x2040C0u, 0xFE3F00u, 0xFE3F00u},
      {0, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFFFE3F00u, 0xFFFE3F00u},
      {0, 32, 16, 0x80FF4000u, 0x1118u, 0x450Cu, 0x450Cu},
      {0, 32, 24, 0x80FF4000u, 0x2040C0u, 0x8E3F5Fu, 0x8E3F5Fu},
      {0, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x8F4060u, 0xFF8E3F5Fu},
      {1, 8, 16, 0x1u, 0x1118u, 0x3D67u, 0x3D67u},
      {1, 8, 24, 0x1u, 0x2040C0u, 0x7F5F3Fu, 0x7F5F3Fu},
      {1, 8, 32, 0x1u, 0xFF2040C0u, 0xFF7F5F3Fu, 0xFF7F5F3Fu},
      {1, 16, 16, 0x7D00u, 0x1118u, 0x3D67u, 0x3D67u},
      {1, 16, 24, 0x7D00u, 0x2040C0u, 0x7F5F3Fu, 0x7F5F3Fu},
      {1, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFF7F5F3Fu, 0xFF7F5F3Fu},
      {1, 24, 16, 0xFF4000u, 0x1118u, 0x3D67u, 0x3D67u},
      {1, 24, 24, 0xFF4000u, 0x2040C0u, 0x7F5F3Fu, 0x7F5F3Fu},
      {1, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFF7F5F3Fu, 0xFF7F5F3Fu},
      {1, 32, 16, 0x80FF4000u, 0x1118u, 0x2950u, 0x2950u},
      {1, 32, 24, 0x80FF4000u, 0x2040C0u, 0x4F4F7Fu, 0x4F4F7Fu},
      {1, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x505080u, 0xFF4F4F7Fu},
      {2, 8, 16, 0x1u, 0x1118u, 0x6106u, 0x6106u},
      {2, 8, 24, 0x1u, 0x2040C0u, 0xC63F2Fu, 0xC63F2Fu},
      {2, 8, 32, 0x1u, 0xFF2040C0u, 0xFFC63F2Fu, 0xFFC63F2Fu},
      {2, 16, 16, 0x7D00u, 0x1118u, 0x6106u, 0x6106u},
      {2, 16, 24, 0x7D00u, 0x2040C0u, 0xC6402Fu, 0xC6402Fu},
      {2, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFFC6402Fu, 0xFFC6402Fu},
      {2, 24, 16, 0xFF4000u, 0x1118u, 0x6106u, 0x6106u},
      {2, 24, 24, 0xFF4000u, 0x2040C0u, 0xC63F2Fu, 0xC63F2Fu},
      {2, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFFC63F2Fu, 0xFFC63F2Fu},
      {2, 32, 16, 0x80FF4000u, 0x1118u, 0x6106u, 0x6106u},
      {2, 32, 24, 0x80FF4000u, 0x2040C0u, 0xC63F2Fu, 0xC63F2Fu},
      {2, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0xC74030u, 0xFFC63F2Fu},
      {3, 8, 16, 0x1u, 0x1118u, 0x356Cu, 0x356Cu},
      {3, 8, 24, 0x1u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {3, 8, 32, 0x1u, 0xFF2040C0u, 0x685860u, 0xFF67575Fu},
      {3, 16, 16, 0x7D00u, 0x1118u, 0x356Cu, 0x356Cu},
      {3, 16, 24, 0x7D00u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {3, 16, 32, 0x7D00u, 0xFF2040C0u, 0x685860u, 0xFF67575Fu},
      {3, 24, 16, 0xFF4000u, 0x1118u, 0x356Cu, 0x356Cu},
      {3, 24, 24, 0xFF4000u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {3, 24, 32, 0xFF4000u, 0xFF2040C0u, 0x685860u, 0xFF67575Fu},
      {3, 32, 16, 0x80FF4000u, 0x1118u, 0x356Cu, 0x356Cu},
      {3, 32, 24, 0x80FF4000u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {3, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x685860u, 0xFF67575Fu},
      {4, 8, 16, 0x1u, 0x1118u, 0x3C40u, 0x3C40u},
      {4, 8, 24, 0x1u, 0x2040C0u, 0x7E1700u, 0x7E1700u},
      {4, 8, 32, 0x1u, 0xFF2040C0u, 0xFF7E1700u, 0xFF7E1700u},
      {4, 16, 16, 0x7D00u, 0x1118u, 0x3C40u, 0x3C40u},
      {4, 16, 24, 0x7D00u, 0x2040C0u, 0x7E1700u, 0x7E1700u},
      {4, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFF7E1700u, 0xFF7E1700u},
      {4, 24, 16, 0xFF4000u, 0x1118u, 0x3C40u, 0x3C40u},
      {4, 24, 24, 0xFF4000u, 0x2040C0u, 0x7E1700u, 0x7E1700u},
      {4, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFF7E1700u, 0xFF7E1700u},
      {4, 32, 16, 0x80FF4000u, 0x1118u, 0x24ACu, 0x24ACu},
      {4, 32, 24, 0x80FF4000u, 0x2040C0u, 0x4E2B5Fu, 0x4E2B5Fu},
      {4, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x4F2C60u, 0xFF4E2B5Fu},
      {5, 8, 16, 0x1u, 0x1118u, 0x60E6u, 0x60E6u},
      {5, 8, 24, 0x1u, 0x2040C0u, 0xC63F30u, 0xC63F30u},
      {5, 8, 32, 0x1u, 0xFF2040C0u, 0xFFC63F30u, 0xFFC63F30u},
      {5, 16, 16, 0x7D00u, 0x1118u, 0x6106u, 0x6106u},
      {5, 16, 24, 0x7D00u, 0x2040C0u, 0xC64130u, 0xC64130u},
      {5, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFFC64130u, 0xFFC64130u},
      {5, 24, 16, 0xFF4000u, 0x1118u, 0x60E6u, 0x60E6u},
      {5, 24, 24, 0xFF4000u, 0x2040C0u, 0xC63F30u, 0xC63F30u},
      {5, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFFC63F30u, 0xFFC63F30u},
      {5, 32, 16, 0x80FF4000u, 0x1118u, 0x390Fu, 0x390Fu},
      {5, 32, 24, 0x80FF4000u, 0x2040C0u, 0x723F77u, 0x723F77u},
      {5, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x734078u, 0xFF723F77u},
      {6, 8, 16, 0x1u, 0x1118u, 0x3086u, 0x3086u},
      {6, 8, 24, 0x1u, 0x2040C0u, 0x662130u, 0x662130u},
      {6, 8, 32, 0x1u, 0xFF2040C0u, 0xFF662130u, 0xFF662130u},
      {6, 16, 16, 0x7D00u, 0x1118u, 0x3086u, 0x3086u},
      {6, 16, 24, 0x7D00u, 0x2040C0u, 0x662130u, 0x662130u},
      {6, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFF662130u, 0xFF662130u},
      {6, 24, 16, 0xFF4000u, 0x1118u, 0x3086u, 0x3086u},
      {6, 24, 24, 0xFF4000u, 0x2040C0u, 0x662130u, 0x662130u},
      {6, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFF662130u, 0xFF662130u},
      {6, 32, 16, 0x80FF4000u, 0x1118u, 0x20CFu, 0x20CFu},
      {6, 32, 24, 0x80FF4000u, 0x2040C0u, 0x423077u, 0x423077u},
      {6, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x433178u, 0xFF423077u},
      {7, 8, 16, 0x1u, 0x1118u, 0x314Cu, 0x314Cu},
      {7, 8, 24, 0x1u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {7, 8, 32, 0x1u, 0xFF2040C0u, 0xFF67575Fu, 0xFF67575Fu},
      {7, 16, 16, 0x7D00u, 0x1118u, 0x314Cu, 0x314Cu},
      {7, 16, 24, 0x7D00u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {7, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFF67575Fu, 0xFF67575Fu},
      {7, 24, 16, 0xFF4000u, 0x1118u, 0x314Cu, 0x314Cu},
      {7, 24, 24, 0xFF4000u, 0x2040C0u, 0x67575Fu, 0x67575Fu},
      {7, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFF67575Fu, 0xFF67575Fu},
      {7, 32, 16, 0x80FF4000u, 0x1118u, 0x2132u, 0x2132u},
      {7, 32, 24, 0x80FF4000u, 0x2040C0u, 0x434B8Fu, 0x434B8Fu},
      {7, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x444C90u, 0xFF434B8Fu},
      {8, 8, 16, 0x1u, 0x1118u, 0x3086u, 0x3086u},
      {8, 8, 24, 0x1u, 0x2040C0u, 0x66212Fu, 0x66212Fu},
      {8, 8, 32, 0x1u, 0xFF2040C0u, 0xFF66212Fu, 0xFF66212Fu},
      {8, 16, 16, 0x7D00u, 0x1118u, 0x3086u, 0x3086u},
      {8, 16, 24, 0x7D00u, 0x2040C0u, 0x66212Fu, 0x66212Fu},
      {8, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFF66212Fu, 0xFF66212Fu},
      {8, 24, 16, 0xFF4000u, 0x1118u, 0x3086u, 0x3086u},
      {8, 24, 24, 0xFF4000u, 0x2040C0u, 0x66212Fu, 0x66212Fu},
      {8, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFF66212Fu, 0xFF66212Fu},
      {8, 32, 16, 0x80FF4000u, 0x1118u, 0x3086u, 0x3086u},
      {8, 32, 24, 0x80FF4000u, 0x2040C0u, 0x66212Fu, 0x66212Fu},
      {8, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x672230u, 0xFF66212Fu},
      {9, 8, 16, 0x1u, 0x1118u, 0x67u, 0x67u},
      {9, 8, 24, 0x1u, 0x2040C0u, 0x1F3Fu, 0x1F3Fu},
      {9, 8, 32, 0x1u, 0xFF2040C0u, 0xFF001F3Fu, 0xFF001F3Fu},
      {9, 16, 16, 0x7D00u, 0x1118u, 0x67u, 0x67u},
      {9, 16, 24, 0x7D00u, 0x2040C0u, 0x1D3Fu, 0x1D3Fu},
      {9, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFF001D3Fu, 0xFF001D3Fu},
      {9, 24, 16, 0xFF4000u, 0x1118u, 0x67u, 0x67u},
      {9, 24, 24, 0xFF4000u, 0x2040C0u, 0x1F3Fu, 0x1F3Fu},
      {9, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFF001F3Fu, 0xFF001F3Fu},
      {9, 32, 16, 0x80FF4000u, 0x1118u, 0x8D0u, 0x8D0u},
      {9, 32, 24, 0x80FF4000u, 0x2040C0u, 0xF2F7Fu, 0xF2F7Fu},
      {9, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0xF7FDEu, 0xFF0F7EDEu},
      {10, 8, 16, 0x1u, 0x1118u, 0x7D00u, 0x7D00u},
      {10, 8, 24, 0x1u, 0x2040C0u, 0xFF4000u, 0xFF4000u},
      {10, 8, 32, 0x1u, 0xFF2040C0u, 0xFFFF4000u, 0xFFFF4000u},
      {10, 16, 16, 0x7D00u, 0x1118u, 0x7D00u, 0x7D00u},
      {10, 16, 24, 0x7D00u, 0x2040C0u, 0xFF4200u, 0xFF4200u},
      {10, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFFFF4200u, 0xFFFF4200u},
      {10, 24, 16, 0xFF4000u, 0x1118u, 0x7D00u, 0x7D00u},
      {10, 24, 24, 0xFF4000u, 0x2040C0u, 0xFF4000u, 0xFF4000u},
      {10, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFFFF4000u, 0xFFFF4000u},
      {10, 32, 16, 0x80FF4000u, 0x1118u, 0x7D00u, 0x7D00u},
      {10, 32, 24, 0x80FF4000u, 0x2040C0u, 0xFF4000u, 0xFF4000u},
      {10, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0x80FF4000u, 0x80FF4000u},
      {11, 8, 16, 0x1u, 0x1118u, 0x7D88u, 0x7D88u},
      {11, 8, 24, 0x1u, 0x2040C0u, 0xFF6040u, 0xFF6040u},
      {11, 8, 32, 0x1u, 0xFF2040C0u, 0xFFFF6040u, 0xFFFF6040u},
      {11, 16, 16, 0x7D00u, 0x1118u, 0x7D88u, 0x7D88u},
      {11, 16, 24, 0x7D00u, 0x2040C0u, 0xFF6240u, 0xFF6240u},
      {11, 16, 32, 0x7D00u, 0xFF2040C0u, 0xFFFF6240u, 0xFFFF6240u},
      {11, 24, 16, 0xFF4000u, 0x1118u, 0x7D88u, 0x7D88u},
      {11, 24, 24, 0xFF4000u, 0x2040C0u, 0xFF6040u, 0xFF6040u},
      {11, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xFFFF6040u, 0xFFFF6040u},
      {11, 32, 16, 0x80FF4000u, 0x1118u, 0x7D88u, 0x7D88u},
      {11, 32, 24, 0x80FF4000u, 0x2040C0u, 0xFF6040u, 0xFF6040u},
      {11, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0xC0FF6040u, 0xC0FF6040u},
      {12, 8, 16, 0x1u, 0x1118u, 0x4188u, 0x4188u},
      {12, 8, 24, 0x1u, 0x2040C0u, 0x806040u, 0x806040u},
      {12, 8, 32, 0x1u, 0xFF2040C0u, 0xC0806040u, 0xC0806040u},
      {12, 16, 16, 0x7D00u, 0x1118u, 0x4188u, 0x4188u},
      {12, 16, 24, 0x7D00u, 0x2040C0u, 0x806040u, 0x806040u},
      {12, 16, 32, 0x7D00u, 0xFF2040C0u, 0xC0806040u, 0xC0806040u},
      {12, 24, 16, 0xFF4000u, 0x1118u, 0x4188u, 0x4188u},
      {12, 24, 24, 0xFF4000u, 0x2040C0u, 0x806040u, 0x806040u},
      {12, 24, 32, 0xFF4000u, 0xFF2040C0u, 0xC0806040u, 0xC0806040u},
      {12, 32, 16, 0x80FF4000u, 0x1118u, 0x4188u, 0x4188u},
      {12, 32, 24, 0x80FF4000u, 0x2040C0u, 0x806040u, 0x806040u},
      {12, 32, 32, 0x80FF4000u, 0xFF2040C0u, 0xC0806040u, 0xC0806040u},
  };
  // Two groups of rows stand out. Type 3 into 32 bits has pair and odd values from any source
  // depth, since it does not read the source. Type 9 subtracts the source from the colour,
  // stopping at 0, unless both pictures are 32-bit, where it uses 255 - S: green from kSource is
  // (32 * 128 >> 8) + (64 * 127 >> 8) = 47 (0x2F) into 24 bits, but 127 (0x7F) in a 32-bit pair.
  for (const Case& c : cases) {
    Bitmap source, target;
    // Three columns are the least that hold both a pair and an odd last pixel.
    MakeFilled(source, 3, 1, c.sourceBits, c.source);
    MakeFilled(target, 3, 1, c.targetBits, c.target);
    ASSERT_TRUE(Blend(target, &source, c.type, kColor));
    for (int32_t x = 0; x < 3; ++x) {
      // Column 2 is the odd one. Where no pairing happens both fields of the case hold the same
      // value, so this choice needs no test of the depths.
      EXPECT_EQ(PixelAt(target, x, 0), x == 2 ? c.odd : c.expected)
          << "type " << c.type << " " << c.sourceBits << " -> " << c.targetBits << " at " << x;
    }
  }
}

// The steps share one target and their order matters: several expected values depend on what the
// blend before them stored.
TEST(ImageEffectTest, AlphaExtremesAndRefusals) {
  Bitmap source, target;
  // A pair of fully transparent white pixels: kept as it is under the types that keep a pair of
  // clear source alphas (4, 6); the others blend by A = 0, keeping the colours (D * 256 >> 8) and
  // writing alpha 0, but type 9, whose D * 255 >> 8 loses a level.
  MakeFilled(source, 2, 1, 32, 0x00FFFFFFu);
  // These are the types whose weight comes from the source's alpha, alone or multiplied by the
  // colour's. Types 2, 3 and 8 weigh by the colour alone, so a clear source does not make them
  // special.
  const struct {
    int type;
    uint32_t expected;
  } transparent[] = {{0, 0x00223344u}, {1, 0x00223344u}, {4, 0x11223344u}, {5, 0x00223344u},
                     {6, 0x11223344u}, {7, 0x00223344u}, {9, 0x00213243u}};
  for (const auto& c : transparent) {
    // Refilled for each type, since most of these blends clear the target's alpha and would hide
    // whether the next one keeps 0x11.
    MakeFilled(target, 2, 1, 32, 0x11223344u);
    ASSERT_TRUE(Blend(target, &source, c.type, 0xFFFFFFFFu));
    EXPECT_EQ(PixelAt(target, 0, 0), c.expected) << "transparent source, type " << c.type;
  }
  MakeFilled(target, 2, 1, 32, 0x11223344u);
  // Type 2 takes its weight from the colour, here 0, so the white source adds nothing and only the
  // target's alpha changes.
  ASSERT_TRUE(Blend(target, &source, 2, 0x00FFFFFFu));
  EXPECT_EQ(PixelAt(target, 1, 0), 0x00223344u) << "transparent colour";

  // An opaque pair: stored as it is under type 0 and complemented under type 9; type 4 with a
  // white colour blends it, (S * 255 >> 8) * 255 + D * 1) >> 8 per channel.
  MakeFilled(source, 2, 1, 32, 0xFF102030u);
  // Weighting would give the same colours here, for red (16 * 255 + 34) >> 8 = 16, but alpha 0;
  // the stored alpha 0xFF is what shows a plain copy.
  ASSERT_TRUE(Blend(target, &source, 0, 0));
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF102030u);
  // The target now holds the source's own pixels. Red is 16 * 255 >> 8 = 15, then (15 * 255 + 16 *
  // 1) >> 8 = 15 (0x0F); without the target's share it would be 14.
  ASSERT_TRUE(Blend(target, &source, 4, 0xFFFFFFFFu));
  EXPECT_EQ(PixelAt(target, 1, 0), 0x000F1F2Fu) << "white modulation";
  // Red is 255 - 16 = 239 (0xEF) exactly. Weighting by 255 would lose a level and give 238.
  ASSERT_TRUE(Blend(target, &source, 9, 0xFFFFFFFFu));
  EXPECT_EQ(PixelAt(target, 1, 0), 0x00EFDFCFu) << "the complement of the picture";

  // Without a source only the colour types draw: opaque black, (D * 1 >> 8) + 0 = 0, alpha 0.
  ASSERT_TRUE(Blend(target, nullptr, 3, 0xFF000000u));
  EXPECT_EQ(PixelAt(target, 0, 0), 0x00000000u);
  // These types draw from the source's pixels, so a null source makes Apply return false.
  for (int type : {0, 2, 10, 11}) {
    EXPECT_FALSE(Blend(target, nullptr, type, 0xFFFFFFFFu)) << type;
  }
  // Types run from 0 to 12, so one value past each end is tried.
  EXPECT_FALSE(Blend(target, &source, 13, 0xFFFFFFFFu));
  EXPECT_FALSE(Blend(target, &source, -1, 0xFFFFFFFFu));
  // Still the value left by the black blend, so the refused calls before this wrote nothing,
  // though a white colour was given.
  EXPECT_EQ(PixelAt(target, 0, 0), 0x00000000u);

  Bitmap indexed;
  MakeFilled(indexed, 2, 1, 8, 1);
  // Even the plain copy is refused for an 8-bit target, and its index stays 1.
  EXPECT_FALSE(Blend(indexed, &source, 10, 0));
  EXPECT_EQ(PixelAt(indexed, 0, 0), 1u);

  // A palette index past the table reads as opaque black.
  MakeFilled(indexed, 2, 1, 8, 200);
  // The target held 0 before, so the alpha 0xFF in the result proves that the pixel was written.
  ASSERT_TRUE(Blend(target, &indexed, 10, 0));
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF000000u);

  // Capturing with an opaque colour makes the copy opaque without touching the colours.
  MakeFilled(source, 2, 1, 32, 0x00102030u);
  // Type 11 ORs the colour into the source pixel, so 0x00102030 gains alpha 0xFF while its red,
  // green and blue stay.
  ASSERT_TRUE(Blend(target, &source, 11, ImageEffect::CaptureColor(255).Packed()));
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF102030u);
}

// Source pixels carry their own position, so each result tells which source pixel was picked.
TEST(ImageEffectTest, NearestScalingAndSubRectangles) {
  Bitmap source;
  ASSERT_TRUE(source.Create(4, 2, 32));
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      // Blue holds the row in its high digit and the column in its low one: column 2 of row 1 is
      // 0x12. Alpha is 255 throughout.
      StorePixel(source.Row(y) + 4 * x, 32, 0xFF000000u | static_cast<uint32_t>(y * 16 + x));
    }
  }
  // Half width: every second source pixel.
  Bitmap half;
  MakeFilled(half, 2, 2, 32, 0);
  ASSERT_TRUE(Blend(half, &source, 10, 0));
  // Row 1 is checked so that both steps show: the height is unchanged and keeps row 1, while
  // target columns 0 and 1 take source columns 0 and 2.
  EXPECT_EQ(PixelAt(half, 0, 1), 0xFF000010u);
  EXPECT_EQ(PixelAt(half, 1, 1), 0xFF000012u);

  // Twice the size, drawn into the middle of a larger image, from a 2x1 part of the source,
  // blended in pairs (type 2 stretched): (S * 255 + D * 1) >> 8, blue (0x11 * 255 + 0x78) >> 8 =
  // 0x11, red and green (0 + 0x34) >> 8 = 0, alpha 0.
  Bitmap big;
  MakeFilled(big, 6, 4, 32, 0x12345678u);
  // Right and bottom edges are exclusive. The target part is columns 1 to 4 of rows 1 and 2, the
  // source part columns 1 and 2 of row 1, so each source pixel covers a 2x2 block and fills one
  // whole pair in each row.
  ASSERT_TRUE(Blend(big, &source, 2, 0xFFFFFFFFu, Rect(1, 1, 5, 3), Rect(1, 1, 3, 2)));
  const uint32_t expected[4][6] = {
      {0x12345678u, 0x12345678u, 0x12345678u, 0x12345678u, 0x12345678u, 0x12345678u},
      {0x12345678u, 0x00000011u, 0x00000011u, 0x00000012u, 0x00000012u, 0x12345678u},
      {0x12345678u, 0x00000011u, 0x00000011u, 0x00000012u, 0x00000012u, 0x12345678u},
      {0x12345678u, 0x12345678u, 0x12345678u, 0x12345678u, 0x12345678u, 0x12345678u},
  };
  // The whole image is compared, so a write outside the target rectangle fails too.
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      EXPECT_EQ(PixelAt(big, x, y), expected[y][x]) << x << "," << y;
    }
  }

  // A 24-bit source scaled by three into a 16-bit image keeps the nearest pixels.
  Bitmap rgb, sixteen;
  MakeFilled(rgb, 1, 1, 24, 0xFF0000u);
  MakeFilled(sixteen, 3, 3, 16, 0);
  ASSERT_TRUE(Blend(sixteen, &rgb, 10, 0));
  // The far corner is the pixel most likely to step past the single source pixel: column 2 must
  // map to 2 / 3 = 0. Full red is 31 << 10 = 0x7C00.
  EXPECT_EQ(PixelAt(sixteen, 2, 2), 0x7C00u);
}
