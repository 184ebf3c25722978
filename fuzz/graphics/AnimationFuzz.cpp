// An "ANIMV450" trailer as picture data ends with it: parsed, then read back and played.
#include <cstddef>
#include <cstdint>

#include "pmx47/graphics/Animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Animation animation;
  if (!animation.Parse(data, size)) return 0;
  AnimeBltInfo info;
  AnimeFrame frame;
  const int32_t count = animation.totalFrame.Get();
  for (int32_t i = -1; i <= count; ++i) {
    (void)animation.bltAccess.Get(&info, i);
    (void)animation.frameAccess.Get(&frame, i);
    (void)animation.currentFrame.Set(i);
    (void)animation.nextTime.Get();
  }
  animation.mode = Animation::kBackwards;
  for (int i = 0; i < 4; ++i) {
    animation.lastTime = 1;  // always due: each call moves a frame
    animation.Update();
  }
  Animation copy;
  (void)animation.CopyTo(&copy);
  return 0;
}
