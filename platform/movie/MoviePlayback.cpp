#include "platform/movie/MoviePlayback.h"

#include "platform/audio/AudioTypes.h"
#include "platform/audio/MixerDevice.h"
#include "platform/audio/StreamVoice.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/os/Clock.h"

namespace movie {

namespace {

// The sound the voice holds ahead of what plays.
constexpr uint32_t kSoundQueueSeconds = 1;
// How often a running movie looks at the sound's progress (its clock moves on the mixer's
// thread, which tells nobody).
constexpr auto kSoundPoll = std::chrono::milliseconds(10);
// How far the file is read ahead: picture packets are read until this many wait, and further
// while the sound is short of half a second beyond what the voice holds; never beyond the
// hard limits, which bound what a file that holds back its sound can make the player keep.
constexpr size_t kPicturesAhead = 64;
constexpr size_t kMostPicturesAhead = 4096;
constexpr size_t kMostBytesAhead = size_t{64} << 20;

// The engine's clock in microseconds (a test may put a clock of its own in its place).
int64_t Now() {
  const os::Clock& clock = os::CurrentClock();
  const uint64_t counter = clock.Counter();
  const uint64_t frequency = clock.CounterFrequency();
  return static_cast<int64_t>(counter / frequency * 1000000 +
                              counter % frequency * 1000000 / frequency);
}

}  // namespace

MoviePlayback::MoviePlayback() = default;

MoviePlayback::~MoviePlayback() {
  Close();
}

bool MoviePlayback::Open(const std::string& path, audio::MixerDevice* mixer, PictureSink* sink,
                         std::string* why) {
  Close();
  std::unique_ptr<MovieDecoder> decoder = MovieDecoder::Create(why);
  if (!decoder) return false;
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
  soundLeftOut_ = decoder->SoundLeftOut();
  decoder_ = std::move(decoder);
  voice_ = std::move(voice);
  if (voice_) (void)voice_->SetVolume(volume_);
  sink_ = sink;
  state_ = State::kStopped;
  quit_ = rewind_ = ended_ = pictureShown_ = false;
  picturePending_ = picturesEnded_ = soundEndMarked_ = false;
  picturesEnd_ = 0;
  followSound_ = voice_ != nullptr;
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

std::string MoviePlayback::SoundLeftOut() const {
  std::lock_guard lock(mutex_);
  return decoder_ ? soundLeftOut_ : std::string();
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
      runningSince_ = Now();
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
    if (state_ == State::kRunning && !followSound_) clockBase_ = ClockLocked();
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

int64_t MoviePlayback::Position() const {
  std::lock_guard lock(mutex_);
  return decoder_ ? ClockLocked() : 0;
}

uint64_t MoviePlayback::PicturesShown() const {
  return pictures_.load();
}

int64_t MoviePlayback::ClockLocked() const {
  if (followSound_) {
    return static_cast<int64_t>(voice_->PlayedFrames() * 1000000 / voice_->Rate());
  }
  if (state_ != State::kRunning) return clockBase_;
  return clockBase_ + (Now() - runningSince_);
}

void MoviePlayback::LeaveSound() {
  clockBase_ = ClockLocked();
  runningSince_ = Now();
  followSound_ = false;
}

void MoviePlayback::Rewind(std::unique_lock<std::mutex>& lock) {
  rewind_ = false;
  if (voice_) voice_->Clear();
  ended_ = picturePending_ = picturesEnded_ = soundEndMarked_ = false;
  picturesEnd_ = 0;
  followSound_ = voice_ != nullptr;
  lock.unlock();
  const bool rewound = decoder_->Rewind();
  lock.lock();
  // A file that can no longer be read stays at its end.
  if (!rewound) {
    ended_ = true;
    if (followSound_) LeaveSound();
  }
}

bool MoviePlayback::WantsPackets() const {
  if (decoder_->AtEnd() || decoder_->QueuedBytes() >= kMostBytesAhead ||
      decoder_->QueuedPackets() >= kMostPicturesAhead) {
    return false;
  }
  if (hasVideo_ && decoder_->QueuedPackets() < kPicturesAhead) return true;
  return voice_ && decoder_->SoundFrames() < voice_->Rate() / 2;
}

// The voice has played all it can of what it was given (it keeps its last frame until more
// comes or its end is marked), and the file may not be read further for more: the sound has
// ended before pictures that go on further than the file is read ahead, or the file holds the
// rest of the sound back beyond that.
bool MoviePlayback::SoundStarved() const {
  return followSound_ && state_ == State::kRunning && !decoder_->AtEnd() &&
         decoder_->SoundFrames() == 0 && voice_->QueuedFrames() <= 1 && !WantsPackets();
}

// Once the file is read to its end and all its sound is with the voice, the voice may play its
// last frames (it holds one back while more may follow), and once it has, the clock goes on
// without it: the pictures may go on after the sound, and a file may hold no sound at all.
void MoviePlayback::FollowSoundToItsEnd() {
  if (!voice_ || !decoder_->AtEnd() || decoder_->SoundFrames() > 0) return;
  if (!soundEndMarked_) {
    voice_->MarkEnd();
    soundEndMarked_ = true;
  }
  if (followSound_ && voice_->Drained()) LeaveSound();
}

void MoviePlayback::FeedSound() {
  if (!voice_) {
    decoder_->DropSound();
    return;
  }
  while (decoder_->SoundFrames() > 0) {
    const int16_t* samples = nullptr;
    const size_t run = decoder_->SoundRun(&samples);
    const size_t pushed = voice_->Push(samples, run);
    if (pushed == 0) break;
    decoder_->TakeSound(pushed);
  }
}

MoviePlayback::Step MoviePlayback::NextStep() {
  const bool running = state_ == State::kRunning;
  if (running && picturePending_ && ClockLocked() >= pictureTime_) return Step::kShow;
  if (WantsPackets()) return Step::kRead;
  if (hasVideo_ && !picturePending_ && !picturesEnded_ &&
      (decoder_->QueuedPackets() > 0 || decoder_->AtEnd())) {
    return Step::kDecode;
  }
  if (SoundStarved()) LeaveSound();
  FollowSoundToItsEnd();
  const bool picturesDone = !hasVideo_ || picturesEnded_;
  if (!decoder_->AtEnd() || !picturesDone || decoder_->SoundFrames() > 0) return Step::kWait;
  const bool soundDone = !voice_ || voice_->Drained();
  if (running && !ended_ && soundDone && ClockLocked() >= picturesEnd_) return Step::kComplete;
  return Step::kWait;
}

std::chrono::microseconds MoviePlayback::Idle() const {
  if (state_ != State::kRunning || ended_) return std::chrono::microseconds::max();
  const std::chrono::microseconds poll = kSoundPoll;
  if (followSound_ || !picturePending_) return poll;
  return std::min(poll,
                  std::chrono::microseconds(std::max<int64_t>(pictureTime_ - ClockLocked(), 0)));
}

void MoviePlayback::ReadPacket(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  (void)decoder_->ReadPacket();
  lock.lock();
}

void MoviePlayback::DecodePicture(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const MovieDecoder::Picture picture = decoder_->NextPicture();
  lock.lock();
  if (Interrupted()) return;
  if (picture == MovieDecoder::Picture::kEnd) picturesEnded_ = true;
  if (picture != MovieDecoder::Picture::kReady) return;
  picturePending_ = true;
  pictureTime_ = decoder_->PictureTime();
  picturesEnd_ = std::max(picturesEnd_, decoder_->PictureEnd());
}

void MoviePlayback::ShowPicture(std::unique_lock<std::mutex>& lock) {
  picturePending_ = false;
  if (sink_ == nullptr) {
    ++pictures_;  // shown nowhere, in its time
    return;
  }
  ScreenRect at = destination_;
  if (at.IsEmpty()) at = {0, 0, width_, height_};
  lock.unlock();
  int32_t stride = 0;
  uint32_t* pixels = sink_->PictureBuffer(at.Width(), at.Height(), &stride);
  decoder_->ConvertPicture(at.Width(), at.Height(), pixels, stride);
  lock.lock();
  // A stop while the picture was converted wins: the picture is not shown.
  if (Interrupted()) return;
  sink_->ShowPicture(at);
  pictureShown_ = true;
  ++pictures_;
}

void MoviePlayback::Complete() {
  ended_ = true;
  events_.push_back(kEventComplete);
}

void MoviePlayback::ThreadMain() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (rewind_) {
      Rewind(lock);
      continue;
    }
    FeedSound();
    switch (NextStep()) {
      case Step::kRead:
        ReadPacket(lock);
        break;
      case Step::kDecode:
        DecodePicture(lock);
        break;
      case Step::kShow:
        ShowPicture(lock);
        break;
      case Step::kComplete:
        Complete();
        break;
      case Step::kWait: {
        const std::chrono::microseconds idle = Idle();
        if (idle == std::chrono::microseconds::max()) {
          changed_.wait(lock);
        } else {
          changed_.wait_for(lock, idle);
        }
        break;
      }
    }
  }
}

}  // namespace movie
