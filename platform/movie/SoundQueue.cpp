#include "platform/movie/SoundQueue.h"

#include <algorithm>
#include <array>

namespace movie {

namespace {

// Silence is handed out this many frames at a time.
constexpr size_t kZeroFrames = 4096;
const std::array<int16_t, kZeroFrames * 2> kZeros{};
// Taken samples are dropped from the front of a piece once this many have gathered.
constexpr size_t kCompaction = 1 << 16;

}  // namespace

int16_t* SoundQueue::Extend(size_t frames) {
  if (pieces_.empty()) pieces_.emplace_back();
  std::vector<int16_t>& samples = pieces_.back().samples;
  const size_t before = samples.size();
  samples.resize(before + frames * 2);
  extended_ = frames;
  return samples.data() + before;
}

void SoundQueue::Keep(size_t frames) {
  frames = std::min(frames, extended_);
  std::vector<int16_t>& samples = pieces_.back().samples;
  samples.resize(samples.size() - (extended_ - frames) * 2);
  extended_ = 0;
  frames_ += frames;
  bytes_ += frames * 2 * sizeof(int16_t);
}

void SoundQueue::AddSilence(uint64_t frames) {
  if (frames == 0) return;
  extended_ = 0;
  // Silence comes before a piece's samples: after decoded frames it starts a piece of its own.
  if (pieces_.empty() || !pieces_.back().samples.empty()) pieces_.emplace_back();
  pieces_.back().silence += frames;
  frames_ += frames;
}

size_t SoundQueue::Run(const int16_t** samples) const {
  if (pieces_.empty()) {
    *samples = kZeros.data();
    return 0;
  }
  const Piece& front = pieces_.front();
  if (front.silence > 0) {
    *samples = kZeros.data();
    return static_cast<size_t>(std::min<uint64_t>(front.silence, kZeroFrames));
  }
  *samples = front.samples.data() + front.taken;
  return (front.samples.size() - front.taken) / 2;
}

void SoundQueue::Take(uint64_t frames) {
  frames = std::min(frames, frames_);
  while (frames > 0 && !pieces_.empty()) {
    TakeFromFront(frames);
    frames = std::min(frames, frames_);
  }
}

// Takes what it can of `frames` from the first piece and lowers `frames` by that.
void SoundQueue::TakeFromFront(uint64_t& frames) {
  Piece& front = pieces_.front();
  const uint64_t quiet = std::min(frames, front.silence);
  front.silence -= quiet;
  const size_t held = (front.samples.size() - front.taken) / 2;
  const size_t sounded = static_cast<size_t>(std::min<uint64_t>(frames - quiet, held));
  front.taken += sounded * 2;
  frames -= quiet + sounded;
  frames_ -= quiet + sounded;
  bytes_ -= sounded * 2 * sizeof(int16_t);
  if (front.silence == 0 && front.taken == front.samples.size()) {
    pieces_.pop_front();
  } else if (front.taken >= kCompaction) {
    front.samples.erase(front.samples.begin(),
                        front.samples.begin() + static_cast<std::ptrdiff_t>(front.taken));
    front.taken = 0;
  }
}

void SoundQueue::Clear() {
  pieces_.clear();
  frames_ = 0;
  bytes_ = 0;
  extended_ = 0;
}

}  // namespace movie
