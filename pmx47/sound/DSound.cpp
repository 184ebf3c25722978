#include "pmx47/sound/DSound.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerDevice.h"
#include "platform/audio/PlaybackDevices.h"
#include "platform/audio/StreamVoice.h"
#include "pmx47/sound/DWaveStream.h"
#include "pmx47/sound/OggStream.h"
#include "pmx47/sound/Sound.h"
#include "pmx47/sound/SoundDeviceInfo.h"
#include "pmx47/sound/WaveFile.h"

namespace {

using namespace audio;

// The 32 capability rows: three 3D groups (hardware, software, anywhere) of three control sets,
// then hardware, software and anywhere with eight, eight and seven control sets; `extra` is the
// primary or secondary flag.
constexpr std::array<uint32_t, DSound::kRowCount> MakeRows(uint32_t extra) {
  constexpr uint32_t kF = kCtrlFrequency, kP = kCtrlPan, kV = kCtrlVolume;
  constexpr uint32_t k3dSets[3] = {kF | kV, kV, kF};
  constexpr uint32_t kSets[8] = {kF | kP | kV, kP | kV, kF | kV, kF | kP, kV, kP, kF, 0};
  std::array<uint32_t, DSound::kRowCount> rows{};
  size_t row = 0;
  constexpr uint32_t kLocations[3] = {kLocHardware, kLocSoftware, 0};
  for (uint32_t location : kLocations) {
    for (uint32_t set : k3dSets) rows[row++] = location | kCtrl3D | set | extra;
  }
  for (uint32_t location : kLocations) {
    for (size_t i = 0; i < (location == 0 ? 7u : 8u); ++i)
      rows[row++] = location | kSets[i] | extra;
  }
  return rows;
}

constexpr size_t kFirst3dRow = 0;
constexpr size_t kFirstRow = 9;
constexpr size_t kFirstSoftware3dRow = 3;
constexpr size_t kFirstSoftwareRow = 17;
constexpr int32_t kCooperativeLevels[] = {3, 2, 1};

}  // namespace

const std::array<uint32_t, DSound::kRowCount> DSound::kPrimaryRows = MakeRows(kPrimaryBuffer);
const std::array<uint32_t, DSound::kRowCount> DSound::kSecondaryRows =
    MakeRows(kGetCurrentPosition2);

audio::PcmFormat WaveFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  return audio::PcmFormat::Pcm(rate, bits, channels);
}

DSound::DSound()
    : error("DSound",
            {"buffer create faild", "3d flag isn't set up", "Stream length is minimum",
             "Ogg callback open error", "SetFormat faild", "SetFormat flag isn't set up"}) {}

DSound::~DSound() {
  Release();
}

void DSound::BeginCall() {
  result = 0;
  error.SetCode(0);
}

bool DSound::Fail(int32_t code) {
  error.SetCode(code);
  error.MessageFor(code);
  return false;
}

void DSound::ReadCaps() {
  caps.primaryFlags = device_->PrimaryFlags();
  caps.buffers = static_cast<uint32_t>(device_->VoiceCount());
}

bool DSound::FindDevice(const SoundDeviceInfo& driver, std::string* name) const {
  if (driver.IsDefault()) return true;
  if (playbackDevices == nullptr) return false;
  for (const PlaybackDevices::Device& device : playbackDevices->List()) {
    if (SoundDeviceInfo::GuidOf(device.name) != driver.guid) continue;
    *name = device.name;
    return playbackDevices->CanOpen(device.name);
  }
  return false;
}

bool DSound::Create(kvr::ui::Hwnd /*owner*/, uint32_t flags, const SoundDeviceInfo* driver) {
  BeginCall();
  Release();
  outputDevice_.clear();
  if (driver != nullptr && !FindDevice(*driver, &outputDevice_)) {
    // The driver's device cannot be made: the default one is.
    outputDevice_.clear();
    (void)Fail(ErrorCode::kCreateFailed);
  }
  device_ = std::make_unique<MixerDevice>();
  if (deviceSetup) deviceSetup(*device_);
  ReadCaps();
  const bool levelSet = std::any_of(std::begin(kCooperativeLevels), std::end(kCooperativeLevels),
                                    [this](int32_t level) {
                                      result = device_->SetCooperativeLevel(level);
                                      return result == kOk;
                                    });
  if (!levelSet) {
    device_.reset();
    return Fail(ErrorCode::kSetCooperativeLevelFailed);
  }
  threeD = (flags & kCreate3D) != 0;
  primaryRow = -1;
  for (size_t row = threeD ? kFirst3dRow : kFirstRow; row < kRowCount; ++row) {
    result = device_->CreatePrimaryBuffer(kPrimaryRows[row]);
    if (result != kOk) continue;
    primaryRow = static_cast<int32_t>(row);
    break;
  }
  if (primaryRow < 0) {
    device_.reset();
    return Fail(DsErrorCode::kBufferCreateFailed);
  }
  globalFocus = (flags & kCreateGlobalFocus) != 0;
  software = (flags & (kCreateSoftware | kCreateSoftwareAlso)) != 0;
  ReadCaps();
  return true;
}

