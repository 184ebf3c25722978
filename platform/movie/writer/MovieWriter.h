#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

// The containers and codecs a clip can be written in: AVI with MPEG-4 part 2 pictures and
// 16-bit PCM sound, an MPEG-1 program stream with MPEG-1 pictures and MPEG audio layer II
// sound (which carries each piece of sound later in the file than the pictures of its time), or
// FLV with Sorenson H.263 pictures and 16-bit PCM sound (each packet's time in a plain field of
// its tag; the sound at 44100, 22050 or 11025 Hz).
enum class MovieFormat { kAvi, kMpegProgram, kFlv };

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
  MovieFormat format = MovieFormat::kAvi;
};

// Encodes a clip in its format with FFmpeg's encoders. False with why when it cannot be written.
[[nodiscard]] bool WriteMovie(const std::string& path, const MovieClip& clip, std::string* why);

}  // namespace movie
