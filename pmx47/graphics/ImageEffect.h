#pragma once

#include <cstdint>

#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/ArgbView.h"
#include "pmx47/graphics/PixelRows.h"

struct BitmapLock;

// The blend presets applied on the processor: a locked source rectangle combined into a locked
// destination rectangle, scaled nearest-neighbour when the two differ in size. Every type gives
// one result whatever the processor and whatever the depths (the row loops of PixelRows, one
// source built for each instruction set):
//
//   types 0-9 blend: per colour channel out = round((X * A + D * (255 - A)) / 255), with X and A
//     as the preset's stage gives them (modulate = round(a * b / 255), subtract clamps at 0);
//     the written pixel is opaque (alpha 255); a pixel whose blend alpha A is 0 is left as it is.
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
