/*
 * Scans the system mixer once in Open and files the lines it recognises, with their controls, in
 * fixed tables that GetControl answers from. A control is handed out as a copy with its own mixer
 * pointer and step table, so it works without going back to Mixer. MixerControls keeps the six
 * copies the engine uses, filled by its Open and emptied by its Close.
 */
#include "pmx47/sound/Mixer.h"

namespace {

MixerControl::StepTable MakeSteps() {
  MixerControl::StepTable steps{};
  double sum = 0.0;
  // Each level adds 65535 / 127, about 516.02, and drops the fraction: level 1 is 516, level 2 is
  // 1032, level 64 is 33025. The last entry is set apart, so that rounding in the sum cannot leave
  // full volume short of 65535.
  for (size_t level = 1; level < steps.size() - 1; ++level) {
    sum += 65535.0 / 127.0;
    steps[level] = static_cast<uint16_t>(sum);
  }
  steps.back() = 65535;
  return steps;
}

}  // namespace

const MixerControl::StepTable Mixer::kSteps = MakeSteps();

void Mixer::File(const audio::SystemMixer::Line& line, int32_t index) {
  lines_[static_cast<size_t>(index)] = line;
  for (const audio::SystemMixer::Control& control : line.controls) {
    if (control.type < 0 || control.type >= kControlTypeCount) continue;
    controls_[static_cast<size_t>(index)][static_cast<size_t>(control.type)] = control;
  }
}

bool Mixer::Open(kvr::ui::Hwnd /*notifyWindow*/) {
  Close();
  mixer_ = &audio::TheSystemMixer();
  for (uint32_t d = 0;; ++d) {
    const auto line = mixer_->Destination(d);
    if (!line) break;
    if (line->componentType < static_cast<uint32_t>(kDestinationTypes)) {
      File(*line, static_cast<int32_t>(line->componentType));
    }
  }
  for (uint32_t s = 0;; ++s) {
    const auto line = mixer_->Source(0, s);
    if (!line) break;
    // The subtraction wraps for types below 0x1000, so the test beneath also compares the type
    // itself. Type 0x1008 gives 8 and is filed at 9 + 8 = 17, the wave output line.
    const uint32_t type = line->componentType - kFirstSourceType;
    if (line->componentType >= kFirstSourceType && type < static_cast<uint32_t>(kSourceTypes)) {
      File(*line, kDestinationTypes + static_cast<int32_t>(type));
    }
  }
  return true;
}

void Mixer::Close() {
  mixer_ = nullptr;
  lines_ = {};
  controls_ = {};
}

MixerControl Mixer::GetControl(int32_t line, int32_t controlType, bool useSteps) const {
  MixerControl result;
  if (mixer_ == nullptr || line < 0 || line >= kLineCount || controlType < 0 ||
      controlType >= kControlTypeCount) {
    // A default control has a null mixer, so IsPresent is false and its reads and writes do
    // nothing.
    return result;
  }
  const auto& lineRecord = lines_[static_cast<size_t>(line)];
  const auto& control = controls_[static_cast<size_t>(line)][static_cast<size_t>(controlType)];
  if (!lineRecord || !control) return result;
  result.line = *lineRecord;
  result.control = *control;
  result.lineIndex = line;
  result.controlType = controlType;
  result.mixer = mixer_;
  result.useSteps = useSteps;
  result.steps = kSteps;
  return result;
}

bool MixerControls::Open(kvr::ui::Hwnd notifyWindow) {
  if (!mixer.Open(notifyWindow)) return false;
  masterVolume = mixer.GetControl(Mixer::kSpeakersLine, Mixer::kVolumeType, true);
  masterMute = mixer.GetControl(Mixer::kSpeakersLine, Mixer::kMuteType, false);
  waveVolume = mixer.GetControl(Mixer::kWaveOutLine, Mixer::kVolumeType, true);
  waveMute = mixer.GetControl(Mixer::kWaveOutLine, Mixer::kMuteType, false);
  cdVolume = mixer.GetControl(Mixer::kCompactDiscLine, Mixer::kVolumeType, true);
  cdMute = mixer.GetControl(Mixer::kCompactDiscLine, Mixer::kMuteType, false);
  return true;
}

void MixerControls::Close() {
  // This does not reach the copies, which hold their own mixer pointer; they are reset too, or
  // they would go on acting.
  mixer.Close();
  masterVolume = masterMute = waveVolume = waveMute = cdVolume = cdMute = MixerControl();
}

MixerControls& TheMixerControls() {
  static MixerControls controls;
  return controls;
}
