/*
 * Makes the voices and mixes them into 16-bit stereo. Voices hang on a core shared with the
 * device; Render clears a float chunk, has each listed voice add to it, then rounds and clamps the
 * sum. A cooperative level must be set before buffers can be created, and a primary buffer before
 * the output rate can be changed. The checks of PCM formats live here too.
 */
#include "platform/audio/MixerDevice.h"

#include <algorithm>

#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerCore.h"
#include "platform/audio/StreamVoice.h"
#include "platform/audio/SystemMixer.h"

namespace audio {

namespace {

// Bounds the scratch mix, and also how long the voice list stays locked: it is released between
// chunks, so a voice can join or leave in the middle of a long Render.
constexpr size_t kRenderChunk = 1024;

// Clamps first, because converting an out-of-range float to an integer is undefined, then rounds
// halves away from zero: 1.6 gives 2 and -1.6 gives -2.
int16_t ToSample(float value) {
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  return static_cast<int16_t>(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

}  // namespace

// The derived fields must agree exactly: 44100 Hz, 16 bits and 2 channels need a block of 4 and
// 176400 bytes per second.
bool PcmFormat::IsPlayable() const {
  return IsPcm() && (channels == 1 || channels == 2) &&
         (bitsPerSample == 8 || bitsPerSample == 16) && samplesPerSecond >= kFrequencyMin &&
         samplesPerSecond <= kFrequencyMax && blockAlign == channels * (bitsPerSample / 8) &&
         averageBytesPerSecond == samplesPerSecond * blockAlign;
}

namespace {

// The names of the tags a WAV file is most often written with.
std::string TagName(uint16_t tag) {
  switch (tag) {
    case 2:
    case 0x11:
      return " (ADPCM)";
    case 3:
      return " (IEEE float samples)";
    case 6:
    case 7:
      return " (A-law or u-law)";
    case 0x55:
      return " (MP3)";
    case 0xFFFE:
      return " (WAVE_FORMAT_EXTENSIBLE)";
    default:
      return "";
  }
}

}  // namespace

// Names the first mismatch found. The last return needs no test of its own, since by then only the
// block size or the byte rate can be wrong.
std::string PcmFormat::Problem() const {
  if (IsPlayable()) return {};
  const std::string played =
      "; the engine plays PCM (format tag 1) of 8 or 16 bits, 1 or 2 "
      "channels";
  if (formatTag != kPcmTag) {
    return "format tag " + std::to_string(formatTag) + TagName(formatTag) + played;
  }
  if (bitsPerSample != 8 && bitsPerSample != 16) {
    return std::to_string(bitsPerSample) + " bits per sample" + played;
  }
  if (channels != 1 && channels != 2) return std::to_string(channels) + " channels" + played;
  if (samplesPerSecond < kFrequencyMin || samplesPerSecond > kFrequencyMax) {
    return "a rate of " + std::to_string(samplesPerSecond) + " Hz; the engine plays " +
           std::to_string(kFrequencyMin) + " to " + std::to_string(kFrequencyMax) + " Hz";
  }
  return "a block size of " + std::to_string(blockAlign) + " and a byte rate of " +
         std::to_string(averageBytesPerSecond) + " that do not match " +
         std::to_string(bitsPerSample) + " bits, " + std::to_string(channels) + " channels at " +
         std::to_string(samplesPerSecond) + " Hz";
}

MixerDevice::MixerDevice() : core_(std::make_shared<MixerCore>()) {
  core_->outputRate = primaryFormat_.samplesPerSecond;
}

MixerDevice::~MixerDevice() {
  // Voices still alive stay attached to the core, which nothing renders any more.
}

int32_t MixerDevice::SetCooperativeLevel(int32_t level) {
  if (level < 1 || level > 3) return kInvalidParam;
  // One bit per level, so level 2 is refused by bit value 4. A refusal leaves the earlier level in
  // force.
  if ((refusedLevels & (1u << level)) != 0) return kRefused;
  level_ = level;
  return kOk;
}

// A primary buffer passes no format, which skips the rule that 3D buffers are mono. The
// refuseBuffer hook may be empty and is asked last.
bool MixerDevice::Accepts(uint32_t flags, const PcmFormat* format) const {
  if ((flags & kLocHardware) != 0) return false;
  if ((flags & kCtrl3D) != 0 && format != nullptr && format->channels != 1) return false;
  return !refuseBuffer || !refuseBuffer(flags);
}

int32_t MixerDevice::CreatePrimaryBuffer(uint32_t flags) {
  if (level_ == 0) return kInvalidCall;
  if ((flags & kPrimaryBuffer) == 0) return kInvalidParam;
  if (!Accepts(flags, nullptr)) return kUnsupported;
  primaryFlags_ = flags;
  return kOk;
}

int32_t MixerDevice::SetPrimaryFormat(const PcmFormat& format) {
  if (!HasPrimaryBuffer()) return kInvalidCall;
  if (!format.IsPlayable()) return kInvalidParam;
  primaryFormat_ = format;
  // Only the rate reaches the mix; Render writes 16-bit stereo whatever the format says. Buffers
  // keep their pitch, since they work out their step from this rate on each pass.
  core_->outputRate = format.samplesPerSecond;
  return kOk;
}

uint32_t MixerDevice::OutputRate() const {
  return core_->outputRate;
}

int32_t MixerDevice::CreateBuffer(uint32_t flags, const PcmFormat& format, uint32_t bytes,
                                  std::shared_ptr<MixerBuffer>* out) {
  if (out == nullptr) return kInvalidParam;
  // Cleared before the checks, so a failed call does not leave the caller with an old buffer.
  out->reset();
  if (level_ == 0) return kInvalidCall;
  if ((flags & kPrimaryBuffer) != 0 || !format.IsPlayable()) return kInvalidParam;
  // At least one whole frame is required, so a buffer made here never has an empty ring.
  if (bytes < format.blockAlign || bytes > kMaxBufferBytes) return kInvalidParam;
  if (!Accepts(flags, &format)) return kUnsupported;
  *out = std::make_shared<MixerBuffer>(core_, flags, format, bytes);
  return kOk;
}

// Needs no cooperative level, unlike CreateBuffer; arguments out of range give null.
std::shared_ptr<StreamVoice> MixerDevice::CreateStreamVoice(uint32_t rate, uint16_t channels,
                                                            size_t capacityFrames, MixerLine line) {
  if (rate < kFrequencyMin || rate > kFrequencyMax || (channels != 1 && channels != 2) ||
      capacityFrames < 2) {
    return nullptr;
  }
  return std::make_shared<StreamVoice>(core_, rate, channels, capacityFrames, line);
}

void MixerDevice::SetFocus(bool focused) {
  core_->focused = focused;
}

size_t MixerDevice::VoiceCount() const {
  std::lock_guard<std::mutex> lock(core_->voicesMutex);
  return core_->voices.size();
}

DeviceCaps MixerDevice::Caps() const {
  DeviceCaps caps;
  // Every secondary format is offered because the mixer converts it, while the primary ones follow
  // the playback format: stereo 16-bit gives 0xF1F in all, mono 8-bit 0xF15.
  caps.flags = (DeviceCaps::kFormatFlags & ~DeviceCaps::kPrimaryFormatFlags) |
               DeviceCaps::PrimaryFlagsFor(playback_) | DeviceCaps::kContinuousRate;
  caps.minSecondaryRate = kFrequencyMin;
  caps.maxSecondaryRate = kFrequencyMax;
  caps.primaryBuffers = HasPrimaryBuffer() ? 1 : 0;
  caps.buffers = static_cast<uint32_t>(VoiceCount());
  return caps;
}

void MixerDevice::Render(int16_t* out, size_t frames) {
  // Guards mix_ against a second Render. The locks are taken in the order render, voice list,
  // voice; taking them in another order elsewhere could deadlock.
  std::lock_guard<std::mutex> renderLock(renderMutex_);
  MixContext context;
  // Rate, focus and line gains are read once, so a change made during a Render takes effect at the
  // next one.
  context.outputRate = core_->outputRate;
  context.focused = core_->focused;
  const SystemMixer& system = TheSystemMixer();
  context.lineGains = {system.Gains(MixerLine::kWave), system.Gains(MixerLine::kCompactDisc),
                       system.Gains(MixerLine::kSynthesizer)};
  mix_.resize(kRenderChunk * 2);
  while (frames > 0) {
    const size_t chunk = std::min(frames, kRenderChunk);
    std::fill(mix_.begin(), mix_.begin() + static_cast<ptrdiff_t>(chunk * 2), 0.0f);
    {
      std::lock_guard<std::mutex> lock(core_->voicesMutex);
      for (Voice* voice : core_->voices) {
        std::lock_guard<std::mutex> voiceLock(voice->Lock());
        voice->MixLocked(mix_.data(), chunk, context);
      }
    }
    // Two samples per frame, left first; out must have room for twice the frames asked for.
    for (size_t i = 0; i < chunk * 2; ++i) out[i] = ToSample(mix_[i]);
    out += chunk * 2;
    frames -= chunk;
  }
}

}  // namespace audio
