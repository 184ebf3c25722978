#include "pmx47/graphics/ImageEffect.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "pmx47/base/CpuInfo.h"
#include "pmx47/graphics/BitmapLock.h"
#include "pmx47/graphics/PixelFormat.h"
#include "pmx47/graphics/PixelRows.h"

namespace {

std::once_flag gReady;
bool gHasMmx = false;  // written once, under gReady

inline uint32_t Channel(uint32_t argb, int shift) {
  return (argb >> shift) & 0xFFu;
}

// 32-bit ARGB pixels: the pictures whose blends go in pairs.
[[gnu::always_inline]] inline bool IsArgb(const BitmapLock& lock) {
  return lock.bitsPerPixel == 32 && lock.pixelFormat != nullptr && lock.pixelFormat->IsArgb32();
}

// 32-bit ARGB rows on 4-byte boundaries, usable as uint32_t arrays.
[[gnu::always_inline]] inline bool IsDirect(const BitmapLock& lock) {
  return IsArgb(lock) && reinterpret_cast<uintptr_t>(lock.base) % 4 == 0 && lock.stride % 4 == 0;
}

// Whether a blend takes its paired form (see PixelRows): 32-bit ARGB pictures of rectangles of
// one size (type 2 also stretched); other pictures, and other types stretched, blend pixel by
// pixel.
bool BlendsInPairs(const BitmapLock& target, const BitmapLock* source, int type) {
  if (!IsArgb(target)) return false;
  if (source == nullptr) return true;
  const bool sameSize =
      source->rect.Width() == target.rect.Width() && source->rect.Height() == target.rect.Height();
  return IsArgb(*source) && (sameSize || type == 2);
}

uint32_t UnpackPixel(const BitmapLock& lock, const uint8_t* p) {
  const PixelFormat& f = *lock.pixelFormat;
  switch (lock.bitsPerPixel) {
    case 8: {
      const uint32_t index = *p;
      const bool known = lock.palette != nullptr && index < static_cast<uint32_t>(lock.paletteSize);
      return 0xFF000000u | (known ? lock.palette[index] & 0x00FFFFFFu : 0u);
    }
    case 16: {
      const uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
      const uint32_t a = f.alpha.mask != 0 ? f.alpha.ExtractExpanded(v) : 255u;
      return (a << 24) | (static_cast<uint32_t>(f.red.ExtractExpanded(v)) << 16) |
             (static_cast<uint32_t>(f.green.ExtractExpanded(v)) << 8) | f.blue.ExtractExpanded(v);
    }
    case 24:
      return 0xFF000000u | (static_cast<uint32_t>(p[f.red.shift / 8]) << 16) |
             (static_cast<uint32_t>(p[f.green.shift / 8]) << 8) | p[f.blue.shift / 8];
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      const uint32_t a = f.alpha.mask != 0 ? f.alpha.ExtractExpanded(v) : 255u;
      return (a << 24) | (static_cast<uint32_t>(f.red.ExtractExpanded(v)) << 16) |
             (static_cast<uint32_t>(f.green.ExtractExpanded(v)) << 8) | f.blue.ExtractExpanded(v);
    }
  }
}

void PackPixel(const BitmapLock& lock, uint32_t argb, uint8_t* p) {
  const PixelFormat& f = *lock.pixelFormat;
  const uint32_t r = Channel(argb, 16), g = Channel(argb, 8), b = Channel(argb, 0);
  if (lock.bitsPerPixel == 24) {
    p[f.red.shift / 8] = static_cast<uint8_t>(r);
    p[f.green.shift / 8] = static_cast<uint8_t>(g);
    p[f.blue.shift / 8] = static_cast<uint8_t>(b);
    return;
  }
  const uint32_t v =
      f.red.Place(r) | f.green.Place(g) | f.blue.Place(b) | f.alpha.Place(Channel(argb, 24));
  if (lock.bitsPerPixel == 16) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    return;
  }
  std::memcpy(p, &v, 4);
}

