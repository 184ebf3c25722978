#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pmx47/graphics/BitmapLock.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/PixelFormat.h"
#include "pmx47/graphics/PixelRows.h"
#include "tests/pmx47/graphics/BlendRule.h"

// Every instruction set of the blends against the blend rule written out plainly here, on random
// pictures, for every type, every destination layout and several source layouts, with widths
// that end inside and outside a vector block, rectangles that start at odd columns or touch the
// picture's edges, and pictures stored top down and bottom up.

namespace {

struct Layout {
  const char* name;
  int32_t bits;
  uint32_t alpha, red, green, blue;
};

const Layout kArgb32{"argb32", 32, 0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu};
const Layout kXrgb32{"xrgb32", 32, 0, 0xFF0000u, 0xFF00u, 0xFFu};
const Layout kRgb24{"rgb24", 24, 0, 0xFF0000u, 0xFF00u, 0xFFu};
const Layout kRgb555{"rgb555", 16, 0, 0x7C00u, 0x03E0u, 0x001Fu};
const Layout kRgb565{"rgb565", 16, 0, 0xF800u, 0x07E0u, 0x001Fu};
const Layout kArgb1555{"argb1555", 16, 0x8000u, 0x7C00u, 0x03E0u, 0x001Fu};  // the generic path

// The lowest bit and the width of a field.
void Field(uint32_t mask, int& shift, int& width) {
  const uint64_t wide = mask;
  shift = 0;
  while (((wide >> shift) & 1) == 0) ++shift;
  width = 0;
  while (((wide >> (shift + width)) & 1) != 0) ++width;
}

// A field widened to 8 bits by repeating its top bits.
uint32_t Widen(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0, width = 0;
  Field(mask, shift, width);
  uint32_t field = (value & mask) >> shift;
  uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += width) {
    out |= filled + width <= 8 ? field << (8 - filled - width) : field >> (filled + width - 8);
  }
  return out & 0xFF;
}

// An 8-bit channel narrowed into a field by dropping its low bits.
uint32_t Narrow(uint32_t value8, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0, width = 0;
  Field(mask, shift, width);
  return ((value8 >> (8 - width)) << shift) & mask;
}

