#include "pmx47/graphics/ImageEffect.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "pmx47/base/CpuInfo.h"
#include "pmx47/graphics/BitmapLock.h"
#include "pmx47/graphics/PixelFormat.h"

namespace {

std::atomic<bool> gReady{false};
std::atomic<bool> gHasMmx{false};

// round(t / 255) for 0 <= t <= 65535 - 128.
inline uint32_t Div255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Channel(uint32_t argb, int shift) {
  return (argb >> shift) & 0xFFu;
}

// The standard 32-bit layout: bytes blue, green, red, alpha.
bool IsArgb32(const BitmapLock& lock) {
  const PixelFormat* f = lock.pixelFormat;
  return lock.bitsPerPixel == 32 && f != nullptr && f->red.mask == 0x00FF0000u &&
         f->green.mask == 0x0000FF00u && f->blue.mask == 0x000000FFu &&
         (f->alpha.mask == 0xFF000000u || f->alpha.mask == 0);
}

bool HasAlpha(const BitmapLock& lock) {
  return lock.pixelFormat != nullptr && lock.pixelFormat->alpha.mask != 0;
}

// 32-bit ARGB rows on 4-byte boundaries, usable as uint32_t arrays.
bool IsDirect(const BitmapLock& lock) {
  return IsArgb32(lock) && HasAlpha(lock) && reinterpret_cast<uintptr_t>(lock.base) % 4 == 0 &&
         lock.stride % 4 == 0;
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

// round((x * a + d * (255 - a)) / 255) for red, green and blue at once, with opaque alpha. Red
// and blue share one 32-bit word as two 16-bit lanes (no lane exceeds 65535), so the result is
// exactly Div255 of each channel.
inline uint32_t Mix(uint32_t x, uint32_t d, uint32_t a) {
  const uint32_t ia = 255 - a;
  uint32_t rb = (x & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t g = ((x >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * ia + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 0xFFu;
  return 0xFF000000u | rb | (g << 8);
}

// Each colour channel of two colours multiplied, round(a * b / 255).
inline uint32_t Modulate(uint32_t s, uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= Div255(Channel(s, shift) * Channel(c, shift)) << shift;
  }
  return out;
}

// Each colour channel c - s, 0 when negative.
inline uint32_t Subtract(uint32_t c, uint32_t s) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cc = Channel(c, shift), sc = Channel(s, shift);
    out |= (cc > sc ? cc - sc : 0u) << shift;
  }
  return out;
}

// One blend of a preset. X is the stage colour, A the stage alpha.
template <int kType>
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t c) {
  const uint32_t sa = s >> 24, ca = c >> 24;
  uint32_t a;
  if constexpr (kType == 0 || kType == 1 || kType == 4 || kType == 9) {
    a = sa;
  } else if constexpr (kType == 2 || kType == 3 || kType == 8) {
    a = ca;
  } else {
    a = Div255(sa * ca);
  }
  uint32_t x;
  if constexpr (kType == 0 || kType == 2 || kType == 5) {
    x = s;
  } else if constexpr (kType == 1 || kType == 3 || kType == 7) {
    x = c;
  } else if constexpr (kType == 9) {
    x = Subtract(c, s);
  } else {
    x = Modulate(s, c);
  }
  return a == 0 ? d : Mix(x, d, a);
}

template <int kType>
void BlendRow(const uint32_t* src, uint32_t* dst, int32_t n, uint32_t c) {
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = BlendPixel<kType>(kType == 3 ? 0u : src[i], dst[i], c);
  }
}

using RowFunction = void (*)(const uint32_t* src, uint32_t* dst, int32_t n, uint32_t c);

void CopyRow(const uint32_t* src, uint32_t* dst, int32_t n, uint32_t) {
  std::memmove(dst, src, static_cast<size_t>(n) * 4);
}
void CaptureRow(const uint32_t* src, uint32_t* dst, int32_t n, uint32_t c) {
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = src[i] | c;
  }
}
void FillRow(const uint32_t*, uint32_t* dst, int32_t n, uint32_t c) {
  std::fill(dst, dst + n, c);
}

RowFunction RowFor(int type) {
  static constexpr RowFunction kRows[] = {
      BlendRow<0>, BlendRow<1>, BlendRow<2>, BlendRow<3>, BlendRow<4>, BlendRow<5>, BlendRow<6>,
      BlendRow<7>, BlendRow<8>, BlendRow<9>, CopyRow,     CaptureRow,  FillRow};
  return kRows[type];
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

class RowRunner {
 public:
  RowRunner(const BitmapLock& target, const BitmapLock* source, int type)
      : target_(target), source_(source), type_(type) {
    width_ = target.rect.Width();
    directTarget_ = IsDirect(target);
    if (source_ != nullptr) {
      columns_ = ColumnMap(source_->rect.Width(), width_);
      rows_ = ColumnMap(source_->rect.Height(), target.rect.Height());
      scaledX_ = source_->rect.Width() != width_;
      directSource_ = IsDirect(*source_) && !scaledX_;
      sourceRow_.resize(static_cast<size_t>(width_));
    }
    targetRow_.resize(static_cast<size_t>(width_));
  }

  void Run(uint32_t color) {
    const RowFunction row = RowFor(type_);
    // Replacing types write every pixel: the destination need not be read.
    const bool readTarget = type_ < ImageEffect::kCopy;
    for (int32_t y = 0; y < target_.rect.Height(); ++y) {
      uint8_t* targetBytes = target_.RectRow(y);
      uint32_t* out = directTarget_ ? reinterpret_cast<uint32_t*>(targetBytes) : targetRow_.data();
      if (!directTarget_ && readTarget) {
        UnpackRow(target_, targetBytes, nullptr, out);
      }
      const uint32_t* in = nullptr;
      if (source_ != nullptr) {
        const uint8_t* sourceBytes = source_->RectRow(rows_[y]);
        if (directSource_) {
          in = reinterpret_cast<const uint32_t*>(sourceBytes);
        } else {
          UnpackRow(*source_, sourceBytes, scaledX_ ? columns_.data() : nullptr, sourceRow_.data());
          in = sourceRow_.data();
        }
      }
      row(in, out, width_, color);
      if (!directTarget_) {
        PackRow(targetBytes, out);
      }
    }
  }

 private:
  void UnpackRow(const BitmapLock& lock, const uint8_t* bytes, const int32_t* columns,
                 uint32_t* out) const {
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
    const int32_t step = target_.BytesPerPixel();
    for (int32_t i = 0; i < width_; ++i) {
      PackPixel(target_, in[i], bytes + static_cast<int64_t>(i) * step);
    }
  }

  const BitmapLock& target_;
  const BitmapLock* source_;
  int type_;
  int32_t width_ = 0;
  bool directTarget_ = false;
  bool directSource_ = false;
  bool scaledX_ = false;
  std::vector<int32_t> columns_;
  std::vector<int32_t> rows_;
  std::vector<uint32_t> sourceRow_;
  std::vector<uint32_t> targetRow_;
};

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
  RowRunner runner(*destination, needsSource ? source : nullptr, type);
  runner.Run(color.Packed());
  return true;
}

void ImageEffectReady() {
  if (gReady.exchange(true)) {
    return;
  }
  CpuInfo cpu;
  cpu.SetMeasureMilliseconds(0);  // only the feature flags are wanted
  gHasMmx = cpu.Detect() && cpu.GetRecord().mmx;
}

bool ImageEffectFeature() {
  return gHasMmx.load();
}