// The stored layout of a lock that has row conversions of its own, or -1.
int LayoutOf(const BitmapLock& lock) {
  using L = PixelRows::Layout;
  const PixelFormat& f = *lock.pixelFormat;
  const auto masks = [&f](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return f.alpha.mask == a && f.red.mask == r && f.green.mask == g && f.blue.mask == b;
  };
  switch (lock.bitsPerPixel) {
    case 16:
      if (masks(0, 0x7C00u, 0x03E0u, 0x001Fu)) return static_cast<int>(L::kRgb555);
      if (masks(0, 0xF800u, 0x07E0u, 0x001Fu)) return static_cast<int>(L::kRgb565);
      return -1;
    case 24:
      return masks(0, 0xFF0000u, 0xFF00u, 0xFFu) ? static_cast<int>(L::kRgb24) : -1;
    case 32:
      return masks(0, 0xFF0000u, 0xFF00u, 0xFFu) ? static_cast<int>(L::kXrgb32) : -1;
    default:
      return -1;
  }
}

// True when the two byte ranges share a byte.
bool Overlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  return pa < pb + bBytes && pb < pa + aBytes;
}

// Source columns for each destination column (nearest, 16.16 steps as the scaling rule gives).
std::vector<int32_t> ColumnMap(int32_t sourceSize, int32_t targetSize) {
  std::vector<int32_t> map(static_cast<size_t>(targetSize));
  const float ratio = static_cast<float>(static_cast<double>(sourceSize) / targetSize);
  const int64_t step = static_cast<int64_t>(ratio * 65536.0f);
  for (int32_t i = 0; i < targetSize; ++i) {
    map[i] = static_cast<int32_t>(std::min<int64_t>((i * step) >> 16, sourceSize - 1));
  }
  return map;
}

// The first pixel of a lock's rectangle, its top displayed row (a usable lock, whose rectangle
// lies in the image).
uint8_t* RectTop(const BitmapLock& lock) {
  const int64_t storedRow = lock.bottomUp ? lock.height - 1 - lock.rect.top : lock.rect.top;
  return lock.base + storedRow * lock.stride +
         static_cast<int64_t>(lock.rect.left) * lock.BytesPerPixel();
}

// The bytes from the first to the last stored row of a lock's rectangle.
struct ByteSpan {
  const uint8_t* first;
  size_t bytes;
};
ByteSpan RectSpan(const BitmapLock& lock) {
  const uint8_t* top = RectTop(lock);
  const uint8_t* bottom = top + static_cast<int64_t>(lock.rect.Height() - 1) * lock.RowStep();
  const size_t rowBytes = static_cast<size_t>(lock.rect.Width()) * lock.BytesPerPixel();
  const uint8_t* first = std::min(top, bottom);
  return {first, static_cast<size_t>(std::max(top, bottom) - first) + rowBytes};
}

// Runs one type over the destination rectangle row by row. Everything that does not change from
// row to row (which loops, row addresses and steps, whether rows need converting or copying) is
// settled once, so that a small rectangle (a sprite's 48-pixel rows) costs little more a pixel
// than a large one.
class RowRunner {
 public:
  RowRunner(const BitmapLock& target, const BitmapLock* source, int type,
            const PixelRows::Set& rows)
      : target_(target),
        source_(source),
        type_(type),
        rows_(rows),
        row_(BlendsInPairs(target, source, type) ? rows_.rows[type] : rows_.generalRows[type]),
        targetTop_(RectTop(target)),
        targetStep_(target.RowStep()) {
    width_ = target.rect.Width();
    directTarget_ = IsDirect(target);
    targetLayout_ = LayoutOf(target);
    if (!directTarget_) targetRow_.resize(static_cast<size_t>(width_));
    if (source_ == nullptr) return;
    sourceTop_ = RectTop(*source_);
    sourceStep_ = source_->RowStep();
    scaledX_ = source_->rect.Width() != width_;
    if (scaledX_) columns_ = ColumnMap(source_->rect.Width(), width_);
    if (source_->rect.Height() != target.rect.Height()) {
      lines_ = ColumnMap(source_->rect.Height(), target.rect.Height());
    }
    directSource_ = IsDirect(*source_) && !scaledX_;
    sourceLayout_ = scaledX_ ? -1 : LayoutOf(*source_);
    // A source row that overlaps its destination row (one image drawn onto itself) is read
    // through a copy; rows of rectangles that share no byte never need one.
    const ByteSpan from = RectSpan(*source_), to = RectSpan(target);
    mayOverlap_ = Overlap(from.first, from.bytes, to.first, to.bytes);
    if (!directSource_ || mayOverlap_) sourceRow_.resize(static_cast<size_t>(width_));
  }

