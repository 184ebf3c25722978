#include "pmx47/graphics/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pmx47/base/CpuInfo.h"

// Every loop is written once for vectors of kBytes bytes (GCC/Clang vector extensions) and
// instantiated for 16 (baseline x86-64), 32 (AVX2) and 64 bytes (AVX-512) inside functions built
// for that instruction set. Helpers are always inlined into those functions and take vectors by
// reference, so no vector crosses a call boundary built for another set.

namespace {

// ---- One pixel: the blend rule, also the end of every row ---------------------------------------

// round(t / 255) for 0 <= t <= 65535 - 128.
inline uint32_t Div255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Channel(uint32_t argb, int shift) {
  return (argb >> shift) & 0xFFu;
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

constexpr bool AlphaFromSource(int type) {
  return type == 0 || type == 1 || type == 4 || type == 9;
}
constexpr bool AlphaFromColor(int type) {
  return type == 2 || type == 3 || type == 8;
}
constexpr bool ColorFromSource(int type) {
  return type == 0 || type == 2 || type == 5;
}
constexpr bool ColorFromColor(int type) {
  return type == 1 || type == 3 || type == 7;
}

// One blend of a preset. X is the stage colour, A the stage alpha.
template <int kType>
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t c) {
  const uint32_t sa = s >> 24, ca = c >> 24;
  uint32_t a;
  if constexpr (AlphaFromSource(kType)) {
    a = sa;
  } else if constexpr (AlphaFromColor(kType)) {
    a = ca;
  } else {
    a = Div255(sa * ca);
  }
  uint32_t x;
  if constexpr (ColorFromSource(kType)) {
    x = s;
  } else if constexpr (ColorFromColor(kType)) {
    x = c;
  } else if constexpr (kType == 9) {
    x = Subtract(c, s);
  } else {
    x = Modulate(s, c);
  }
  return a == 0 ? d : Mix(x, d, a);
}

// ---- Vectors of kBytes bytes ------------------------------------------------------------------

template <int kBytes>
struct Vec {
  typedef uint32_t U32 __attribute__((vector_size(kBytes)));
  typedef uint16_t U16 __attribute__((vector_size(kBytes)));
  typedef uint8_t U8 __attribute__((vector_size(kBytes)));
  // One 16-bit lane per pixel.
  typedef uint16_t Narrow16 __attribute__((vector_size(kBytes / 2)));
  static constexpr int32_t kPixels = kBytes / 4;
};

// Div255 in every 16-bit lane.
template <typename U16>
[[gnu::always_inline]] inline void Div255Lanes(U16& t) {
  t += 128;
  t = (t + (t >> 8)) >> 8;
}

// Byte 3 of every pixel into all four of its bytes.
constexpr int AlphaByte(size_t i) {
  return static_cast<int>(i - i % 4 + 3);
}
template <typename U8, size_t... I>
[[gnu::always_inline]] inline void SpreadAlpha(const U8& s, U8& out, std::index_sequence<I...>) {
  out = __builtin_shufflevector(s, s, AlphaByte(I)...);
}

// The blend alpha of every pixel in both 16-bit lanes of its word: (a << 16) | a.
template <int kBytes>
[[gnu::always_inline]] inline void SourceAlphaPairs(const typename Vec<kBytes>::U32& s,
                                                    typename Vec<kBytes>::U32& a2) {
  if constexpr (kBytes > 16) {
    // A byte shuffle where the instruction set has one.
    using U8 = typename Vec<kBytes>::U8;
    U8 spread;
    SpreadAlpha((U8)s, spread, std::make_index_sequence<kBytes>{});
    a2 = (typename Vec<kBytes>::U32)spread & 0x00FF00FFu;
  } else {
    a2 = (s >> 24) | ((s >> 8) & 0x00FF0000u);
  }
}

// Mix of every pixel given X as its red-blue and green-alpha lanes (each lane at most 255) and
// A in both lanes of its word; a pixel whose A is 0 keeps d.
template <int kBytes>
[[gnu::always_inline]] inline void MixLanes(const typename Vec<kBytes>::U16& xrb,
                                            const typename Vec<kBytes>::U16& xga,
                                            const typename Vec<kBytes>::U32& d,
                                            const typename Vec<kBytes>::U32& a2,
                                            typename Vec<kBytes>::U32& out) {
  using U32 = typename Vec<kBytes>::U32;
  using U16 = typename Vec<kBytes>::U16;
  const U32 low = U32{} + 0x00FF00FFu;
  const U16 ia2 = (U16)(low - a2);
  U16 rb = xrb * (U16)a2 + (U16)(d & low) * ia2 + 128;
  U16 ga = xga * (U16)a2 + ((U16)d >> 8) * ia2 + 128;
  // Div255 of both; green is bits 8-15 of its lane's sum before the final shift, already in
  // place (the alpha lane is not used).
  rb = (rb + (rb >> 8)) >> 8;
  ga = ga + (ga >> 8);
  const U32 mixed = (U32)rb | ((U32)ga & 0x0000FF00u) | 0xFF000000u;
  const U32 keep = (U32)(a2 == 0);
  out = (d & keep) | (mixed & ~keep);
}

template <int kType, int kBytes>
[[gnu::always_inline]] inline void BlendBlock(const uint32_t* src, uint32_t* dst, uint32_t color) {
  using U32 = typename Vec<kBytes>::U32;
  using U16 = typename Vec<kBytes>::U16;
  using U8 = typename Vec<kBytes>::U8;
  U32 s = U32{}, d;
  if constexpr (kType != 3) std::memcpy(&s, src, kBytes);
  std::memcpy(&d, dst, kBytes);
  const U32 c = U32{} + color;
  const U32 low = U32{} + 0x00FF00FFu;
  U32 a2;
  if constexpr (AlphaFromSource(kType)) {
    SourceAlphaPairs<kBytes>(s, a2);
  } else if constexpr (AlphaFromColor(kType)) {
    a2 = U32{} + (color >> 24) * 0x00010001u;
  } else {
    U32 sa2;
    SourceAlphaPairs<kBytes>(s, sa2);
    U16 t = (U16)sa2 * (U16)(U32{} + (color >> 24) * 0x00010001u);
    Div255Lanes(t);
    a2 = (U32)t;
  }
  // X as red-blue and green-alpha lanes.
  U16 xrb, xga;
  if constexpr (ColorFromSource(kType) || ColorFromColor(kType) || kType == 9) {
    U32 x;
    if constexpr (ColorFromSource(kType)) {
      x = s;
    } else if constexpr (ColorFromColor(kType)) {
      x = c;
    } else {
      // c - s per byte, 0 when negative.
      const U8 cc = (U8)c, ss = (U8)s;
      const U8 below = (U8)(cc < ss);
      x = (U32)(cc - ((cc & below) | (ss & ~below)));
    }
    xrb = (U16)(x & low);
    xga = (U16)x >> 8;
  } else {
    // Modulate: each channel round(s * c / 255), left in its lanes.
    xrb = (U16)(s & low) * (U16)(c & low);
    xga = ((U16)s >> 8) * ((U16)c >> 8);
    Div255Lanes(xrb);
    Div255Lanes(xga);
  }
  U32 out;
  MixLanes<kBytes>(xrb, xga, d, a2, out);
  std::memcpy(dst, &out, kBytes);
}

template <int kType, int kBytes>
[[gnu::always_inline]] inline void BlendRowOf(const uint32_t* src, uint32_t* dst, int32_t n,
                                              uint32_t c) {
  constexpr int32_t kPixels = Vec<kBytes>::kPixels;
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    if constexpr (kType == 3)
      BlendBlock<kType, kBytes>(nullptr, dst + i, c);
    else
      BlendBlock<kType, kBytes>(src + i, dst + i, c);
  }
  for (; i < n; ++i) dst[i] = BlendPixel<kType>(kType == 3 ? 0u : src[i], dst[i], c);
}