void DSound::Release() {
  StopOutput();
  if (device_ != nullptr) device_->ReleasePrimaryBuffer();
  device_.reset();
  primaryRow = -1;
}

bool DSound::SetPrimaryFormat(const audio::PcmFormat& format) {
  BeginCall();
  if (!software) return Fail(DsErrorCode::kSetFormatNotAllowed);
  if (device_ == nullptr || !device_->HasPrimaryBuffer()) return Fail(ErrorCode::kPointerNull);
  result = device_->SetPrimaryFormat(format);
  return result == kOk || Fail(DsErrorCode::kSetFormatFailed);
}

bool DSound::CreateSecondary(DSoundBuffer& target, uint32_t bytes, const audio::PcmFormat& format,
                             bool want3D) {
  BeginCall();
  if (device_ == nullptr) return Fail(ErrorCode::kPointerNull);
  if (target.HasBuffer()) target.Release();
  if (want3D && !threeD) return Fail(DsErrorCode::k3dNotSetUp);
  size_t first = want3D ? kFirst3dRow : kFirstRow;
  if (software) first = want3D ? kFirstSoftware3dRow : kFirstSoftwareRow;
  for (size_t row = first; row < kRowCount; ++row) {
    const uint32_t flags = kSecondaryRows[row] | (globalFocus ? kGlobalFocus : 0u);
    std::shared_ptr<MixerBuffer> made;
    result = device_->CreateBuffer(flags, format, bytes, &made);
    if (result != kOk) continue;
    target.buffer = std::move(made);
    target.creationFlags = static_cast<int32_t>(flags);
    target.capabilityRow = static_cast<int32_t>(row);
    target.owner = this;
    target.state = DSoundBuffer::kStopped;
    target.duration = static_cast<int32_t>(uint64_t{bytes} * 1000 / format.averageBytesPerSecond);
    target.sampleRate = static_cast<int32_t>(format.samplesPerSecond);
    target.channels = format.channels;
    target.bitsPerSample = format.bitsPerSample;
    target.capsFlags = flags;
    target.capsBytes = bytes;
    ReadCaps();
    return true;
  }
  target.creationFlags = -1;
  return Fail(DsErrorCode::kBufferCreateFailed);
}

bool DSound::CreateStreamBuffer(DSoundBuffer& target, const audio::PcmFormat& format,
                                int32_t seconds) {
  const uint64_t bytes = uint64_t{format.averageBytesPerSecond} * static_cast<uint64_t>(seconds);
  return CreateSecondary(target, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)),
                         format, false);
}

bool DSound::LoadWaveInto(DSoundBuffer& target, const LoadRequest& request) {
  BeginCall();
  if (target.HasBuffer()) target.Release();
  WaveFile wave;
  if (!wave.Load(request)) return Fail(ErrorCode::kLoadFailed);
  if (!CreateSecondary(target, wave.DataSize(), wave.Format(), false)) return false;
  if (!target.Lock(0, static_cast<int32_t>(wave.DataSize()))) return false;
  std::memcpy(target.lockRegion1, wave.Pcm(), target.lockSize1);
  if (target.lockRegion2 != nullptr) {
    std::memcpy(target.lockRegion2, wave.Pcm() + target.lockSize1, target.lockSize2);
  }
  if (!target.Unlock()) return false;
  target.fileName = request.name;
  target.archiveName = request.archive;
  return true;
}

