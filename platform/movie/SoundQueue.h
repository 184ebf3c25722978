#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace movie {

// A movie's decoded sound waiting to be played: interleaved 16-bit stereo frames in time order,
// with the silence of the gaps between them. A gap is kept as a count and handed out from one
// small block of zeros, so that what it costs does not depend on its length: only decoded
// sound takes memory. One thread at a time.
class SoundQueue {
 public:
  // Room for `frames` frames at the back, to be written and then kept with Keep (a call that
  // adds anything else in between loses them).
  int16_t* Extend(size_t frames);
  // Keeps the first `frames` of the frames last made room for; the rest is given back.
  void Keep(size_t frames);
  void AddSilence(uint64_t frames);

  // Frames not yet taken, silence included.
  uint64_t Frames() const { return frames_; }
  // The first of them: how many lie in a row at `*samples` (at least one while Frames() is not
  // 0).
  size_t Run(const int16_t** samples) const;
  void Take(uint64_t frames);
  // Bytes of decoded sound held.
  size_t Bytes() const { return bytes_; }
  void Clear();

 private:
  // Silence, then decoded frames.
  struct Piece {
    uint64_t silence = 0;
    std::vector<int16_t> samples;
    size_t taken = 0;  // samples already taken from the front
  };

  void TakeFromFront(uint64_t& frames);

  std::deque<Piece> pieces_;
  uint64_t frames_ = 0;
  size_t bytes_ = 0;
  size_t extended_ = 0;  // frames of the last Extend
};

}  // namespace movie
