/*
 * Plays MIDI through FluidSynth and hands the engine a module table whose one entry is Open. Open
 * builds the settings, then the synthesiser, then loads a SoundFont, and only a fully loaded set
 * becomes an object. From then on short messages and system exclusive data change the
 * synthesiser's state, and Render draws the resulting sound from it.
 */
#include "platform/audio/fluidsynth/FluidSynthesiser.h"

#include "platform/os/PlatformModule.h"

#include <fluidsynth.h>

#include <filesystem>

namespace audio {

namespace {

// The synthesiser's own diagnostics stay quiet: a SoundFont that does not load is reported by
// Open, and missing presets are the song's business.
void QuietLog(int, const char*, void*) {}

// The handlers are global to the library, so the static initialiser installs them once, however
// often Open runs.
void QuietenLibrary() {
  static const bool done = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, &QuietLog, nullptr);
    }
    return true;
  }();
  (void)done;
}

}  // namespace

// Returns null on failure and puts the reason in `why`, which may itself be null. Each failure
// path frees what has been made so far.
std::unique_ptr<Synthesiser> FluidSynthesiser::Open(const Settings& wanted, std::string* why) {
  QuietenLibrary();
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) {
    if (why != nullptr) *why = "the synthesiser's settings cannot be made";
    return nullptr;
  }
  fluid_settings_setnum(settings, "synth.sample-rate", wanted.sampleRate);
  fluid_settings_setint(settings, "synth.device-id", wanted.deviceId);
  // Makes FluidSynth lock its own calls, so messages and rendering may come from different
  // threads.
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth == nullptr) {
    delete_fluid_settings(settings);
    if (why != nullptr) *why = "the synthesiser cannot be made";
    return nullptr;
  }
  // The paths are tried in order of preference and the first that loads wins; a missing or broken
  // file just moves on to the next.
  for (const std::string& path : wanted.soundFonts) {
    std::error_code error;
    // The error_code overload keeps an unreadable path from throwing, which would leak both
    // handles.
    if (!std::filesystem::is_regular_file(path, error)) continue;
    if (fluid_synth_sfload(synth, path.c_str(), 1) == FLUID_FAILED) continue;
    // The new object takes over both handles, and its destructor frees them.
    return std::make_unique<FluidSynthesiser>(settings, synth, path);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  if (why != nullptr) *why = "no General MIDI SoundFont loads (install timgm6mb-soundfont)";
  return nullptr;
}

FluidSynthesiser::~FluidSynthesiser() {
  // The synthesiser goes first because it still refers to the settings.
  delete_fluid_synth(synth_);
  delete_fluid_settings(settings_);
}

// Unpacks a MIDI message with the status in the lowest byte: 0x7F3C90 is note-on, channel 0, key
// 60, velocity 127.
void FluidSynthesiser::ShortMessage(uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int channel = status & 0x0F;
  const int data1 = static_cast<int>((message >> 8) & 0x7F);
  const int data2 = static_cast<int>((message >> 16) & 0x7F);
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth_, channel, data1);
      break;
    case 0x90:
      // MIDI treats a note-on with velocity 0 as a note-off.
      if (data2 == 0) {
        fluid_synth_noteoff(synth_, channel, data1);
      } else {
        fluid_synth_noteon(synth_, channel, data1, data2);
      }
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth_, channel, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth_, channel, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, channel, data1);
      break;
    case 0xE0:
      // The bend has 14 bits, low seven first: data1 0 and data2 0x40 give 8192, the centre.
      fluid_synth_pitch_bend(synth_, channel, data1 | data2 << 7);
      break;
    // System messages (0xF0 and up) carry no channel and are dropped here.
    default:
      break;
  }
}

void FluidSynthesiser::SystemExclusive(std::span<const uint8_t> body) {
  (void)fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body.data()),
                          static_cast<int>(body.size()), nullptr, nullptr, nullptr, 0);
}

bool FluidSynthesiser::Render(size_t frames, float* left, float* right) {
  // Offset 0 and step 1 for each side write two separate arrays rather than interleaved samples.
  return fluid_synth_write_float(synth_, static_cast<int>(frames), left, 0, 1, right, 0, 1) ==
         FLUID_OK;
}

}  // namespace audio

namespace {

constexpr audio::SynthesiserModule kModule{&audio::FluidSynthesiser::Open};

}  // namespace

KVR_MODULE_ENTRY() {
  return &kModule;
}
