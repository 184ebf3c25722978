#include "platform/movie/MoviePlayback.h"

#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/MixerDevice.h"
#include "platform/audio/StreamVoice.h"
#include "platform/movie/MovieDecoder.h"

namespace movie {

namespace {

using Clock = std::chrono::steady_clock;
// The sound queued ahead of what plays.
constexpr uint32_t kSoundQueueSeconds = 1;
// How often a full sound queue is looked at again.
constexpr auto kSoundRetry = std::chrono::milliseconds(10);

}  // namespace

MoviePlayback::MoviePlayback() = default;

MoviePlayback::~MoviePlayback() {
  Close();
}

bool MoviePlayback::Open(const std::string& path, audio::MixerDevice* mixer, PictureSink* sink,
                         std::string* why) {
  Close();
  auto decoder = std::make_unique<MovieDecoder>();
  const uint32_t rate = mixer != nullptr ? mixer->OutputRate() : 44100;
  if (!decoder->Open(path, rate, why)) return false;
  std::shared_ptr<audio::StreamVoice> voice;
  if (mixer != nullptr && decoder->HasAudio()) {
    voice = mixer->CreateStreamVoice(rate, 2, rate * kSoundQueueSeconds, audio::MixerLine::kWave);
  }
  std::lock_guard lock(mutex_);
  width_ = decoder->Width();
  height_ = decoder->Height();
  hasVideo_ = decoder->HasVideo();
  hasAudio_ = decoder->HasAudio();
  decoder_ = std::move(decoder);
  voice_ = std::move(voice);
  if (voice_) (void)voice_->SetVolume(volume_);
  sink_ = sink;
  state_ = State::kStopped;
  quit_ = rewind_ = ended_ = pictureShown_ = false;
  events_.clear();
  clockBase_ = 0;
  pictures_ = 0;
  thread_ = std::thread([this] { ThreadMain(); });
  return true;
}

void MoviePlayback::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
  std::lock_guard lock(mutex_);
  if (voice_) voice_->SetPlaying(false);
  if (sink_ != nullptr && pictureShown_) sink_->HidePicture();
  voice_.reset();
  decoder_.reset();
  sink_ = nullptr;
  state_ = State::kStopped;
  events_.clear();
}

bool MoviePlayback::IsOpen() const {
  std::lock_guard lock(mutex_);
  return decoder_ != nullptr;
}

bool MoviePlayback::HasVideo() const {
  std::lock_guard lock(mutex_);
  return decoder_ && hasVideo_;
}

bool MoviePlayback::HasAudio() const {
  std::lock_guard lock(mutex_);
  return decoder_ && hasAudio_;
}

int32_t MoviePlayback::VideoWidth() const {
  std::lock_guard lock(mutex_);
  return decoder_ ? width_ : 0;
}

int32_t MoviePlayback::VideoHeight() const {
  std::lock_guard lock(mutex_);
  return decoder_ ? height_ : 0;
}

bool MoviePlayback::Run() {
  {
    std::lock_guard lock(mutex_);
    if (!decoder_) return false;
    if (state_ != State::kRunning) {
      state_ = State::kRunning;
      runningSince_ = Clock::now();
      if (voice_) voice_->SetPlaying(true);
    }
  }
  changed_.notify_all();
  return true;
}

bool MoviePlayback::Pause() {
  {
    std::lock_guard lock(mutex_);
    if (!decoder_) return false;
    if (state_ == State::kRunning) clockBase_ = ClockLocked();
    state_ = State::kPaused;
    if (voice_) voice_->SetPlaying(false);
  }
  changed_.notify_all();
  return true;
}

bool MoviePlayback::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!decoder_) return false;
    state_ = State::kStopped;
    rewind_ = true;
    clockBase_ = 0;
    if (voice_) {
      voice_->SetPlaying(false);
      voice_->Clear();
    }
    if (sink_ != nullptr && pictureShown_) sink_->HidePicture();
    pictureShown_ = false;
  }
  changed_.notify_all();
  return true;
}

