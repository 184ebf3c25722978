/*
 * Declares the FluidSynth synthesiser, which owns a settings handle and a synthesiser handle from
 * construction to destruction.
 */
#pragma once

#include <string>

#include "platform/audio/Synthesiser.h"

// FluidSynth's own struct tags, declared here so that users of this header do not need
// fluidsynth.h.
struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace audio {

// The synthesiser on FluidSynth (the synthesiser module).
class FluidSynthesiser final : public Synthesiser {
 public:
  static std::unique_ptr<Synthesiser> Open(const Settings& settings, std::string* why);

  // Takes ownership of both handles; Open is the normal way to get here.
  FluidSynthesiser(_fluid_hashtable_t* settings, _fluid_synth_t* synth, std::string soundFont)
      : settings_(settings), synth_(synth), soundFont_(std::move(soundFont)) {}
  ~FluidSynthesiser() override;
  // A copy would free the same handles twice.
  FluidSynthesiser(const FluidSynthesiser&) = delete;
  FluidSynthesiser& operator=(const FluidSynthesiser&) = delete;

  const std::string& SoundFont() const override { return soundFont_; }
  void ShortMessage(uint32_t message) override;
  void SystemExclusive(std::span<const uint8_t> body) override;
  bool Render(size_t frames, float* left, float* right) override;

 private:
  _fluid_hashtable_t* settings_;
  _fluid_synth_t* synth_;
  std::string soundFont_;
};

}  // namespace audio
