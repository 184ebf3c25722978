/*
 * Plays numbered audio files as CD tracks: Play opens a track's Ogg or WAV file, fills a mixer
 * voice's queue and starts a timer, whose Poll refills the queue until the voice has drained. One
 * mutex guards the mode, the voice and the open track; the helpers that open, decode and close a
 * track expect their caller to hold it. The timer's id is kept in an atomic instead, because it is
 * killed outside the lock. Open has to come before Play, which refuses on a closed drive.
 */
#include "pmx47/sound/VirtualCd.h"

#include <cstdio>
#include <vector>

#include "platform/audio/StreamVoice.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TimerService.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/sound/DSound.h"

VirtualCd::~VirtualCd() {
  Close();
}

void VirtualCd::Attach(DSound* device, std::string root) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = device;
  root_ = std::move(root);
}

std::string VirtualCd::TrackName(int32_t track, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof(name), "track%02d%s", track, extension);
  return name;
}

bool VirtualCd::Open(std::function<void()> completed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ != Mode::kClosed) return false;
  completed_ = std::move(completed);
  mode_ = Mode::kStopped;
  return true;
}

void VirtualCd::Close() {
  // Stop takes mutex_ itself, and the mutex is not recursive, so it has to run before the lock
  // below.
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = Mode::kClosed;
  completed_ = nullptr;
}

VirtualCd::Mode VirtualCd::GetMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

void VirtualCd::KillPoll() {
  // The exchange hands the id to one caller only, so a Stop and a Poll that meet here do not both
  // kill the same timer.
  const uint32_t id = pollTimer_.exchange(0);
  if (id != 0) os::Timers().Kill(id);
}

void VirtualCd::CloseTrack() {
  ogg_.reset();
  wave_.Free();
  wavePath_.clear();
  waveRead_ = waveEnd_ = 0;
  trackEnded_ = false;
  // The voice is shared, so dropping this reference alone need not silence it; it is stopped
  // first.
  if (voice_ != nullptr) voice_->SetPlaying(false);
  voice_.reset();
}

bool VirtualCd::OpenTrack(int32_t track) {
  CloseTrack();
  if (device_ == nullptr) {
    problem_ = "no sound device";
    return false;
  }
  if (root_.empty()) {
    problem_ = "no game CD was found";
    return false;
  }
  if (track < 1 || track > 99) {
    problem_ = "a CD has tracks 1 to 99";
    return false;
  }
  auto ogg = std::make_unique<OggSound>();
  const std::string oggPath = JoinPath(root_, TrackName(track, ".ogg"));
  // A missing or empty .ogg falls back to the .wav. An .ogg that has bytes but does not decode
  // fails the track, and the .wav is not tried.
  const bool opened = ogg->file.LoadFile(oggPath, false) && ogg->file.GetDataSize() > 0
                          ? OpenOggTrack(oggPath, std::move(ogg))
                          : OpenWaveTrack(JoinPath(root_, TrackName(track, ".wav")), oggPath);
  if (!opened) return false;
  voice_ = device_->CreateStreamVoice(rate_, channels_, size_t{rate_} * kQueueMs / 1000,
                                      audio::MixerLine::kCompactDisc);
  if (voice_ == nullptr) problem_ = "the mixer has no voice for the track";
  return voice_ != nullptr;
}

bool VirtualCd::OpenOggTrack(const std::string& path, std::unique_ptr<OggSound> ogg) {
  // The source bytes belong to the same OggSound as the decoder. Only the pointer moves into ogg_
  // later, so the address given here stays valid.
  ogg->AttachSource(ogg->file.GetData(), static_cast<size_t>(ogg->file.GetDataSize()));
  if (!ogg->OpenDecoder()) {
    problem_ = path + ": the Ogg Vorbis decoder does not open it";
    return false;
  }
  rate_ = static_cast<uint32_t>(ogg->StreamRate());
  channels_ = static_cast<uint16_t>(ogg->StreamChannels());
  ogg_ = std::move(ogg);
  return true;
}

bool VirtualCd::OpenWaveTrack(const std::string& path, const std::string& oggPath) {
  if (!wave_.ReadStreamHeader(path, {})) {
    problem_ = os::FileSystem::FileExists(path)
                   ? path + ": not a WAV file whose format and data chunks can be read"
                   : "neither " + oggPath + " nor " + path + " can be read";
    return false;
  }
  if (!wave_.Format().IsPlayable()) {
    problem_ = path + ": " + wave_.Format().Problem();
    return false;
  }
  rate_ = wave_.Format().samplesPerSecond;
  channels_ = wave_.Format().channels;
  wavePath_ = path;
  // ReadStreamHeader has closed the file again, so the path and the byte range are what Decode
  // needs to go on reading.
  waveRead_ = wave_.DataOffset();
  waveEnd_ = wave_.DataOffset() + wave_.DataSize();
  return true;
}