  void Run(uint32_t color) {
    const int32_t height = target_.rect.Height();
    // Rows go in the order they are stored, which the processor's prefetching follows best
    // (a bottom-up image from its last displayed row), unless the source shares bytes with the
    // destination: then from the top, so that a row reads the rows above it as already drawn.
    if (!mayOverlap_ && targetStep_ < 0) {
      for (int32_t y = height - 1; y >= 0; --y) RunRow(y, color);
      return;
    }
    for (int32_t y = 0; y < height; ++y) RunRow(y, color);
  }

 private:
  void RunRow(int32_t y, uint32_t color) {
    uint8_t* targetBytes = targetTop_ + y * targetStep_;
    uint32_t* out = directTarget_ ? reinterpret_cast<uint32_t*>(targetBytes) : targetRow_.data();
    if (!directTarget_ && type_ < ImageEffect::kCopy) {
      // Replacing types write every pixel: only blends read the destination.
      UnpackRow(target_, targetLayout_, targetBytes, nullptr, out);
    }
    const uint32_t* in = nullptr;
    if (source_ != nullptr) {
      const int32_t line = lines_.empty() ? y : lines_[static_cast<size_t>(y)];
      const uint8_t* sourceBytes = sourceTop_ + line * sourceStep_;
      // An overlapping row is read as it was before the row is written, as a copy would read
      // it (the same row drawn onto itself needs no copy).
      const size_t rowBytes = static_cast<size_t>(width_) * 4;
      if (directSource_ && (!mayOverlap_ || sourceBytes == targetBytes ||
                            !Overlap(sourceBytes, rowBytes, targetBytes, rowBytes))) {
        in = reinterpret_cast<const uint32_t*>(sourceBytes);
      } else {
        UnpackRow(*source_, sourceLayout_, sourceBytes, scaledX_ ? columns_.data() : nullptr,
                  sourceRow_.data());
        in = sourceRow_.data();
      }
    }
    row_(in, out, width_, color);
    if (!directTarget_) PackRow(targetBytes, out);
  }

  void UnpackRow(const BitmapLock& lock, int layout, const uint8_t* bytes, const int32_t* columns,
                 uint32_t* out) const {
    if (columns == nullptr && layout >= 0) {
      rows_.unpack[layout](bytes, out, width_);
      return;
    }
    const int32_t step = lock.BytesPerPixel();
    if (IsDirect(lock)) {
      const uint32_t* pixels = reinterpret_cast<const uint32_t*>(bytes);
      for (int32_t i = 0; i < width_; ++i) {
        out[i] = pixels[columns != nullptr ? columns[i] : i];
      }
      return;
    }
    for (int32_t i = 0; i < width_; ++i) {
      out[i] = UnpackPixel(lock, bytes + static_cast<int64_t>(columns ? columns[i] : i) * step);
    }
  }

  void PackRow(uint8_t* bytes, const uint32_t* in) const {
    if (targetLayout_ >= 0) {
      rows_.pack[targetLayout_](in, bytes, width_);
      return;
    }
    const int32_t step = target_.BytesPerPixel();
    for (int32_t i = 0; i < width_; ++i) {
      PackPixel(target_, in[i], bytes + static_cast<int64_t>(i) * step);
    }
  }

  const BitmapLock& target_;
  const BitmapLock* source_;
  int type_;
  const PixelRows::Set& rows_;
  const PixelRows::Row row_;
  uint8_t* const targetTop_;
  const int64_t targetStep_;
  const uint8_t* sourceTop_ = nullptr;
  int64_t sourceStep_ = 0;
  int32_t width_ = 0;
  bool directTarget_ = false;
  bool directSource_ = false;
  bool scaledX_ = false;
  bool mayOverlap_ = false;
  int targetLayout_ = -1;
  int sourceLayout_ = -1;
  std::vector<int32_t> columns_;
  // Empty when the source has as many rows as the destination.
  std::vector<int32_t> lines_;
  std::vector<uint32_t> sourceRow_;
  std::vector<uint32_t> targetRow_;
};