void CopyRow(const uint32_t* src, uint32_t* dst, int32_t n, uint32_t) {
  std::memmove(dst, src, static_cast<size_t>(n) * 4);
}

template <int kBytes>
[[gnu::always_inline]] inline void CaptureRowOf(const uint32_t* src, uint32_t* dst, int32_t n,
                                                uint32_t c) {
  using U32 = typename Vec<kBytes>::U32;
  constexpr int32_t kPixels = Vec<kBytes>::kPixels;
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    U32 s;
    std::memcpy(&s, src + i, kBytes);
    s |= c;
    std::memcpy(dst + i, &s, kBytes);
  }
  for (; i < n; ++i) dst[i] = src[i] | c;
}

void FillRow(const uint32_t*, uint32_t* dst, int32_t n, uint32_t c) {
  std::fill(dst, dst + n, c);
}

// ---- Layout conversions: one formula for a word and for a vector of words --------------------

// The two 16-bit layouts, for a word and for a vector of words alike. Channels of 5 and 6 bits
// widen to 8 by repeating their top bits (31 becomes 255) and narrow by dropping the low bits.
// The channels are first moved to their bytes, then all widened at once.
struct Rgb555 {
  template <typename T>
  [[gnu::always_inline]] static void Unpack(const T& v, T& out) {
    const T t = (v & 0x001Fu) | (v & 0x03E0u) << 3 | (v & 0x7C00u) << 6;
    out = 0xFF000000u | t << 3 | ((t >> 2) & 0x00070707u);
  }
  template <typename T>
  [[gnu::always_inline]] static void Pack(const T& p, T& out) {
    const T q = (p >> 3) & 0x001F1F1Fu;
    out = (q & 0x001Fu) | ((q >> 3) & 0x03E0u) | ((q >> 6) & 0x7C00u);
  }
};