MoviePlayback::State MoviePlayback::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool MoviePlayback::TakeEvent(int32_t* code) {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return false;
  *code = events_.front();
  events_.pop_front();
  return true;
}

bool MoviePlayback::SetVolume(int32_t volume) {
  if (volume < audio::kVolumeMin || volume > audio::kVolumeMax) return false;
  std::lock_guard lock(mutex_);
  if (!decoder_) return false;
  volume_ = volume;
  if (voice_) (void)voice_->SetVolume(volume);
  return true;
}

int32_t MoviePlayback::GetVolume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void MoviePlayback::SetDestination(const ScreenRect& destination) {
  std::lock_guard lock(mutex_);
  destination_ = destination;
}

uint64_t MoviePlayback::PicturesShown() const {
  return pictures_.load();
}

int64_t MoviePlayback::ClockLocked() const {
  if (state_ != State::kRunning) return clockBase_;
  return clockBase_ + std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                                            runningSince_)
                          .count();
}

bool MoviePlayback::WaitForClock(std::unique_lock<std::mutex>& lock, int64_t microseconds) {
  for (;;) {
    if (Interrupted()) return false;
    if (state_ != State::kRunning) {
      changed_.wait(lock);
      continue;
    }
    const int64_t now = ClockLocked();
    if (now >= microseconds) return true;
    changed_.wait_for(lock, std::chrono::microseconds(microseconds - now));
  }
}

void MoviePlayback::Rewind(std::unique_lock<std::mutex>& lock) {
  rewind_ = false;
  if (voice_) voice_->Clear();
  ended_ = false;
  lock.unlock();
  const bool rewound = decoder_->Rewind();
  lock.lock();
  // A file that can no longer be read stays at its end.
  if (!rewound) ended_ = true;
}

bool MoviePlayback::ShowPicture(std::unique_lock<std::mutex>& lock) {
  if (!WaitForClock(lock, decoder_->PictureTime())) return false;
  if (sink_ == nullptr) {
    ++pictures_;  // shown nowhere, in its time
    return true;
  }
  ScreenRect at = destination_;
  if (at.IsEmpty()) at = {0, 0, width_, height_};
  lock.unlock();
  std::vector<uint32_t> pixels;
  decoder_->ConvertPicture(at.Width(), at.Height(), pixels);
  lock.lock();
  // A stop while the picture was converted wins: the picture is not shown.
  if (Interrupted()) return false;
  sink_->ShowPicture(pixels.data(), at.Width(), at.Height(), at);
  pictureShown_ = true;
  ++pictures_;
  return true;
}

bool MoviePlayback::QueueSound(std::unique_lock<std::mutex>& lock) {
  if (!voice_) return true;
  const std::vector<int16_t>& sound = decoder_->Sound();
  size_t done = 0;
  const size_t frames = sound.size() / 2;
  while (done < frames) {
    if (Interrupted()) return false;
    done += voice_->Push(sound.data() + done * 2, frames - done);
    if (done < frames) changed_.wait_for(lock, kSoundRetry);
  }
  return true;
}

void MoviePlayback::Finish(std::unique_lock<std::mutex>& lock) {
  // The sound plays out before the movie counts as complete.
  if (voice_) voice_->MarkEnd();
  while (!Interrupted() && voice_ && !voice_->Drained()) {
    changed_.wait_for(lock, kSoundRetry);
  }
  if (Interrupted()) return;
  ended_ = true;
  events_.push_back(kEventComplete);
}

void MoviePlayback::ThreadMain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return quit_ || rewind_ || (state_ == State::kRunning && !ended_);
    });
    if (quit_) return;
    if (rewind_) {
      Rewind(lock);
      continue;
    }
    lock.unlock();
    const MovieDecoder::Item item = decoder_->Next();
    lock.lock();
    if (Interrupted()) continue;
    switch (item) {
      case MovieDecoder::Item::kPicture:
        (void)ShowPicture(lock);
        break;
      case MovieDecoder::Item::kSound:
        (void)QueueSound(lock);
        break;
      case MovieDecoder::Item::kEnd:
        Finish(lock);
        break;
    }
  }
}

}  // namespace movie