size_t VirtualCd::Decode(int16_t* out, size_t frames) {
  // Output is 16-bit whatever the source holds, so a stereo frame takes 4 bytes here even when the
  // file's own frame takes 2.
  const size_t frameBytes = size_t{channels_} * 2;
  if (ogg_ != nullptr) {
    return ogg_->DecodeInto(reinterpret_cast<uint8_t*>(out), frames * frameBytes, false) /
           frameBytes;
  }
  const uint32_t inFrame = wave_.Format().blockAlign;
  // Only whole frames count: with 1003 bytes left and 4-byte frames, n is 250 and the last 3 bytes
  // are not played.
  const size_t n =
      static_cast<size_t>(std::min<uint64_t>(frames, (waveEnd_ - waveRead_) / inFrame));
  std::vector<uint8_t> raw(n * inFrame);
  if (n == 0 || !wave_.OpenRead(wavePath_)) return 0;
  const bool read = wave_.SeekBegin(static_cast<int64_t>(waveRead_)) >= 0 &&
                    wave_.Read(raw.data(), raw.size()) == static_cast<int64_t>(raw.size());
  wave_.Close();
  if (!read) return 0;
  waveRead_ += raw.size();
  const size_t samples = n * channels_;
  for (size_t i = 0; i < samples; ++i) {
    // 8-bit WAV samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512. 16-bit samples are little-endian: bytes 0x34 0x12 give 0x1234.
    out[i] = wave_.Format().bitsPerSample == 8
                 ? static_cast<int16_t>((raw[i] - 128) * 256)
                 : static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  return n;
}

void VirtualCd::TopUp() {
  if (voice_ == nullptr || trackEnded_) return;
  const size_t room = voice_->CapacityFrames() - voice_->QueuedFrames();
  std::vector<int16_t> frames(room * channels_);
  const size_t made = Decode(frames.data(), room);
  voice_->Push(frames.data(), made);
  // Fewer frames than asked for mean the end of the track, and a WAV read that fails ends it the
  // same way. A full queue asks for 0 and gets 0, which is not taken for the end.
  if (made < room) {
    trackEnded_ = true;
    voice_->MarkEnd();
  }
}

bool VirtualCd::Play(int32_t track, bool resume) {
  KillPoll();
  std::lock_guard<std::mutex> lock(mutex_);
  problem_.clear();
  if (mode_ == Mode::kClosed) {
    problem_ = "the CD drive is not open";
    return false;
  }
  // Only the same track, still paused with its voice, goes on from its queue and decoder position.
  // Any other call opens the track anew, even with resume set.
  if (!(resume && mode_ == Mode::kPaused && track == track_ && voice_ != nullptr)) {
    if (!OpenTrack(track)) {
      // Opening may have failed after the source was set up, so the leftovers are dropped.
      // CloseTrack leaves problem_ alone, and Problem can still give the reason.
      CloseTrack();
      mode_ = Mode::kStopped;
      return false;
    }
    track_ = track;
    // Queued before the voice starts, so that it has sound from its first moment.
    TopUp();
  }
  voice_->SetPlaying(true);
  mode_ = Mode::kPlaying;
  pollTimer_ = os::Timers().Start(kPollMs, [this] { Poll(); });
  return true;
}

std::string VirtualCd::Problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}

bool VirtualCd::Stop() {
  KillPoll();
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ == Mode::kClosed) return false;
  // The completion notification is not called for a stop. A Poll already waiting for the lock
  // finds the mode changed and returns.
  CloseTrack();
  mode_ = Mode::kStopped;
  return true;
}

bool VirtualCd::Pause() {
  KillPoll();
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ == Mode::kClosed) return false;
  if (voice_ != nullptr) voice_->SetPlaying(false);
  // A stopped drive stays stopped, so a later resume cannot take it for a paused one.
  if (mode_ == Mode::kPlaying) mode_ = Mode::kPaused;
  return true;
}

void VirtualCd::Poll() {
  std::function<void()> completed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ != Mode::kPlaying || voice_ == nullptr) return;
    TopUp();
    if (!voice_->Drained()) return;
    CloseTrack();
    mode_ = Mode::kStopped;
    // Copied under the lock but called after it is released, because the notification may call
    // back into the drive and would otherwise block on mutex_.
    completed = completed_;
  }
  // Comes before the notification: a Play made from there starts a new timer, which this call
  // would kill if it came later.
  KillPoll();
  if (completed) completed();
}