struct Rgb565 {
  template <typename T>
  [[gnu::always_inline]] static void Unpack(const T& v, T& out) {
    const T rb = (v & 0x001Fu) | (v & 0xF800u) << 5;
    const T g = (v & 0x07E0u) << 3;
    out = 0xFF000000u | rb << 3 | ((rb >> 2) & 0x00070007u) | g << 2 | ((g >> 4) & 0x0300u);
  }
  template <typename T>
  [[gnu::always_inline]] static void Pack(const T& p, T& out) {
    out = ((p >> 3) & 0x001Fu) | ((p >> 5) & 0x07E0u) | ((p >> 8) & 0xF800u);
  }
};

inline uint32_t Load16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// 16-bit lanes to 32-bit lanes: each lane followed by a zero lane (little-endian words).
constexpr int WidenLane(size_t j, size_t lanes) {
  return static_cast<int>(j % 2 == 0 ? j / 2 : lanes);
}
template <typename Narrow, typename Wide, size_t... I>
[[gnu::always_inline]] inline void Widen16(const Narrow& narrow, Wide& wide,
                                           std::index_sequence<I...>) {
  if constexpr (sizeof(Wide) == 64) {
    // Written as a shuffle: the compilers split the 512-bit conversion into halves.
    wide = (Wide)__builtin_shufflevector(narrow, Narrow{}, WidenLane(I, sizeof...(I) / 2)...);
  } else {
    wide = __builtin_convertvector(narrow, Wide);
  }
}

// A 16-bit layout: kBytes / 4 stored pixels widened to 32-bit lanes at a time.
template <int kBytes, typename Layout>
[[gnu::always_inline]] inline void Unpack16Of(const uint8_t* in, uint32_t* out, int32_t n) {
  using V = Vec<kBytes>;
  int32_t i = 0;
  for (; i + V::kPixels <= n; i += V::kPixels) {
    typename V::Narrow16 narrow;
    std::memcpy(&narrow, in + i * 2, kBytes / 2);
    typename V::U32 wide;
    Widen16(narrow, wide, std::make_index_sequence<kBytes / 2>{});
    typename V::U32 argb;
    Layout::Unpack(wide, argb);
    std::memcpy(out + i, &argb, kBytes);
  }
  for (; i < n; ++i) Layout::Unpack(Load16(in + i * 2), out[i]);
}

template <int kBytes, typename Layout>
[[gnu::always_inline]] inline void Pack16Of(const uint32_t* in, uint8_t* out, int32_t n) {
  using V = Vec<kBytes>;
  int32_t i = 0;
  for (; i + V::kPixels <= n; i += V::kPixels) {
    typename V::U32 argb, wide;
    std::memcpy(&argb, in + i, kBytes);
    Layout::Pack(argb, wide);
    const typename V::Narrow16 narrow = __builtin_convertvector(wide, typename V::Narrow16);
    std::memcpy(out + i * 2, &narrow, kBytes / 2);
  }
  for (; i < n; ++i) {
    uint32_t v;
    Layout::Pack(in[i], v);
    Store16(out + i * 2, v);
  }
}

// Byte i of the unpacked words comes from byte Spread(i) of the packed pixels (the alpha bytes
// are filled afterwards); byte j of the packed pixels from byte Gather(j) of the words.
constexpr int Spread(size_t i) {
  return i % 4 == 3 ? 0 : static_cast<int>((i / 4) * 3 + i % 4);
}
constexpr int Gather(size_t j, size_t count) {
  return j < count * 3 / 4 ? static_cast<int>((j / 3) * 4 + j % 3) : 0;
}

