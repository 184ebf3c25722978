#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

namespace movie {

class SoundQueue;

// Converts a movie's decoded sound to interleaved 16-bit stereo at the mixer's rate. Each frame
// is taken with its own layout, rate and sample format, as the decoder gives them: a file may
// change any of them part-way, and the converter is set up again when one does. A frame is
// converted a slice at a time, so that what it becomes is held in pieces of a bounded size
// whatever rate it claims (a frame claiming 100 samples a second becomes 441 times as many at
// 44100 Hz). One thread at a time.
class FfmpegSoundConverter {
 public:
  explicit FfmpegSoundConverter(uint32_t outRate) : outRate_(outRate) {}
  ~FfmpegSoundConverter();
  FfmpegSoundConverter(const FfmpegSoundConverter&) = delete;
  FfmpegSoundConverter& operator=(const FfmpegSoundConverter&) = delete;

  // Empty when a sound of this rate, layout and sample format can be played; else why not.
  static std::string Unplayable(int rate, const AVChannelLayout& layout, int format);

  // Takes `frame` to convert; it must stay as it is until Pending() is false. At a change of
  // layout, rate or format the converter is made anew, and the few frames its filter still held
  // of the sound before are let go. False, with nothing taken, for sound that cannot be played.
  [[nodiscard]] bool Start(const AVFrame& frame);
  // Whether part of the frame last started is not yet converted.
  bool Pending() const { return frame_ != nullptr; }
  // Converts the next part of the frame into `queue`: about `most` frames of the output (a
  // slice of at least one frame of the input, and what the filter held); answers how many it
  // made.
  size_t Convert(size_t most, SoundQueue& queue);
  // Forgets the rest of the frame.
  void Drop() { frame_ = nullptr; }
  // Forgets the frame and what the converter held (the movie starts again).
  void Restart();

 private:
  bool Follows(const AVFrame& frame) const;
  bool SetUp(const AVFrame& frame);

  const uint32_t outRate_;
  SwrContext* resample_ = nullptr;
  // What the converter is set up for.
  AVChannelLayout layout_{};
  int rate_ = 0;
  int format_ = -1;
  const AVFrame* frame_ = nullptr;
  int done_ = 0;  // frames of `frame_` converted
};

}  // namespace movie