bool DSound::OpenOgg(OggSound& target, const LoadRequest& request, bool keepBytes) {
  BeginCall();
  target.Release();
  if (!target.file.Load(request) || target.file.GetDataSize() <= 0) {
    target.file.Free();
    return Fail(ErrorCode::kLoadFailed);
  }
  const size_t size = static_cast<size_t>(target.file.GetDataSize());
  if (keepBytes) {
    std::unique_ptr<uint8_t[]> bytes = target.file.DetachData();
    const uint8_t* data = bytes.get();
    target.AttachSource(data, size, std::move(bytes));
  } else {
    target.AttachSource(target.file.GetData(), size);
  }
  if (target.OpenDecoder()) return true;
  target.DetachSource();
  target.file.Free();
  return Fail(DsErrorCode::kOggOpenFailed);
}

bool DSound::LoadOggInto(OggSound& target, const LoadRequest& request) {
  if (!OpenOgg(target, request, /*keepBytes=*/false)) return false;
  const auto finish = [&target](bool made) {
    target.CloseDecoder();
    target.DetachSource();
    target.file.Free();
    return made;
  };
  const int64_t samples = target.CountSamples();
  const int32_t channels = target.StreamChannels();
  const uint64_t frames = samples > 0 ? std::min<uint64_t>(samples, kMaxBufferBytes) : 0;
  const uint64_t bytes = frames * static_cast<uint64_t>(channels) * 2;
  // A size the mixer cannot make fails the creation below instead of wrapping.
  const uint32_t clamped = static_cast<uint32_t>(std::min<uint64_t>(bytes, kMaxBufferBytes + 1u));
  const PcmFormat format =
      WaveFormat(static_cast<uint32_t>(target.StreamRate()), 16, static_cast<uint16_t>(channels));
  if (!CreateSecondary(target, clamped, format, false)) return finish(false);
  if (target.Lock(0, static_cast<int32_t>(clamped))) {
    target.DecodeIntoLocked(false);
    (void)target.Unlock();
  }
  finish(true);
  target.fileName = request.name;
  target.archiveName = request.archive;
  return true;
}

bool DSound::LoadWave(Sound& sound, const LoadRequest& request) {
  return LoadWaveInto(sound, request);
}

bool DSound::LoadOgg(Sound& sound, const LoadRequest& request) {
  return LoadOggInto(sound, request);
}

bool DSound::LoadWaveStream(DWaveStream& stream, const LoadRequest& request) {
  BeginCall();
  stream.Release();
  WaveFile wave;
  if (!wave.ReadStreamHeader(request.name, request.archive)) return false;
  if (wave.DataSize() < kMinStreamBytes) return Fail(DsErrorCode::kStreamTooShort);
  // The stream copies bytes as they are: only PCM it can play is taken.
  if (!wave.Format().IsPlayable()) return Fail(ErrorCode::kLoadFailed);
  const uint32_t chunk = wave.Format().averageBytesPerSecond;
  if (!CreateSecondary(stream, chunk * 2, wave.Format(), false)) return false;
  stream.Prepare(request.archive.empty() ? request.name : request.archive, wave.DataOffset(),
                 wave.DataOffset() + wave.DataSize(), chunk);
  stream.fileName = request.name;
  stream.archiveName = request.archive;
  return true;
}

bool DSound::LoadOggStream(OggStream& stream, const LoadRequest& request) {
  if (!OpenOgg(stream, request, /*keepBytes=*/true)) return false;
  const PcmFormat format = WaveFormat(static_cast<uint32_t>(stream.StreamRate()), 16,
                                      static_cast<uint16_t>(stream.StreamChannels()));
  if (!CreateStreamBuffer(stream, format, OggStream::kBufferSeconds)) {
    stream.CloseDecoder();
    stream.DetachSource();
    return false;
  }
  stream.fileName = request.name;
  stream.archiveName = request.archive;
  return true;
}

bool DSound::StartOutput(std::unique_ptr<audio::AudioOutput>& output) {
  StopOutput();
  if (device_ == nullptr || output == nullptr || !output->Start(*device_)) return false;
  output_ = std::move(output);
  return true;
}

void DSound::StopOutput() {
  if (output_ != nullptr) output_->Stop();
  output_.reset();
}

std::shared_ptr<audio::StreamVoice> DSound::CreateStreamVoice(uint32_t rate, uint16_t channels,
                                                              size_t capacityFrames,
                                                              audio::MixerLine line) {
  if (device_ == nullptr) return nullptr;
  return device_->CreateStreamVoice(rate, channels, capacityFrames, line);
}

void DSound::SetFocus(bool focused) {
  if (device_ != nullptr) device_->SetFocus(focused);
}