// A blend of 32-bit rows read and written in place, row for row, as one call for the rectangle
// in the order its destination rows are stored (see RowRunner::Run). This is a sprite's whole
// draw, so it settles what it needs from the two locks alone, before anything a conversion or a
// scaled or overlapping source would need (RowRunner); false when it does not apply.
bool BlendWhole(const BitmapLock& target, const BitmapLock* source, int type,
                const PixelRows::Set& rows, uint32_t color) {
  if (type >= PixelRows::kBlendTypeCount || !IsDirect(target)) {
    return false;
  }
  const int32_t width = target.rect.Width(), height = target.rect.Height();
  if (source != nullptr &&
      (!IsDirect(*source) || source->rect.Width() != width || source->rect.Height() != height)) {
    return false;
  }
  const int64_t targetStep = target.RowStep();
  const int32_t first = targetStep < 0 ? height - 1 : 0;
  const ptrdiff_t direction = targetStep < 0 ? -1 : 1;
  auto* to = reinterpret_cast<uint32_t*>(RectTop(target) + first * targetStep);
  const uint32_t* from = nullptr;
  ptrdiff_t sourceStep = 0;
  if (source != nullptr) {
    // Rectangles that may share a byte go row by row (RowRunner).
    const ByteSpan a = RectSpan(*source), b = RectSpan(target);
    if (Overlap(a.first, a.bytes, b.first, b.bytes)) {
      return false;
    }
    from = reinterpret_cast<const uint32_t*>(RectTop(*source) + first * source->RowStep());
    sourceStep = direction * source->RowStep() / 4;
  }
  rows.blendRects[type](from, sourceStep, to, direction * targetStep / 4, width, height, color);
  return true;
}

bool IsUsable(const BitmapLock* lock) {
  return lock != nullptr && lock->IsLocked() && lock->pixelFormat != nullptr &&
         lock->rect.IsValid() && lock->rect.left >= 0 && lock->rect.top >= 0 &&
         lock->rect.right <= lock->width && lock->rect.bottom <= lock->height &&
         (lock->bitsPerPixel == 8 || lock->bitsPerPixel == 16 || lock->bitsPerPixel == 24 ||
          lock->bitsPerPixel == 32);
}

}  // namespace

bool ImageEffect::Apply(int type) {
  if (type < 0 || type > kMaxType || !IsUsable(destination) || destination->bitsPerPixel == 8) {
    return false;
  }
  const bool needsSource = type != 3 && type != kFill;
  if (needsSource && !IsUsable(source)) {
    return false;
  }
  // A code path the processor lacks is never run; the baseline gives the same bytes.
  const PixelRows::Code usable = PixelRows::ProcessorHas(code) ? code : PixelRows::Code::kBaseline;
  const PixelRows::Set& rows = PixelRows::Of(usable);
  const BitmapLock* from = needsSource ? source : nullptr;
  if (BlendWhole(*destination, from, type, rows, color.Packed())) {
    return true;
  }
  RowRunner runner(*destination, from, type, rows);
  runner.Run(color.Packed());
  return true;
}

bool ImageEffect::BlendInPlace(int type, const ArgbView& destination, const ArgbView& source,
                               uint32_t color) {
  const int32_t width = destination.width, height = destination.height;
  if (static_cast<unsigned>(type) >= PixelRows::kBlendTypeCount || destination.IsEmpty() ||
      source.IsEmpty() || source.width != width || source.height != height) {
    return false;
  }
  // Images that share any byte (one drawn onto itself) go row by row through Apply.
  if (Overlap(destination.imageFirst, destination.imageBytes, source.imageFirst,
              source.imageBytes)) {
    return false;
  }
  static const PixelRows::Set& best = PixelRows::Of(PixelRows::Best());
  // Rows go in the order the target stores them (see RowRunner::Run): a bottom-up target's from
  // its bottom row up.
  const ptrdiff_t first = destination.rowStep < 0 ? height - 1 : 0;
  const ptrdiff_t direction = destination.rowStep < 0 ? -1 : 1;
  uint32_t* out = destination.topLeft + first * destination.rowStep;
  // Type 3 takes the colour alone: no source rows.
  const bool readsSource = type != 3;
  const uint32_t* in = readsSource ? source.topLeft + first * source.rowStep : nullptr;
  const ptrdiff_t sourceStep = readsSource ? direction * source.rowStep : 0;
  best.blendRects[type](in, sourceStep, out, direction * destination.rowStep, width, height, color);
  return true;
}

void ImageEffectReady() {
  std::call_once(gReady, [] {
    CpuInfo cpu;
    cpu.SetMeasureMilliseconds(0);  // only the feature flags are wanted
    gHasMmx = cpu.Detect() && cpu.GetRecord().mmx;
    (void)PixelRows::Best();
  });
}

bool ImageEffectFeature() {
  // Asked before the check ran (nothing drew yet), it runs now: the answer is always the
  // processor's.
  ImageEffectReady();
  return gHasMmx;
}
