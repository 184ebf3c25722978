#pragma once

// The rules of the processor's blends (ImageEffect), written out plainly for the tests that
// check the row loops and the sprites' draws against them: one row of pixels in 0xAARRGGBB
// values at a time, as the pixels of a row go in pairs from its first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace blendrule {

inline uint32_t Alpha(int type, uint32_t s, uint32_t c) {
  const uint32_t sa = s >> 24, ca = c >> 24;
  if (type == 0 || type == 1 || type == 4 || type == 9) return sa;
  if (type == 2 || type == 3 || type == 8) return ca;
  return (sa * ca) >> 8;
}

// X of one channel; type 9 takes 255 - S in pairs, C - S (0 where negative) pixel by pixel.
inline uint32_t Color(int type, uint32_t s, uint32_t c, int shift, bool paired) {
  const uint32_t sc = (s >> shift) & 0xFF, cc = (c >> shift) & 0xFF;
  if (type == 0 || type == 2 || type == 5) return sc;
  if (type == 1 || type == 3 || type == 7) return cc;
  if (type == 4 || type == 6 || type == 8) return (sc * cc) >> 8;
  if (paired) return 255 - sc;
  return cc > sc ? cc - sc : 0;
}

// Pixel by pixel: (X * A >> 8) + (D * (255 - A) >> 8), alpha 255.
inline uint32_t GeneralPixel(int type, uint32_t s, uint32_t d, uint32_t c) {
  const uint32_t a = Alpha(type, s, c);
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t x = Color(type, s, c, shift, false), dc = (d >> shift) & 0xFF;
    out |= (((x * a) >> 8) + ((dc * (255 - a)) >> 8)) << shift;
  }
  return out;
}

// One pixel of a pair: (X * A + D * (256 - A)) >> 8 (type 9: 255 - A; type 3: (D * (256 - A) >>
// 8) + (X * A >> 8)), alpha 0.
inline uint32_t PairPixel(int type, uint32_t s, uint32_t d, uint32_t c) {
  const uint32_t a = Alpha(type, s, c);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t x = Color(type, s, c, shift, true), dc = (d >> shift) & 0xFF;
    const uint32_t v = type == 3   ? ((dc * (256 - a)) >> 8) + ((x * a) >> 8)
                       : type == 9 ? (x * a + dc * (255 - a)) >> 8
                                   : (x * a + dc * (256 - a)) >> 8;
    out |= v << shift;
  }
  return out;
}

// The odd last pixel of a row: kept where its source pixel is 0 (but types 3 and 8), else (D *
// (255 - A) >> 8) + (X * A >> 8), alpha 255.
inline uint32_t OddPixel(int type, uint32_t s, uint32_t d, uint32_t c) {
  if (type != 3 && type != 8 && s == 0) return d;
  const uint32_t a = Alpha(type, s, c);
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t x = Color(type, s, c, shift, true), dc = (d >> shift) & 0xFF;
    out |= (((dc * (255 - a)) >> 8) + ((x * a) >> 8)) << shift;
  }
  return out;
}

// A row of type 0-12 blended: `paired` for 32-bit ARGB pictures, else pixel by pixel. `s` holds
// the source pixels (anything for types 3 and 12), `d` the destination's.
inline std::vector<uint32_t> Row(int type, bool paired, const std::vector<uint32_t>& s,
                                 const std::vector<uint32_t>& d, uint32_t c) {
  std::vector<uint32_t> out(d.size());
  for (size_t i = 0; i < d.size(); ++i) {
    if (type == 10) out[i] = s[i];
    if (type == 11) out[i] = s[i] | c;
    if (type == 12) out[i] = c;
    if (type < 10 && !paired) out[i] = GeneralPixel(type, s[i], d[i], c);
  }
  if (type >= 10 || !paired) return out;
  size_t i = 0;
  for (; i + 1 < d.size(); i += 2) {
    const uint32_t s0 = s[i], s1 = s[i + 1];
    const bool bothEmpty = s0 == 0 && s1 == 0;
    const bool bothClear = (s0 >> 24) == 0 && (s1 >> 24) == 0;
    const bool bothOpaque = (s0 >> 24) == 255 && (s1 >> 24) == 255;
    for (size_t k = i; k < i + 2; ++k) {
      if ((bothEmpty && (type == 0 || type == 1 || type == 5 || type == 7 || type == 9)) ||
          (bothClear && (type == 4 || type == 6))) {
        out[k] = d[k];
      } else if (bothOpaque && type == 0) {
        out[k] = s[k];
      } else if (bothOpaque && type == 1) {
        out[k] = c | 0xFF000000u;
      } else if (bothOpaque && type == 9) {
        out[k] = ~s[k];
      } else {
        out[k] = PairPixel(type, s[k], d[k], c);
      }
    }
  }
  if (i < d.size()) out[i] = OddPixel(type, s[i], d[i], c);
  return out;
}

}  // namespace blendrule
