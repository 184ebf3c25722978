#include "platform/audio/FluidSynthOutput.h"

#include <fluidsynth.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/audio/MixerDevice.h"
#include "platform/audio/RecordingMidiOutput.h"
#include "platform/audio/Voice.h"

namespace audio {

namespace {

constexpr float kSampleScale = 32767.0f;
// The synthesiser answers system exclusive messages sent to this device (the GS reset's).
constexpr int kDeviceId = 0x10;
constexpr int kMasterVolumeFull = 16383;

// The synthesiser's own diagnostics stay quiet: a SoundFont that does not load is reported by
// Open, and missing presets are the song's business.
void QuietLog(int, const char*, void*) {}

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

// The synthesiser as a voice of the mixer: each render pass has it render the frames it mixes.
class SynthVoice final : public Voice {
 public:
  SynthVoice(std::shared_ptr<MixerCore> core, fluid_settings_t* settings, fluid_synth_t* synth)
      : Voice(std::move(core)), settings_(settings), synth_(synth) {
    Attach();
  }
  ~SynthVoice() override {
    Detach();
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }

  void MixLocked(float* mix, size_t frames, const MixContext& context) override {
    left_.resize(frames);
    right_.resize(frames);
    if (fluid_synth_write_float(synth_, static_cast<int>(frames), left_.data(), 0, 1,
                                right_.data(), 0, 1) != FLUID_OK) {
      return;
    }
    const std::array<float, 2>& line = context.Line(MixerLine::kSynthesizer);
    const float gain = gain_.load() * kSampleScale;
    const float gl = gain * line[0];
    const float gr = gain * line[1];
    for (size_t i = 0; i < frames; ++i) {
      mix[2 * i] += left_[i] * gl;
      mix[2 * i + 1] += right_[i] * gr;
    }
  }

  fluid_synth_t* Synth() const { return synth_; }
  std::atomic<float> gain_{1.0f};

 private:
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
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
  Close();
  QuietenLibrary();
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) {
    if (why != nullptr) *why = "the synthesiser's settings cannot be made";
    return false;
  }
  fluid_settings_setnum(settings, "synth.sample-rate", device.OutputRate());
  fluid_settings_setint(settings, "synth.device-id", kDeviceId);
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth == nullptr) {
    delete_fluid_settings(settings);
    if (why != nullptr) *why = "the synthesiser cannot be made";
    return false;
  }
  for (const std::string& path : soundFonts) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    if (fluid_synth_sfload(synth, path.c_str(), 1) == FLUID_FAILED) continue;
    soundFont_ = path;
    voice_ = device.MakeVoice<SynthVoice>(settings, synth);
    return true;
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  if (why != nullptr) *why = "no General MIDI SoundFont loads (install timgm6mb-soundfont)";
  return false;
}

void FluidSynthOutput::Close() {
  voice_.reset();
  soundFont_.clear();
}

void FluidSynthOutput::ShortMessage(uint32_t message) {
  if (!voice_) return;
  fluid_synth_t* synth = voice_->Synth();
  const int status = static_cast<int>(message & 0xFF);
  const int channel = status & 0x0F;
  const int data1 = static_cast<int>((message >> 8) & 0x7F);
  const int data2 = static_cast<int>((message >> 16) & 0x7F);
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case 0x90:
      if (data2 == 0) {
        fluid_synth_noteoff(synth, channel, data1);
      } else {
        fluid_synth_noteon(synth, channel, data1, data2);
      }
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth, channel, data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7);
      break;
    default:
      break;
  }
}

void FluidSynthOutput::LongMessage(std::span<const uint8_t> bytes) {
  if (!voice_) return;
  const int32_t master = MasterVolumeOf(bytes);
  if (master >= 0) {
    voice_->gain_ = static_cast<float>(master) / kMasterVolumeFull;
    return;
  }
  if (bytes.size() < 3 || bytes.front() != 0xF0 || bytes.back() != 0xF7) return;
  (void)fluid_synth_sysex(voice_->Synth(), reinterpret_cast<const char*>(bytes.data() + 1),
                          static_cast<int>(bytes.size() - 2), nullptr, nullptr, nullptr, 0);
}

float FluidSynthOutput::MasterGain() const {
  return voice_ ? voice_->gain_.load() : 1.0f;
}

}  // namespace audio
