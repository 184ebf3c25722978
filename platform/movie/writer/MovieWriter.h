#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

// The containers and codecs a clip can be written in: AVI with MPEG-4 part 2 pictures and
// 16-bit PCM sound, an MPEG-1 program stream with MPEG-1 pictures and MPEG audio layer II
// sound (which carries each piece of sound later in the file than the pictures of its time),
// FLV with Sorenson H.263 pictures and 16-bit PCM sound (each packet's time in a plain field of
// its tag; the sound at 44100, 22050 or 11025 Hz), MP4 and Matroska with MPEG-4 part 2
// pictures and layer II sound, or an MPEG transport stream with MPEG-1 pictures and layer II
// sound. Layer II sound is at 44100, 48000 or 32000 Hz, or half of those.
enum class MovieFormat { kAvi, kMpegProgram, kFlv, kMp4, kMatroska, kMpegTransport };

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
  // The sound's channels in the file: 2, or 1 (the two mixed into one).
  int32_t soundChannels = 2;
  // At most this many pictures in a row are coded after the picture that follows them (none in
  // FLV), so that the file carries presentation times apart from its decoding times.
  int32_t reorderedPictures = 0;
  MovieFormat format = MovieFormat::kAvi;
};

// Encodes a clip in its format with FFmpeg's encoders. False with why when it cannot be written.
[[nodiscard]] bool WriteMovie(const std::string& path, const MovieClip& clip, std::string* why);

// Writes movies one after the other into one file of `format`'s container, as a tool that joins
// files without coding them again does: their packets as they are, each part's times moved on to
// follow the part before. The parts hold the same streams in the same order (the first part's
// describe them); what the packets hold may change from one part to the next, as a sound
// written mono after stereo, or at another rate. False with why.
[[nodiscard]] bool JoinMovies(const std::vector<std::string>& parts, MovieFormat format,
                              const std::string& path, std::string* why);

}  // namespace movie
