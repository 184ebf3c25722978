#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace audio {

// A General MIDI software synthesiser that renders stereo frames on demand: FluidSynth, in a
// module of its own that the first MIDI output to open loads. Safe from several threads (the
// sequencer's, the script's and the mixer's).
class Synthesiser {
 public:
  struct Settings {
    double sampleRate = 44100;
    // The device number the system exclusive messages it answers are sent to.
    int deviceId = 0x10;
    // Tried in order; the first that loads is used.
    std::vector<std::string> soundFonts;
  };

  virtual ~Synthesiser() = default;
  // The SoundFont that loaded.
  virtual const std::string& SoundFont() const = 0;
  // A channel message packed as status | data1 << 8 | data2 << 16.
  virtual void ShortMessage(uint32_t message) = 0;
  // A system exclusive message without its F0 and F7.
  virtual void SystemExclusive(std::span<const uint8_t> body) = 0;
  // Renders the next frames, left and right apart, at full scale ±1. False when it cannot.
  virtual bool Render(size_t frames, float* left, float* right) = 0;
};

// The synthesiser module's table.
struct SynthesiserModule {
  // A synthesiser with the first SoundFont that loads, or null with why.
  std::unique_ptr<Synthesiser> (*open)(const Synthesiser::Settings& settings, std::string* why);
};

}  // namespace audio
