#include "pmx47/sound/DSoundBuffer.h"

#include <cstring>

#include "platform/audio/MixerBuffer.h"
#include "platform/os/TimerService.h"

namespace {

constexpr double kPanStep = 157.48031616;
constexpr int32_t kPanCentreLevel = 64;

int32_t ClampLevel(int32_t level) {
  return level < 0 ? 0 : (level > 127 ? 127 : level);
}

}  // namespace

const std::array<int32_t, DSoundBuffer::kLevels> DSoundBuffer::kVolumeTable = {
    -10000, -5750, -5500, -5250, -5000, -4750, -4500, -4250, -4000, -3900, -3750, -3600, -3500,
    -3400,  -3250, -3100, -3000, -2950, -2880, -2800, -2750, -2570, -2625, -2575, -2500, -2450,
    -2400,  -2330, -2250, -2180, -2100, -2050, -2000, -1960, -1925, -1885, -1850, -1825, -1800,
    -1750,  -1700, -1675, -1650, -1625, -1600, -1575, -1550, -1525, -1500, -1475, -1450, -1440,
    -1425,  -1400, -1380, -1370, -1350, -1340, -1325, -1300, -1275, -1250, -1230, -1215, -1200,
    -1175,  -1150, -1125, -1100, -1090, -1075, -1060, -1050, -1040, -1020, -990,  -975,  -950,
    -930,   -915,  -900,  -880,  -860,  -820,  -800,  -790,  -770,  -750,  -730,  -710,  -690,
    -670,   -650,  -640,  -630,  -620,  -600,  -590,  -580,  -560,  -540,  -520,  -500,  -480,
    -450,   -430,  -410,  -390,  -370,  -350,  -330,  -310,  -300,  -280,  -260,  -240,  -220,
    -210,   -200,  -170,  -150,  -130,  -110,  -90,   -70,   -50,   -20,   0};

DSoundBufferError::DSoundBufferError(std::string ownerName)
    : ClassError(std::move(ownerName),
                 {"GetStatus failed", "GetCurrentPosition failed", "GetCurrentPosition failed",
                  "Volume is not support", "GetVolume failed", "SetVolume failed",
                  "Pan is not support", "GetPan failed", "SetPan failed",
                  "Frequency is not support", "GetFrequency failed", "SetFrequency failed",
                  "Stop failed", "Play failed", "Timer create failed", "Timer not created"}) {}

DSoundBuffer::~DSoundBuffer() = default;

void DSoundBuffer::BeginCall() {
  result = 0;
  error.SetCode(0);
}

bool DSoundBuffer::Fail(int32_t code) {
  error.SetCode(code);
  error.MessageFor(code);
  return false;
}

bool DSoundBuffer::Check(int32_t deviceResult, int32_t code) {
  result = deviceResult;
  return deviceResult == audio::kOk || Fail(code);
}

bool DSoundBuffer::RequireBuffer() {
  return buffer != nullptr || Fail(ErrorCode::kPointerNull);
}

bool DSoundBuffer::HasControl(uint32_t control) const {
  return (static_cast<uint32_t>(creationFlags) & control) != 0 && creationFlags != -1;
}

bool DSoundBuffer::HasBuffer() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return buffer != nullptr;
}

int32_t DSoundBuffer::GetState() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return state;
}

int32_t DSoundBuffer::BufferBytes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<int32_t>(capsBytes);
}

bool DSoundBuffer::StopAndRewind() {
  return Check(buffer->Stop(), DSoundBufferErrorCode::kStopFailed) &&
         Check(buffer->SetCurrentPosition(0), DSoundBufferErrorCode::kSetPositionFailed);
}

bool DSoundBuffer::EndRefills(std::atomic<uint32_t>& refillTimer) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    BeginCall();
    if (!RequireBuffer() || state == kStopped) return false;
    if (refillTimer == 0) return Fail(DSoundBufferErrorCode::kTimerNotCreated);
  }
  const uint32_t id = refillTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
  return true;
}

bool DSoundBuffer::Play(bool onlyIfStopped) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return false;
  if (onlyIfStopped && state != kStopped) return true;
  if (!StopAndRewind() || !Check(buffer->Play(0), DSoundBufferErrorCode::kPlayFailed)) {
    return false;
  }
  state = kPlayingOnce;
  return true;
}

bool DSoundBuffer::PlayLoop(bool onlyIfStopped) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return false;
  if (onlyIfStopped && state != kStopped) return true;
  if (!Check(buffer->Play(audio::kPlayLooping), DSoundBufferErrorCode::kPlayFailed)) return false;
  state = kLooping;
  return true;
}

bool DSoundBuffer::Stop() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer() || !StopAndRewind()) return false;
  state = kStopped;
  return true;
}

void DSoundBuffer::Release() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ReleaseLocked();
}

void DSoundBuffer::ReleaseLocked() {
  buffer.reset();
  owner = nullptr;
  lockRegion1 = lockRegion2 = nullptr;
  lockSize1 = lockSize2 = 0;
  state = kNoBuffer;
  duration = sampleRate = channels = bitsPerSample = 0;
  creationFlags = capabilityRow = 0;
  fileName.clear();
  archiveName.clear();
  capsFlags = capsBytes = 0;
}

bool DSoundBuffer::IsPlaying() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  uint32_t status = 0;
  return buffer != nullptr && buffer->GetStatus(&status) == audio::kOk &&
         (status & audio::kStatusPlaying) != 0;
}

