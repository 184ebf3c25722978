// MIDI files of the games: the bytes parsed as a Standard MIDI File and, when they load, played
// by the sequencer for a while on an output that drops every message.
#include <cstdint>

#include "platform/audio/MidiOutput.h"
#include "platform/os/TimerService.h"
#include "pmx47/sound/MidiFile.h"
#include "pmx47/sound/MidiPlayer.h"

namespace {

constexpr int kPeriods = 200;

void CheckParsed(const MidiFile& file) {
  if (file.tracks.empty() || file.tracks.size() > MidiFile::kMaxTracks) __builtin_trap();
  for (const MidiFile::Track& track : file.tracks) {
    if (track.events.empty() || track.events.size() > MidiFile::kMaxEvents) __builtin_trap();
    uint64_t time = 0;
    for (const MidiFile::Event& event : track.events) {
      // Times only grow, and a system exclusive message fits its record.
      if (event.time < time || event.sysExLength > MidiFile::kMaxSysExData) __builtin_trap();
      time = event.time;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static os::TimerService timers(os::TimerService::Drive::kManual);
  os::SetTimers(&timers);
  MidiFile file;
  std::string why;
  if (!file.Parse({data, size}, &why)) {
    if (!file.tracks.empty() || why.empty()) __builtin_trap();
    return 0;
  }
  CheckParsed(file);
  audio::NullMidiOutput output;
  MidiPlayer player;
  (void)player.OpenDevice(&output);
  if (!player.LoadBytes(data, size)) __builtin_trap();
  (void)player.PlayLoop(10);
  for (int i = 0; i < kPeriods; ++i) player.Sequence();
  player.Close();
  return 0;
}
