#pragma once

#include <cstddef>
#include <cstdint>

// The inner loops of the mixer: read frames of 8-bit (unsigned) or 16-bit (signed) PCM, mono or
// stereo, step through them at a 32.32 fixed-point rate with linear interpolation, and add them,
// scaled by a gain per output channel, to a stereo float mix. At a step of exactly one frame the
// interpolation weight is 0 and the samples pass unchanged.
namespace audio::resample {

inline constexpr uint64_t kOne = uint64_t{1} << 32;

template <int Bits>
inline float Sample(const uint8_t* p) {
  if constexpr (Bits == 8) {
    return static_cast<float>((static_cast<int32_t>(p[0]) - 128) * 256);
  } else {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)));
  }
}

template <int Bits, int Channels>
inline void Frame(const uint8_t* data, uint32_t index, float& left, float& right) {
  constexpr uint32_t kBytes = (Bits / 8) * Channels;
  const uint8_t* p = data + size_t{index} * kBytes;
  left = Sample<Bits>(p);
  right = Channels == 2 ? Sample<Bits>(p + Bits / 8) : left;
}

// Mixes `count` output frames while frame index + 1 stays inside the data.
template <int Bits, int Channels>
inline void Run(float* mix, size_t count, uint64_t& position, uint64_t step, const uint8_t* data,
                float gainLeft, float gainRight) {
  constexpr float kFraction = 1.0f / 4294967296.0f;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t index = static_cast<uint32_t>(position >> 32);
    const float weight = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
    float l0, r0, l1, r1;
    Frame<Bits, Channels>(data, index, l0, r0);
    Frame<Bits, Channels>(data, index + 1, l1, r1);
    mix[2 * i] += (l0 + (l1 - l0) * weight) * gainLeft;
    mix[2 * i + 1] += (r0 + (r1 - r0) * weight) * gainRight;
    position += step;
  }
}

// Mixes one output frame at the last input frame, interpolating towards frame `next`.
template <int Bits, int Channels>
inline void One(float* mix, uint64_t& position, uint64_t step, const uint8_t* data, uint32_t next,
                float gainLeft, float gainRight) {
  constexpr float kFraction = 1.0f / 4294967296.0f;
  const uint32_t index = static_cast<uint32_t>(position >> 32);
  const float weight = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
  float l0, r0, l1, r1;
  Frame<Bits, Channels>(data, index, l0, r0);
  Frame<Bits, Channels>(data, next, l1, r1);
  mix[0] += (l0 + (l1 - l0) * weight) * gainLeft;
  mix[1] += (r0 + (r1 - r0) * weight) * gainRight;
  position += step;
}

// How many output frames, from position on, have their index + 1 below `frames`.
inline size_t FramesBeforeLast(uint64_t position, uint64_t step, uint32_t frames) {
  const uint64_t limit = uint64_t{frames - 1} << 32;
  if (frames == 0 || position >= limit) return 0;
  return static_cast<size_t>((limit - position - 1) / step + 1);
}

using RunFunction = void (*)(float*, size_t, uint64_t&, uint64_t, const uint8_t*, float, float);
using OneFunction = void (*)(float*, uint64_t&, uint64_t, const uint8_t*, uint32_t, float, float);

// The loops for one format (bits 8 or 16, channels 1 or 2).
struct Kernel {
  RunFunction run = nullptr;
  OneFunction one = nullptr;
  static Kernel For(uint16_t bits, uint16_t channels) {
    if (bits == 8) {
      return channels == 2 ? Kernel{&Run<8, 2>, &One<8, 2>} : Kernel{&Run<8, 1>, &One<8, 1>};
    }
    return channels == 2 ? Kernel{&Run<16, 2>, &One<16, 2>} : Kernel{&Run<16, 1>, &One<16, 1>};
  }
};

}  // namespace audio::resample