uint32_t Load(const uint8_t* p, int32_t bits) {
  uint32_t v = 0;
  for (int i = 0; i < bits / 8; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

void Store(uint8_t* p, int32_t bits, uint32_t v) {
  for (int i = 0; i < bits / 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t ToArgb(const Layout& l, uint32_t stored) {
  const uint32_t a = l.alpha != 0 ? Widen(stored, l.alpha) : 255;
  return a << 24 | Widen(stored, l.red) << 16 | Widen(stored, l.green) << 8 | Widen(stored, l.blue);
}

uint32_t FromArgb(const Layout& l, uint32_t argb) {
  return Narrow(argb >> 24, l.alpha) | Narrow((argb >> 16) & 0xFF, l.red) |
         Narrow((argb >> 8) & 0xFF, l.green) | Narrow(argb & 0xFF, l.blue);
}

// Whether a blend goes in pairs: 32-bit ARGB pictures (the destination alone for the types that
// do not read the source).
bool Paired(int type, const Layout& dl, const Layout& sl) {
  const auto argb = [](const Layout& l) { return &l == &kArgb32; };
  return argb(dl) && (type == 3 || type == 12 || argb(sl));
}

// A picture in memory with its lock; 4 spare columns on each side.
struct Picture {
  Picture(const Layout& layout, int32_t width, int32_t height, std::mt19937& random,
          bool bottomUp = false)
      : layout(layout) {
    format.Set(layout.bits, layout.alpha, layout.red, layout.green, layout.blue);
    lock.width = width + 8;
    lock.height = height;
    lock.bottomUp = bottomUp;
    lock.bitsPerPixel = layout.bits;
    lock.stride = (lock.width * layout.bits / 8 + 3) & ~3;
    lock.pixelFormat = &format;
    bytes.resize(static_cast<size_t>(lock.stride) * height);
    // Alphas favour 0 and 255, and pixels 0 whole, where the rules have their special cases.
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < lock.width; ++x) {
        const uint32_t pick = random() % 6;
        if (layout.alpha == 0 || pick >= 3) continue;
        uint8_t* p = bytes.data() + y * lock.stride + x * layout.bits / 8;
        const uint32_t v = pick == 2 ? 0u : Load(p, layout.bits) & ~layout.alpha;
        Store(p, layout.bits, v | (pick == 1 ? layout.alpha : 0));
      }
    }
    lock.base = bytes.data();
  }
  void Lock(int32_t left, int32_t width) {
    lock.rect = Rect(left, 0, left + width, lock.height);
    lock.current = lock.RectRow(0);
  }
  uint32_t StoredAt(int32_t x, int32_t y) const {
    return Load(bytes.data() + y * lock.stride + x * layout.bits / 8, layout.bits);
  }

  const Layout& layout;
  PixelFormat format;
  std::vector<uint8_t> bytes;
  BitmapLock lock;
};

std::vector<PixelRows::Code> AvailableCodes() {
  std::vector<PixelRows::Code> codes;
  for (auto code : {PixelRows::Code::kBaseline, PixelRows::Code::kAvx2, PixelRows::Code::kAvx512})
    if (PixelRows::ProcessorHas(code)) codes.push_back(code);
  return codes;
}

// One blend of a `width` by `height` rectangle whose left column is `left` in a picture 8 columns
// wider (0 and 8 touch its edges), source and destination stored the same way up, checked
// pixel by pixel against the rule; every pixel outside the rectangle keeps its value.
// The colour is random (opaque for even types) unless one is given.
testing::AssertionResult BlendsByTheRule(PixelRows::Code code, int type, const Layout& dl,
                                         const Layout& sl, int32_t width, int32_t height,
                                         int32_t left, bool bottomUp, std::mt19937& random,
                                         std::optional<uint32_t> givenColor = std::nullopt) {
  Picture target(dl, width, height, random, bottomUp), source(sl, width, height, random, bottomUp);
  const Picture before = target;
  target.Lock(left, width);
  source.Lock(8 - left, width);
  const uint32_t color = givenColor ? *givenColor : random() | (type % 2 ? 0u : 0xFF000000u);
  ImageEffect effect;
  effect.destination = &target.lock;
  effect.source = &source.lock;
  effect.color = ArgbColor(color);
  effect.code = code;
  if (!effect.Apply(type)) return testing::AssertionFailure() << "not applied";
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint32_t> s, d;
    for (int32_t x = left; x < left + width; ++x) {
      s.push_back(type == 3 ? 0u : ToArgb(sl, source.StoredAt(8 - left + x - left, y)));
      d.push_back(ToArgb(dl, before.StoredAt(x, y)));
    }
    const std::vector<uint32_t> row = blendrule::Row(type, Paired(type, dl, sl), s, d, color);
    for (int32_t x = 0; x < target.lock.width; ++x) {
      uint32_t expected = before.StoredAt(x, y);
      if (x >= left && x < left + width) expected = FromArgb(dl, row[x - left]);
      if (target.StoredAt(x, y) != expected) {
        return testing::AssertionFailure()
               << "set " << static_cast<int>(code) << " type " << type << " into " << dl.name
               << " from " << sl.name << " width " << width << " height " << height << " left "
               << left << (bottomUp ? " bottom up" : " top down") << ": stored pixel " << x << ","
               << y << " is " << std::hex << target.StoredAt(x, y) << ", not " << expected;
      }
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace

TEST(PixelRowsTest, EveryInstructionSetGivesThePlainRuleOnRandomPictures) {
  std::mt19937 random(20241214);
  const Layout* destinations[] = {&kArgb32, &kXrgb32, &kRgb24, &kRgb555, &kRgb565, &kArgb1555};
  const Layout* sources[] = {&kArgb32, &kXrgb32, &kRgb24, &kRgb565};
  for (PixelRows::Code code : AvailableCodes()) {
    for (int type = 0; type <= ImageEffect::kMaxType; ++type) {
      for (const Layout* dl : destinations) {
        for (const Layout* sl : sources) {
          // Widths below, at and past the 16-pixel block of the widest set; odd left columns.
          for (int32_t width : {1, 7, 16, 17, 37}) {
            ASSERT_TRUE(BlendsByTheRule(code, type, *dl, *sl, width, 3, width % 4 + 1,
                                        /*bottomUp=*/false, random));
          }
        }
      }
    }
  }
}

// 32-bit pictures blend whole rectangles in one call, row after row in the order they are
// stored: every width around the vector blocks (the last block of a row is a part block),
// sprite-sized rows, several heights, both ways up, and rectangles at either edge of the picture.
TEST(PixelRowsTest, WholeRectanglesOfThirtyTwoBitPicturesGiveThePlainRule) {
  std::mt19937 random(48);
  for (PixelRows::Code code : AvailableCodes()) {
    for (int type = 0; type < PixelRows::kBlendTypeCount; ++type) {
      for (int32_t width : {1, 2, 3, 4, 5, 8, 15, 16, 17, 31, 33, 47, 48, 49, 63, 64, 65, 97}) {
        for (int32_t height : {1, 4, 5, 9}) {
          for (int32_t left : {0, 3, 8}) {
            for (bool bottomUp : {false, true}) {
              ASSERT_TRUE(BlendsByTheRule(code, type, kArgb32, kArgb32, width, height, left,
                                          bottomUp, random));
            }
          }
        }
      }
    }
  }
}

// A colour whose alpha is 0 blends by the rule too, whether the rows blend as whole rectangles
// (32-bit source) or one by one (24-bit source): a pair of the types that blend by the colour's
// alpha keeps its colours and takes alpha 0, an odd last pixel and the pixel-by-pixel blends
// darken by the rule's rounding.
TEST(PixelRowsTest, AColourWithoutAlphaBlendsByTheRule) {
  std::mt19937 random(0);
  for (PixelRows::Code code : AvailableCodes()) {
    for (int type = 0; type < PixelRows::kBlendTypeCount; ++type) {
      for (const Layout* sl : {&kArgb32, &kRgb24}) {
        for (int32_t width : {1, 15, 16, 17, 48, 49, 97}) {
          for (bool bottomUp : {false, true}) {
            const uint32_t color = random() & 0x00FFFFFFu;
            ASSERT_TRUE(BlendsByTheRule(code, type, kArgb32, *sl, width, 3, width % 5 + 1, bottomUp,
                                        random, color));
          }
        }
      }
    }
  }
}

TEST(PixelRowsTest, AnImageBlendedOntoItselfReadsEachRowBeforeWritingIt) {
  std::mt19937 random(7);
  for (PixelRows::Code code : AvailableCodes()) {
    for (int32_t shift : {-1, 1, 5}) {
      Picture picture(kArgb32, 40, 2, random);
      const Picture before = picture;
      // Source and destination: the same row, `shift` columns apart.
      BitmapLock source = picture.lock;
      picture.Lock(5, 30);
      source.rect = Rect(5 + shift, 0, 35 + shift, 2);
      ImageEffect effect;
      effect.destination = &picture.lock;
      effect.source = &source;
      effect.color = ArgbColor(0xFF000000u);
      effect.code = code;
      ASSERT_TRUE(effect.Apply(0));
      for (int32_t y = 0; y < 2; ++y) {
        std::vector<uint32_t> s, d;
        for (int32_t x = 5; x < 35; ++x) {
          s.push_back(before.StoredAt(x + shift, y));
          d.push_back(before.StoredAt(x, y));
        }
        const std::vector<uint32_t> row = blendrule::Row(0, /*paired=*/true, s, d, 0xFF000000u);
        for (int32_t x = 5; x < 35; ++x) {
          ASSERT_EQ(picture.StoredAt(x, y), row[x - 5])
              << "set " << static_cast<int>(code) << " shift " << shift << " at " << x;
        }
      }
    }
  }
}
