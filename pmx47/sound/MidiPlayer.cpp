/*
 * Plays a parsed song by sending its events to a MIDI output from a periodic timer. Load or
 * LoadBytes installs the song, Play starts the timer, and each tick runs Sequence, which advances
 * the song time and passes due events to SendLocked. The song, the track positions and the time
 * are shared with the timer thread under mutex_. A device must be opened before Load or Play, and
 * Stop ends the timer before it rewinds and silences the channels.
 */
#include "pmx47/sound/MidiPlayer.h"

#include <array>

#include "platform/audio/MidiOutput.h"
#include "platform/os/TimerService.h"
#include "pmx47/base/File.h"

namespace {

constexpr size_t kMaxSysExText = 65;
constexpr int kChannels = 16;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

MidiPlayer::~MidiPlayer() {
  Close();
}

bool MidiPlayer::OpenDevice(audio::MidiOutput* output) {
  if (output_ != nullptr || output == nullptr) return false;
  output_ = output;
  return true;
}

bool MidiPlayer::Load(const LoadRequest& request) {
  if (!IsOpen()) return false;
  // The timer ends before the song is dropped, so no tick is left to step through it.
  Stop();
  DropSong();
  File file;
  if (!file.Load(request)) {
    lastError_ = "the file cannot be read";
    return false;
  }
  return LoadBytes(file.GetData(), static_cast<size_t>(file.GetDataSize()));
}

bool MidiPlayer::LoadBytes(const uint8_t* data, size_t size) {
  Stop();
  // Parsing into a local keeps the lock short: it covers just the move and the reset of the
  // positions, which need one entry per track.
  MidiFile parsed;
  if (!parsed.Parse({data, size}, &lastError_)) {
    DropSong();
    return false;
  }
  std::lock_guard lock(mutex_);
  song_ = std::move(parsed);
  positions_.assign(song_.tracks.size(), 0);
  RewindLocked();
  lastError_.clear();
  return true;
}

void MidiPlayer::DropSong() {
  std::lock_guard lock(mutex_);
  song_ = MidiFile();
  positions_.clear();
}

size_t MidiPlayer::TrackCount() const {
  std::lock_guard lock(mutex_);
  return song_.tracks.size();
}

bool MidiPlayer::Play(int32_t periodMs) {
  if (!IsOpen() || timer_.load() != 0 || periodMs <= 0) return false;
  {
    std::lock_guard lock(mutex_);
    // Tempo steps are per millisecond, so a tick of 10 ms runs 10 steps of one millisecond each.
    subSteps_ = periodMs;
    state_ = kPlaying;
  }
  const uint32_t id = os::Timers().Start(static_cast<uint32_t>(periodMs), [this] { Sequence(); });
  timer_ = id;
  return id != 0;
}

bool MidiPlayer::PlayLoop(int32_t periodMs) {
  if (!Play(periodMs)) return false;
  state_ |= kLooping;
  return true;
}

bool MidiPlayer::Stop() {
  // The exchange gives the id to one caller; a second Stop, or one without a running timer, gets 0
  // and returns false.
  const uint32_t id = timer_.exchange(0);
  if (id == 0) return false;
  // From another thread this waits for a sequencer step that is running; from the sequencer
  // itself it only ends the timer.
  os::Timers().Kill(id);
  {
    std::lock_guard lock(mutex_);
    RewindLocked();
    state_ = kStopped;
  }
  AllNotesOff();
  return true;
}

void MidiPlayer::RewindLocked() {
  time_ = 0;
  tempoStep_ = 0;
  std::fill(positions_.begin(), positions_.end(), 0);
}

void MidiPlayer::Sequence() {
  bool finished = false;
  {
    std::lock_guard lock(mutex_);
    // Stays true when no track had an event left in any step, so the end is noticed on the tick
    // after the one that sent the last event.
    bool allDone = true;
    for (int32_t step = 0; step < subSteps_; ++step) {
      for (size_t t = 0; t < song_.tracks.size(); ++t) {
        const std::vector<MidiFile::Event>& events = song_.tracks[t].events;
        if (positions_[t] >= events.size()) continue;
        allDone = false;
        const MidiFile::Event& event = events[positions_[t]];
        // A track sends at most one event per step; others due at the same time follow in the next
        // steps, since their time has passed by then.
        if (time_ < event.time) continue;
        SendLocked(event);
        ++positions_[t];
      }
      // Added after all tracks were served, so a tempo event sent in this step already sets the
      // length of its advance.
      time_ += tempoStep_;
      ++elapsed_;
    }
    if (allDone) {
      if ((state_.load() & kLooping) != 0) {
        RewindLocked();
      } else {
        finished = true;
      }
    }
  }
  // Stop takes mutex_ itself, so it is called once the lock above has been released.
  if (finished) Stop();
}

void MidiPlayer::SendLocked(const MidiFile::Event& event) {
  switch (event.type) {
    case MidiFile::EventType::kShort:
      output_->ShortMessage(event.Packed());
      break;
    case MidiFile::EventType::kSysEx: {
      // The stored message is F0 and its data; the output gets the whole message with its F7.
      std::array<uint8_t, MidiFile::kMaxSysExData + 2> bytes{};
      // Index 0 is F0, so the data ends at index sysExLength. Five data bytes ending in F7 are
      // sent as 6 bytes, without that F7 as 7.
      for (size_t i = 0; i <= event.sysExLength; ++i) bytes[i] = event.message[i];
      bytes[event.sysExLength + 1] = 0xF7;
      // A message whose data already ends in F7 is sent as it is.
      const size_t length = event.sysExLength > 0 && event.message[event.sysExLength] == 0xF7
                                ? event.sysExLength + 1
                                : event.sysExLength + 2;
      output_->LongMessage({bytes.data(), length});
      break;
    }
    case MidiFile::EventType::kTempo:
      tempoStep_ = event.tempoStep;
      break;
    case MidiFile::EventType::kMeta:
      break;
  }
}

void MidiPlayer::AllNotesOff() {
  if (output_ == nullptr) return;
  for (uint32_t channel = 0; channel < kChannels; ++channel) {
    // Controller 123 with value 0; for channel 3 the packed message is 0x7BB3.
    output_->ShortMessage((0xB0 + channel) | 0x7B << 8);
  }
}

void MidiPlayer::SetMasterVolume(int32_t level) {
  if (output_ == nullptr) return;
  const std::array<uint8_t, 8> message{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00,
                                       static_cast<uint8_t>(level & 0x7F), 0xF7};
  output_->LongMessage(message);
}

bool MidiPlayer::SendSysExText(std::string_view text) {
  if (output_ == nullptr || text.size() > kMaxSysExText) return false;
  std::vector<uint8_t> bytes;
  // Two digits make a byte, and an odd last character is ignored. Sending waits until the whole
  // text is converted, so a bad digit means nothing goes out.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  output_->LongMessage(bytes);
  return true;
}

void MidiPlayer::Close() {
  // Must come before output_ is cleared: a running tick and the note-offs in Stop still use it.
  Stop();
  DropSong();
  output_ = nullptr;
  state_ = 0;
}

bool MidiFileLoader::LoadMidi(MidiPlayer& player, const LoadRequest& request) {
  return player.Load(request);
}
