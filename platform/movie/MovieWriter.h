#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

// A short movie made by code: pictures and a stereo sound track.
struct MovieClip {
  int32_t width = 0;
  int32_t height = 0;
  int32_t framesPerSecond = 25;
  // Each picture width × height pixels 0xAARRGGBB, rows top to bottom.
  std::vector<std::vector<uint32_t>> pictures;
  uint32_t sampleRate = 44100;
  // Interleaved left, right; empty for a movie without sound.
  std::vector<int16_t> stereoSamples;
};

// Encodes a clip as an AVI file (MPEG-4 part 2 video, 16-bit PCM sound) with FFmpeg's encoders.
// False with why when it cannot be written.
[[nodiscard]] bool WriteMovie(const std::string& path, const MovieClip& clip, std::string* why);

}  // namespace movie
