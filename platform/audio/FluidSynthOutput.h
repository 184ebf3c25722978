#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/MidiOutput.h"

namespace audio {

class MixerDevice;
class SynthVoice;

// The MIDI output on the FluidSynth software synthesiser with a General MIDI SoundFont: the
// synthesiser renders straight into the mixer device, on the synthesiser line of the system
// mixer, at the device's rate. The master volume message becomes a gain on what it renders
// (the synthesiser does not take that message); every other system exclusive message, the GM,
// GS and XG resets among them, goes to the synthesiser, which answers to device 0x10.
class FluidSynthOutput final : public MidiOutput {
 public:
  FluidSynthOutput();
  ~FluidSynthOutput() override;
  FluidSynthOutput(const FluidSynthOutput&) = delete;
  FluidSynthOutput& operator=(const FluidSynthOutput&) = delete;

  // The General MIDI SoundFonts Debian installs, in the order they are tried.
  static std::vector<std::string> DefaultSoundFonts();

  // Makes the synthesiser with the first SoundFont of the list that loads and joins the device's
  // mix. False (with why) when none loads or the synthesiser cannot be made.
  [[nodiscard]] bool Open(MixerDevice& device, const std::vector<std::string>& soundFonts,
                          std::string* why);
  // Leaves the mix and frees the synthesiser.
  void Close();
  bool IsOpen() const { return voice_ != nullptr; }
  const std::string& SoundFont() const { return soundFont_; }

  void ShortMessage(uint32_t message) override;
  void LongMessage(std::span<const uint8_t> bytes) override;
  const char* Name() const override { return "FluidSynth"; }

  // The gain the master volume message set, 0..1.
  float MasterGain() const;

 private:
  std::shared_ptr<SynthVoice> voice_;
  std::string soundFont_;
};

}  // namespace audio
