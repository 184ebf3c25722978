#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie/writer/MovieWriter.h"

// Short movies written by the tests: each picture has four quadrants of flat colours (red, green,
// blue, white at the top left, top right, bottom left, bottom right) and a grey bar whose
// brightness tells the picture's number; the sound is a 440 Hz tone.
namespace movie::testing {

inline constexpr uint32_t kQuadrants[4] = {0xFFE00000u, 0xFF00E000u, 0xFF0000E0u, 0xFFE0E0E0u};

// The grey of picture i's bar (the bar is the middle eighth of the rows).
inline uint8_t BarLevel(size_t picture) {
  return static_cast<uint8_t>(32 + 40 * picture);
}

inline MovieClip QuadrantClip(size_t pictures, int32_t width = 64, int32_t height = 48,
                              bool withSound = true, int32_t framesPerSecond = 25) {
  MovieClip clip;
  clip.width = width;
  clip.height = height;
  clip.framesPerSecond = framesPerSecond;
  for (size_t i = 0; i < pictures; ++i) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint32_t colour = kQuadrants[(y >= height / 2) * 2 + (x >= width / 2)];
        if (y >= height * 7 / 16 && y < height * 9 / 16) {
          const uint32_t g = BarLevel(i);
          colour = 0xFF000000u | g << 16 | g << 8 | g;
        }
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            colour;
      }
    }
    clip.pictures.push_back(std::move(pixels));
  }
  if (withSound) {
    const size_t frames = pictures * clip.sampleRate / static_cast<size_t>(framesPerSecond);
    for (size_t i = 0; i < frames; ++i) {
      const auto s = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440.0 * i / 44100.0));
      clip.stereoSamples.push_back(s);
      clip.stereoSamples.push_back(s);
    }
  }
  return clip;
}

// Whether two pixels agree within `tolerance` on every channel (the encoder is lossy).
inline bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace movie::testing
