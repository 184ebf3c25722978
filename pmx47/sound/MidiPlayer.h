#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pmx47/base/DeviceLoaders.h"
#include "pmx47/sound/MidiFile.h"

struct LoadRequest;
namespace audio {
class MidiOutput;
}

// Plays a Standard MIDI File on a MIDI output: the whole file is parsed at load, and a periodic
// timer of the engine's timer service sends the events that fall due, one millisecond of song
// time per sub-step, at most one event per track per sub-step.
//
// Calls come from the script thread (load, play, stop, volume) and the timer thread (the
// sequencer, fades). A stop from another thread waits for a running sequencer step, so a load
// after it never frees events the sequencer still reads.
class MidiPlayer {
 public:
  enum State : uint32_t { kPlaying = 1, kLooping = 2, kStopped = 4, kPaused = 8 };

  MidiPlayer() = default;
  ~MidiPlayer();
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  // Takes the output the messages go to (not owned), when none is open yet.
  bool OpenDevice(audio::MidiOutput* output);
  bool IsOpen() const { return output_ != nullptr; }
  // Stops, drops the loaded song and loads the file through File (plain file or archive
  // entry). Only with an open output. False (why kept in LastError) when the file cannot be
  // read or is refused; the player then holds no song.
  [[nodiscard]] bool Load(const LoadRequest& request);
  // The same for bytes in memory.
  [[nodiscard]] bool LoadBytes(const uint8_t* data, size_t size);
  const std::string& LastError() const { return lastError_; }

  // Starts the sequencer with `periodMs` sub-steps every periodMs milliseconds. Only with an
  // open output and while no sequencer runs.
  bool Play(int32_t periodMs);
  // Play, and the song starts again when every track has run out of events.
  bool PlayLoop(int32_t periodMs);
  // Only while the sequencer runs: ends it, rewinds the song and silences every channel.
  bool Stop();
  bool IsPlaying() const { return (state_.load() & (kPlaying | kLooping)) != 0; }
  bool IsLooping() const { return (state_.load() & kLooping) != 0; }
  uint32_t GetState() const { return state_.load(); }

  // Controller 0x7B (all notes off) on the 16 channels.
  void AllNotesOff();
  // The universal master volume message with the level as its high byte.
  void SetMasterVolume(int32_t level);
  // Sends hexadecimal digit pairs as one long message; at most 65 characters (an odd last one
  // is ignored). False for a longer text, a non-hexadecimal digit, or without an output.
  bool SendSysExText(std::string_view text);
  // Stops, leaves the output and drops the song.
  void Close();

  // One timer period of the sequencer (timer thread; tests may call it directly).
  void Sequence();
  // Milliseconds of song time the sequencer has run since the player was made (the stamp of
  // recorded messages).
  uint64_t SequencerMilliseconds() const { return elapsed_.load(); }
  size_t TrackCount() const;

 private:
  void SendLocked(const MidiFile::Event& event);
  void RewindLocked();
  void DropSong();

  mutable std::mutex mutex_;
  MidiFile song_;
  std::vector<size_t> positions_;
  audio::MidiOutput* output_ = nullptr;
  std::atomic<uint32_t> timer_{0};
  uint64_t tempoStep_ = 0;
  uint64_t time_ = 0;
  int32_t subSteps_ = 10;
  std::atomic<uint32_t> state_{0};
  std::atomic<uint64_t> elapsed_{0};
  std::string lastError_;
};

// Loads MIDI files into players for GameSystem.
class MidiFileLoader final : public MidiLoader {
 public:
  bool LoadMidi(MidiPlayer& player, const LoadRequest& request) override;
};