template <typename U8, size_t... I>
[[gnu::always_inline]] inline void SpreadBytes(const U8& in, U8& out, std::index_sequence<I...>) {
  out = __builtin_shufflevector(in, in, Spread(I)...);
}
template <typename U8, size_t... I>
[[gnu::always_inline]] inline void GatherBytes(const U8& in, U8& out, std::index_sequence<I...>) {
  out = __builtin_shufflevector(in, in, Gather(I, sizeof...(I))...);
}

template <int kBytes>
[[gnu::always_inline]] inline void Unpack24Of(const uint8_t* in, uint32_t* out, int32_t n) {
  using V = Vec<kBytes>;
  int32_t i = 0;
  // A block reads kBytes stored bytes, a quarter of them past its own pixels: only while those
  // lie inside the row. The baseline has no byte shuffle: it goes pixel by pixel.
  for (; kBytes > 16 && (i + V::kPixels) * 3 + kBytes / 4 <= n * 3; i += V::kPixels) {
    typename V::U8 packed, spread;
    std::memcpy(&packed, in + i * 3, kBytes);
    SpreadBytes(packed, spread, std::make_index_sequence<kBytes>{});
    const typename V::U32 argb = (typename V::U32)spread | 0xFF000000u;
    std::memcpy(out + i, &argb, kBytes);
  }
  for (; i < n; ++i) {
    const uint8_t* p = in + i * 3;
    out[i] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
}

template <int kBytes>
[[gnu::always_inline]] inline void Pack24Of(const uint32_t* in, uint8_t* out, int32_t n) {
  using V = Vec<kBytes>;
  int32_t i = 0;
  for (; kBytes > 16 && i + V::kPixels <= n; i += V::kPixels) {
    typename V::U8 words, packed;
    std::memcpy(&words, in + i, kBytes);
    GatherBytes(words, packed, std::make_index_sequence<kBytes>{});
    std::memcpy(out + i * 3, &packed, kBytes / 4 * 3);
  }
  for (; i < n; ++i) {
    uint8_t* p = out + i * 3;
    p[0] = static_cast<uint8_t>(in[i]);
    p[1] = static_cast<uint8_t>(in[i] >> 8);
    p[2] = static_cast<uint8_t>(in[i] >> 16);
  }
}

template <int kBytes>
[[gnu::always_inline]] inline void UnpackXrgbOf(const uint8_t* in, uint32_t* out, int32_t n) {
  using U32 = typename Vec<kBytes>::U32;
  constexpr int32_t kPixels = Vec<kBytes>::kPixels;
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    U32 v;
    std::memcpy(&v, in + i * 4, kBytes);
    v |= 0xFF000000u;
    std::memcpy(out + i, &v, kBytes);
  }
  for (; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, in + i * 4, 4);
    out[i] = v | 0xFF000000u;
  }
}

template <int kBytes>
[[gnu::always_inline]] inline void PackXrgbOf(const uint32_t* in, uint8_t* out, int32_t n) {
  using U32 = typename Vec<kBytes>::U32;
  constexpr int32_t kPixels = Vec<kBytes>::kPixels;
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    U32 v;
    std::memcpy(&v, in + i, kBytes);
    v &= 0x00FFFFFFu;
    std::memcpy(out + i * 4, &v, kBytes);
  }
  for (; i < n; ++i) {
    const uint32_t v = in[i] & 0x00FFFFFFu;
    std::memcpy(out + i * 4, &v, 4);
  }
}

// ---- The three instruction sets ----------------------------------------------------------------

