// Script-chosen drawing values (positions, scales, centres, source rectangles, blend types and
// colours) applied to GDI sprites over a small back buffer: clipping must stay inside both
// images whatever the values.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"

namespace {

// The input is consumed as a stream of typed values that first shape the surfaces and then steer
// up to eight rounds of drawing, blending and copying. Results of those calls are ignored, since
// the target looks for bad memory access and not for right pixels. The sprite and back buffer keep
// their state from round to round.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T Take() {
    T value{};
    // The count is capped at what is left, so used_ never passes size_ and the subtraction cannot
    // wrap. A value cut short keeps zeros in its remaining bytes.
    const size_t n = sizeof(T) < size_ - used_ ? sizeof(T) : size_ - used_;
    std::memcpy(&value, data_ + used_, n);
    used_ += n;
    return value;
  }
  bool Empty() const { return used_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  GdiGraphics device;
  GdiSprite backBuffer, sprite;
  // The depth is 8, 16, 24 or 32: a byte of 5 gives 8 * (1 + 1) = 16. An 8-bit sprite is paired
  // with a 32-bit back buffer.
  const int32_t depth = 8 * (1 + in.Take<uint8_t>() % 4);
  if (!device.Init(16, 12, 60) ||
      !device.CreateSurface(&backBuffer, 16, 12, depth == 8 ? 32 : depth) ||
      !device.CreateSurface(&sprite, 1 + in.Take<uint8_t>() % 12, 1 + in.Take<uint8_t>() % 12,
                            depth)) {
    return 0;
  }
  device.SetRenderTarget(&backBuffer);
  for (int round = 0; round < 8 && !in.Empty(); ++round) {
    sprite.SetPosition(in.Take<int32_t>(), in.Take<int32_t>());
    sprite.SetScale(in.Take<float>(), in.Take<float>());
    sprite.SetCenter(in.Take<int32_t>(), in.Take<int32_t>());
    // Separate declarators take their bytes in order, whereas the order of Take calls among
    // function arguments is unspecified.
    const int32_t l = in.Take<int32_t>(), t = in.Take<int32_t>();
    const int32_t r = in.Take<int32_t>(), b = in.Take<int32_t>();
    if (in.Take<uint8_t>() & 1) {
      sprite.SetSourceRect(Rect(l, t, r, b));
    } else {
      sprite.StoreSourceRect(Rect(l, t, r, b));
    }
    sprite.blendType = in.Take<uint8_t>() % 14;
    sprite.SetColor(ArgbColor(in.Take<uint32_t>()));
    (void)sprite.Draw(0, GdiSprite::kDrawStill);
    (void)backBuffer.Blend(
        &sprite, Rect(l, t, r, b),
        Rect(in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>()));
    (void)backBuffer.CopyFrom(&sprite, in.Take<int32_t>(), in.Take<int32_t>(), Rect(l, t, r, b));
  }
  return 0;
}
