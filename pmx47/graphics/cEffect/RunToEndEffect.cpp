#include "pmx47/graphics/cEffect/RunToEndEffect.h"

bool RunToEndEffect::Run(const EndAsked& endAsked) {
  if (!Begin()) return false;
  bool skipped = !StepReachesEnd();
  if (skipped) SkipToEnd();
  while (true) {
    if (!skipped && endAsked && endAsked()) {
      SkipToEnd();
      skipped = true;
    }
    // After a skip the frame drawn is the end position's, and the last.
    if (DrawFrame() || skipped) break;
  }
  Finish();
  return true;
}