// Each instantiates every loop for its vector width inside functions built for its instruction
// set. kBytes: 16, 32 or 64.
#define KVR_PIXEL_ROWS(Name, kBytes, ...)                                                    \
  struct Name {                                                                              \
    template <int kType>                                                                     \
    __VA_ARGS__ static void Blend(const uint32_t* s, uint32_t* d, int32_t n, uint32_t c) {   \
      BlendRowOf<kType, kBytes>(s, d, n, c);                                                 \
    }                                                                                        \
    __VA_ARGS__ static void Capture(const uint32_t* s, uint32_t* d, int32_t n, uint32_t c) { \
      CaptureRowOf<kBytes>(s, d, n, c);                                                      \
    }                                                                                        \
    __VA_ARGS__ static void Unpack24(const uint8_t* in, uint32_t* out, int32_t n) {          \
      Unpack24Of<kBytes>(in, out, n);                                                        \
    }                                                                                        \
    __VA_ARGS__ static void Pack24(const uint32_t* in, uint8_t* out, int32_t n) {            \
      Pack24Of<kBytes>(in, out, n);                                                          \
    }                                                                                        \
    __VA_ARGS__ static void UnpackXrgb(const uint8_t* in, uint32_t* out, int32_t n) {        \
      UnpackXrgbOf<kBytes>(in, out, n);                                                      \
    }                                                                                        \
    __VA_ARGS__ static void PackXrgb(const uint32_t* in, uint8_t* out, int32_t n) {          \
      PackXrgbOf<kBytes>(in, out, n);                                                        \
    }                                                                                        \
    __VA_ARGS__ static void Unpack555(const uint8_t* in, uint32_t* out, int32_t n) {         \
      Unpack16Of<kBytes, Rgb555>(in, out, n);                                                \
    }                                                                                        \
    __VA_ARGS__ static void Pack555(const uint32_t* in, uint8_t* out, int32_t n) {           \
      Pack16Of<kBytes, Rgb555>(in, out, n);                                                  \
    }                                                                                        \
    __VA_ARGS__ static void Unpack565(const uint8_t* in, uint32_t* out, int32_t n) {         \
      Unpack16Of<kBytes, Rgb565>(in, out, n);                                                \
    }                                                                                        \
    __VA_ARGS__ static void Pack565(const uint32_t* in, uint8_t* out, int32_t n) {           \
      Pack16Of<kBytes, Rgb565>(in, out, n);                                                  \
    }                                                                                        \
  };

KVR_PIXEL_ROWS(BaselineRows, 16)
KVR_PIXEL_ROWS(Avx2Rows, 32, __attribute__((target("avx2"))))
KVR_PIXEL_ROWS(Avx512Rows, 64, __attribute__((target("avx512f,avx512bw"))))
#undef KVR_PIXEL_ROWS

template <typename R>
constexpr PixelRows::Set MakeSet() {
  using L = PixelRows::Layout;
  PixelRows::Set set{};
  set.rows[0] = R::template Blend<0>;
  set.rows[1] = R::template Blend<1>;
  set.rows[2] = R::template Blend<2>;
  set.rows[3] = R::template Blend<3>;
  set.rows[4] = R::template Blend<4>;
  set.rows[5] = R::template Blend<5>;
  set.rows[6] = R::template Blend<6>;
  set.rows[7] = R::template Blend<7>;
  set.rows[8] = R::template Blend<8>;
  set.rows[9] = R::template Blend<9>;
  set.rows[10] = CopyRow;
  set.rows[11] = R::Capture;
  set.rows[12] = FillRow;
  set.unpack[static_cast<int>(L::kRgb24)] = R::Unpack24;
  set.pack[static_cast<int>(L::kRgb24)] = R::Pack24;
  set.unpack[static_cast<int>(L::kXrgb32)] = R::UnpackXrgb;
  set.pack[static_cast<int>(L::kXrgb32)] = R::PackXrgb;
  set.unpack[static_cast<int>(L::kRgb555)] = R::Unpack555;
  set.pack[static_cast<int>(L::kRgb555)] = R::Pack555;
  set.unpack[static_cast<int>(L::kRgb565)] = R::Unpack565;
  set.pack[static_cast<int>(L::kRgb565)] = R::Pack565;
  return set;
}

constexpr PixelRows::Set kSets[PixelRows::kCodeCount] = {
    MakeSet<BaselineRows>(), MakeSet<Avx2Rows>(), MakeSet<Avx512Rows>()};

struct Detected {
  bool avx2 = false;
  bool avx512 = false;
};

const Detected& Processor() {
  static const Detected detected = [] {
    CpuInfo cpu;
    cpu.SetMeasureMilliseconds(0);  // only the feature flags are wanted
    Detected d;
    if (cpu.Detect()) {
      d.avx2 = cpu.GetRecord().avx2;
      d.avx512 = cpu.GetRecord().avx512bw;
    }
    return d;
  }();
  return detected;
}

}  // namespace

const PixelRows::Set& PixelRows::Of(Code code) {
  return kSets[static_cast<int>(code)];
}

bool PixelRows::ProcessorHas(Code code) {
  switch (code) {
    case Code::kAvx2:
      return Processor().avx2;
    case Code::kAvx512:
      return Processor().avx512;
    default:
      return true;
  }
}

PixelRows::Code PixelRows::Best() {
  static const Code best = ProcessorHas(Code::kAvx512) ? Code::kAvx512
                           : ProcessorHas(Code::kAvx2) ? Code::kAvx2
                                                       : Code::kBaseline;
  return best;
}