bool DSoundBuffer::IsLooping() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  uint32_t status = 0;
  return buffer != nullptr && buffer->GetStatus(&status) == audio::kOk &&
         (status & audio::kStatusLooping) != 0;
}

int32_t DSoundBuffer::GetPosition() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  uint32_t cursor = 0;
  if (!RequireBuffer() ||
      !Check(buffer->GetCurrentPosition(&cursor), DSoundBufferErrorCode::kGetPositionFailed)) {
    return 0;
  }
  return static_cast<int32_t>(cursor);
}

bool DSoundBuffer::SetVolume(int32_t level) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return false;
  if (!HasControl(audio::kCtrlVolume)) return Fail(DSoundBufferErrorCode::kVolumeNotSupported);
  return Check(buffer->SetVolume(kVolumeTable[static_cast<size_t>(ClampLevel(level))]),
               DSoundBufferErrorCode::kSetVolumeFailed);
}

int32_t DSoundBuffer::LevelOf(int32_t volume) {
  for (int32_t level = 0; level < kLevels; ++level) {
    if (kVolumeTable[static_cast<size_t>(level)] == volume) return level;
  }
  return 0;
}

int32_t DSoundBuffer::GetVolume() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return 0;
  if (!HasControl(audio::kCtrlVolume)) return Fail(DSoundBufferErrorCode::kVolumeNotSupported);
  int32_t volume = 0;
  if (!Check(buffer->GetVolume(&volume), DSoundBufferErrorCode::kGetVolumeFailed)) return 0;
  return LevelOf(volume);
}

int32_t DSoundBuffer::PanValue(int32_t level) {
  level = ClampLevel(level);
  if (level == kPanCentreLevel) return 0;
  return static_cast<int32_t>(level * kPanStep) - 10000;
}

int32_t DSoundBuffer::PanLevel(int32_t value) {
  return static_cast<int32_t>((value + 10000) / kPanStep);
}

bool DSoundBuffer::SetPan(int32_t level) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return false;
  if (!HasControl(audio::kCtrlPan)) return Fail(DSoundBufferErrorCode::kPanNotSupported);
  return Check(buffer->SetPan(PanValue(level)), DSoundBufferErrorCode::kSetPanFailed);
}

int32_t DSoundBuffer::GetPan() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return 0;
  if (!HasControl(audio::kCtrlPan)) return Fail(DSoundBufferErrorCode::kPanNotSupported);
  int32_t pan = 0;
  if (!Check(buffer->GetPan(&pan), DSoundBufferErrorCode::kGetPanFailed)) return 0;
  return PanLevel(pan);
}

bool DSoundBuffer::SetFrequency(int32_t hz) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return false;
  if (!HasControl(audio::kCtrlFrequency) || hz == 0) {
    return Fail(DSoundBufferErrorCode::kFrequencyNotSupported);
  }
  return Check(hz < 0 ? audio::kInvalidParam : buffer->SetFrequency(static_cast<uint32_t>(hz)),
               DSoundBufferErrorCode::kSetFrequencyFailed);
}

int32_t DSoundBuffer::GetFrequency() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return 0;
  if (!HasControl(audio::kCtrlFrequency)) {
    return Fail(DSoundBufferErrorCode::kFrequencyNotSupported);
  }
  uint32_t hz = 0;
  if (!Check(buffer->GetFrequency(&hz), DSoundBufferErrorCode::kGetFrequencyFailed)) return 0;
  return static_cast<int32_t>(hz);
}

bool DSoundBuffer::Lock(int32_t offset, int32_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (lockRegion1 != nullptr) return Fail(ErrorCode::kLockAlready);
  if (!RequireBuffer()) return false;
  void* region1 = nullptr;
  void* region2 = nullptr;
  const int32_t r = offset < 0 || bytes < 0
                        ? audio::kInvalidParam
                        : buffer->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes),
                                       &region1, &lockSize1, &region2, &lockSize2);
  if (!Check(r, ErrorCode::kLockFailed)) {
    lockSize1 = lockSize2 = 0;
    return false;
  }
  lockRegion1 = static_cast<uint8_t*>(region1);
  lockRegion2 = static_cast<uint8_t*>(region2);
  return true;
}

bool DSoundBuffer::Unlock() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (lockRegion1 == nullptr) return Fail(ErrorCode::kUnlockAlready);
  const int32_t r = buffer == nullptr
                        ? audio::kInvalidCall
                        : buffer->Unlock(lockRegion1, lockSize1, lockRegion2, lockSize2);
  lockRegion1 = lockRegion2 = nullptr;
  lockSize1 = lockSize2 = 0;
  return Check(r, ErrorCode::kUnlockFailed);
}

uint8_t DSoundBuffer::SilenceByte() const {
  // 8-bit samples are unsigned, centred on 0x80; 16-bit ones are signed.
  return bitsPerSample == 8 ? 0x80 : 0;
}

bool DSoundBuffer::ZeroLocked() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (lockRegion1 == nullptr) return Fail(ErrorCode::kUnlockAlready);
  std::memset(lockRegion1, SilenceByte(), lockSize1);
  if (lockRegion2 != nullptr) std::memset(lockRegion2, SilenceByte(), lockSize2);
  return true;
}

bool DSoundBuffer::Silence() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Lock(0, static_cast<int32_t>(capsBytes))) return false;
  const bool zeroed = ZeroLocked();
  return Unlock() && zeroed;
}
