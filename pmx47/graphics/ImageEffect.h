#pragma once

#include <cstdint>

#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/ArgbView.h"
#include "pmx47/graphics/PixelRows.h"

struct BitmapLock;

// The blend presets applied on the processor: a locked source rectangle combined into a locked
// destination rectangle, scaled nearest-neighbour when the two differ in size. Every type gives
// one result whatever the processor (the row loops of PixelRows, one source built for each
// instruction set):
//
//   types 0-9 blend the source pixel S (alpha Sa) and the colour C (alpha Ca) into the
//     destination pixel D by the preset's A and X: A is Sa (types 0, 1, 4, 9), Ca (2, 3, 8) or
//     Sa * Ca >> 8 (5, 6, 7); X is S (0, 2, 5), C (1, 3, 7), S * C >> 8 per channel (4, 6, 8) or,
//     for type 9, 255 - S on 32-bit pictures and C - S (0 where negative) on others. Between
//     32-bit ARGB pictures of one size (type 2 also stretched) the pixels of a row go in pairs,
//     each channel (X * A + D * (256 - A)) >> 8 (type 9: 255 - A; type 3: (D * (256 - A) >> 8) +
//     (X * A >> 8)) with alpha 0; a pair is left as it is when both its source pixels are 0
//     (types 0, 1, 5, 7, 9) or both source alphas are 0 (4, 6), and stored unblended when both
//     source alphas are 255 (type 0 the source, 1 the colour with alpha 255, 9 the complement of
//     the source); the odd last pixel of a row is (D * (255 - A) >> 8) + (X * A >> 8) with alpha
//     255, left as it is when its source pixel is 0 (all but types 3 and 8). Other pictures blend
//     pixel by pixel: (X * A >> 8) + (D * (255 - A) >> 8), alpha 255.
//   type 10 copies the source, type 11 copies the source ORed with the colour (a colour with
//     alpha 255 makes a capture opaque), type 12 fills with the colour: these write their own
//     alpha (255 when the source has no alpha channel).
//   types 3 and 12 need no source; any other type without a source, any type above 12 and an
//     8-bit destination draw nothing and return false. 8-bit sources are read through their
//     palette. 16-bit channels widen by repeating their top bits (31 becomes 255).
class ImageEffect {
 public:
  static constexpr int kMaxType = 12;
  static constexpr int kCopy = 10;
  static constexpr int kCapture = 11;
  static constexpr int kFill = 12;

  // The colour of a capture (type 11) from its value: the value is the alpha that the copy
  // gets, so 255 makes the captured picture opaque (it never touches the colour channels).
  static ArgbColor CaptureColor(int32_t value) { return ArgbColor(value, 0, 0, 0); }

  // Runs blend `type` over the destination rectangle; see the class comment.
  [[nodiscard]] bool Apply(int type);
  // A sprite's common draw at the processor's best: blend `type` (0-9) of a source rectangle
  // onto a destination rectangle of the same size, viewed in place in pictures that share no
  // byte (type 3 reads only the colour). False, with nothing drawn, for an empty view or any
  // other draw (Apply draws those).
  [[nodiscard]] static bool BlendInPlace(int type, const ArgbView& destination,
                                         const ArgbView& source, uint32_t color);

  BitmapLock* destination = nullptr;
  const BitmapLock* source = nullptr;
  ArgbColor color{0u};
  // The instruction set of the row loops: the processor's best unless a test chooses another
  // (one the processor lacks runs the baseline).
  PixelRows::Code code = PixelRows::Best();
};

// The one-time processor check; the pixel code needs no particular feature, so drawing works
// whether or not it ran. Any thread; later calls return at once.
void ImageEffectReady();
// Whether the processor has MMX (informational, for the debugger's system-information tab);
// makes the check first when it has not run.
bool ImageEffectFeature();
