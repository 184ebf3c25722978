/*
 * Plays MIDI through a synthesiser that sits in the mixer as one more voice. Open loads the
 * synthesiser module and wraps the instance it makes in a SynthVoice; the render pass then pulls
 * sound through MixLocked, while messages go to the same instance from their callers' threads.
 * Without an open synthesiser, messages are dropped.
 */
#include "platform/audio/FluidSynthOutput.h"

#include "platform/audio/MixerDevice.h"
#include "platform/audio/RecordingMidiOutput.h"
#include "platform/audio/Synthesiser.h"
#include "platform/audio/Voice.h"
#include "platform/os/PlatformModule.h"

#include <atomic>
#include <vector>

namespace audio {

namespace {

// Brings the synthesiser's output to the 16-bit scale the mix is summed in: 1.0 becomes 32767.
constexpr float kSampleScale = 32767.0f;
// The synthesiser answers system exclusive messages sent to this device (the GS reset's).
constexpr int kDeviceId = 0x10;
constexpr int kMasterVolumeFull = 16383;

}  // namespace

// The synthesiser as a voice of the mixer: each render pass has it render the frames it mixes.
class SynthVoice final : public Voice {
 public:
  SynthVoice(std::shared_ptr<MixerCore> core, std::unique_ptr<Synthesiser> synth)
      : Voice(std::move(core)), synth_(std::move(synth)) {
    // Attaching comes last, since a render pass may call MixLocked as soon as the voice is listed;
    // the destructor detaches before the members go.
    Attach();
  }
  ~SynthVoice() override { Detach(); }

  void MixLocked(float* mix, size_t frames, const MixContext& context) override {
    left_.resize(frames);
    right_.resize(frames);
    if (!synth_->Render(frames, left_.data(), right_.data())) return;
    const std::array<float, 2>& line = context.Line(MixerLine::kSynthesizer);
    const float gain = gain_.load() * kSampleScale;
    const float gl = gain * line[0];
    const float gr = gain * line[1];
    for (size_t i = 0; i < frames; ++i) {
      mix[2 * i] += left_[i] * gl;
      mix[2 * i + 1] += right_[i] * gr;
    }
  }

  Synthesiser& Synth() const { return *synth_; }
  std::atomic<float> gain_{1.0f};

 private:
  std::unique_ptr<Synthesiser> synth_;
  std::vector<float> left_;
  std::vector<float> right_;
};

FluidSynthOutput::FluidSynthOutput() = default;

FluidSynthOutput::~FluidSynthOutput() {
  Close();
}

std::vector<std::string> FluidSynthOutput::DefaultSoundFonts() {
  return {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
          "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
}

bool FluidSynthOutput::Open(MixerDevice& device, const std::vector<std::string>& soundFonts,
                            std::string* why) {
  // A failed Open therefore leaves the output closed, not on its earlier synthesiser.
  Close();
  static os::ModuleOf<SynthesiserModule> module("libkvr_fluidsynth.so", "MIDI synthesiser");
  const SynthesiserModule* synthesisers = module.Get(why);
  if (synthesisers == nullptr) return false;
  std::unique_ptr<Synthesiser> synth =
      synthesisers->open({static_cast<double>(device.OutputRate()), kDeviceId, soundFonts}, why);
  if (!synth) return false;
  // Read before the move below, which leaves synth null.
  soundFont_ = synth->SoundFont();
  voice_ = device.MakeVoice<SynthVoice>(std::move(synth));
  return true;
}

void FluidSynthOutput::Close() {
  voice_.reset();
  soundFont_.clear();
}

void FluidSynthOutput::ShortMessage(uint32_t message) {
  if (voice_) voice_->Synth().ShortMessage(message);
}

void FluidSynthOutput::LongMessage(std::span<const uint8_t> bytes) {
  if (!voice_) return;
  const int32_t master = MasterVolumeOf(bytes);
  if (master >= 0) {
    // A level of 8192 gives a gain of about 0.5. The gain is atomic, so no lock is needed against
    // MixLocked.
    voice_->gain_ = static_cast<float>(master) / kMasterVolumeFull;
    return;
  }
  // Both framing bytes are required and then stripped: F0 7E 7F 09 01 F7 is passed on as 7E 7F 09
  // 01.
  if (bytes.size() < 3 || bytes.front() != 0xF0 || bytes.back() != 0xF7) return;
  voice_->Synth().SystemExclusive(bytes.subspan(1, bytes.size() - 2));
}

float FluidSynthOutput::MasterGain() const {
  return voice_ ? voice_->gain_.load() : 1.0f;
}

}  // namespace audio
