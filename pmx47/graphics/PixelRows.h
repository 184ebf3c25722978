#pragma once

#include <cstddef>
#include <cstdint>

// The per-row loops of the processor's blends (ImageEffect) and the conversions of the common
// destination layouts to and from 32-bit ARGB rows, each built for three instruction sets: the
// x86-64 baseline, AVX2 and AVX-512 (BW). All three are compiled from one source and give the
// same bytes; the processor's best set is chosen once, when it is first asked for.
//
// Blend types 0-9 in two forms, with the type's X and A (see ImageEffect):
//   paired (`rows`, `blendRects`), for 32-bit ARGB pictures: a row's pixels go in pairs from its
//     first; per colour channel out = (X * A + D * (256 - A)) >> 8 with alpha 0, unless the pair
//     is kept or stored unblended by its type's rule; an odd last pixel goes alone, out =
//     (D * (255 - A) >> 8) + (X * A >> 8) with alpha 255 (kept when its source pixel is 0).
//   general (`generalRows`), pixel by pixel: out = (X * A >> 8) + (D * (255 - A) >> 8), alpha 255.
// Type 10 copies, 11 ORs the colour onto the source, 12 fills with the colour (both forms).
class PixelRows {
 public:
  enum class Code : uint8_t { kBaseline, kAvx2, kAvx512 };
  static constexpr int kCodeCount = 3;

  // One row: n destination pixels combined with n source pixels (null for types 3 and 12).
  using Row = void (*)(const uint32_t* source, uint32_t* destination, int32_t n, uint32_t color);
  // Blend types 0-9 over a rectangle of 32-bit ARGB rows whose rows follow each other
  // `sourceStep` and `destinationStep` pixels apart (the same bytes as its rows one by one); the
  // source may be null for type 3.
  using BlendRect = void (*)(const uint32_t* source, ptrdiff_t sourceStep, uint32_t* destination,
                             ptrdiff_t destinationStep, int32_t width, int32_t height,
                             uint32_t color);
  // n stored pixels to ARGB words (alpha 255), and ARGB words back to stored pixels.
  using Unpack = void (*)(const uint8_t* in, uint32_t* out, int32_t n);
  using Pack = void (*)(const uint32_t* in, uint8_t* out, int32_t n);

  // Stored layouts that have conversions of their own.
  enum class Layout : uint8_t {
    kRgb24,   // bytes blue, green, red
    kXrgb32,  // bytes blue, green, red, unused (written 0)
    kRgb555,  // 16 bits: unused bit 15 (written 0), red 14-10, green 9-5, blue 4-0
    kRgb565,  // 16 bits: red 15-11, green 10-5, blue 4-0
  };
  static constexpr int kLayoutCount = 4;

  static constexpr int kTypeCount = 13;

  static constexpr int kBlendTypeCount = 10;

  struct Set {
    Row rows[kTypeCount];
    Row generalRows[kTypeCount];
    BlendRect blendRects[kBlendTypeCount];
    Unpack unpack[kLayoutCount];
    Pack pack[kLayoutCount];
  };

  // The loops of one instruction set; only call those the processor has.
  static const Set& Of(Code code);
  // The best set this processor has, detected once.
  static Code Best();
  static bool ProcessorHas(Code code);
};
