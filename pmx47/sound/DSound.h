#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioTypes.h"
#include "platform/ui/UiTypes.h"
#include "pmx47/base/ClassError.h"
#include "pmx47/base/DeviceLoaders.h"

namespace audio {
class AudioOutput;
class MixerDevice;
class PlaybackDevices;
class StreamVoice;
}  // namespace audio
class DSoundBuffer;
class DWaveStream;
class OggSound;
class OggStream;
class Sound;
struct SoundDeviceInfo;

class DsErrorCode : public ErrorCode {
 public:
  enum : int32_t {
    kBufferCreateFailed = 23,
    k3dNotSetUp = 24,
    kStreamTooShort = 25,
    kOggOpenFailed = 26,
    kSetFormatFailed = 27,
    kSetFormatNotAllowed = 28,
  };
};

// The engine's sound device (one global): it asks the mixer device for a cooperative level and
// a primary buffer, creates the sound buffers in the order of its capability rows, and loads WAV
// and Ogg Vorbis files into buffers, whole or prepared for streaming. Where the mixed sound goes
// (a sound card through SDL, nowhere, or a test) is the output the shell attaches.
//
// Calls come from the window thread at start-up and shutdown and from the script thread for
// loads.
class DSound final : public SoundLoader {
 public:
  static constexpr size_t kRowCount = 32;
  static const std::array<uint32_t, kRowCount> kPrimaryRows;
  static const std::array<uint32_t, kRowCount> kSecondaryRows;
  static constexpr uint32_t kCreateGlobalFocus = 0x2;
  static constexpr uint32_t kCreateSoftware = 0x4;
  static constexpr uint32_t kCreateSoftwareAlso = 0x8;
  static constexpr uint32_t kCreate3D = 0x10;
  // A WAV stream needs at least this much data.
  static constexpr uint32_t kMinStreamBytes = 4000;

  // What the device reports of itself.
  struct Caps {
    uint32_t primaryFlags = 0;
    uint32_t buffers = 0;
  };

  DSound();
  ~DSound() override;
  DSound(const DSound&) = delete;
  DSound& operator=(const DSound&) = delete;

  // Creates the device for the owner window (flags as the constants above) on a driver of the
  // driver list, or on the default device without one. A driver whose device is not among the
  // playback devices or does not open leaves code 2 and the default device is used instead.
  [[nodiscard]] bool Create(kvr::ui::Hwnd owner, uint32_t flags,
                            const SoundDeviceInfo* driver = nullptr);
  // Stops the output, releases the primary buffer and the device.
  void Release();
  bool IsCreated() const { return device_ != nullptr; }
  [[nodiscard]] bool SetPrimaryFormat(const audio::PcmFormat& format);

  [[nodiscard]] bool CreateSecondary(DSoundBuffer& target, uint32_t bytes,
                                     const audio::PcmFormat& format, bool want3D);
  [[nodiscard]] bool CreateStreamBuffer(DSoundBuffer& target, const audio::PcmFormat& format,
                                        int32_t seconds);

  [[nodiscard]] bool LoadWaveInto(DSoundBuffer& target, const LoadRequest& request);
  [[nodiscard]] bool LoadOggInto(OggSound& target, const LoadRequest& request);
  bool LoadWave(Sound& sound, const LoadRequest& request) override;
  bool LoadOgg(Sound& sound, const LoadRequest& request) override;
  bool LoadWaveStream(DWaveStream& stream, const LoadRequest& request) override;
  bool LoadOggStream(OggStream& stream, const LoadRequest& request) override;

  // Starts the output the mixed sound goes to and takes it; one that cannot play stays with the
  // caller (to ask why), and the device is left without an output.
  [[nodiscard]] bool StartOutput(std::unique_ptr<audio::AudioOutput>& output);
  void StopOutput();
  audio::AudioOutput* Output() { return output_.get(); }
  // The playback device the output is to play on (empty: the system's default).
  const std::string& OutputDeviceName() const { return outputDevice_; }
  audio::MixerDevice* Device() { return device_.get(); }
  // A stream voice for a producer of its own (CD audio, movies, the synthesiser); null without
  // a device.
  std::shared_ptr<audio::StreamVoice> CreateStreamVoice(uint32_t rate, uint16_t channels,
                                                        size_t capacityFrames,
                                                        audio::MixerLine line);
  // Whether the application has the focus; buffers without global focus are silent without it.
  void SetFocus(bool focused);

  // Runs on every device Create makes, before it is used (tests make it refuse things).
  std::function<void(audio::MixerDevice&)> deviceSetup;
  // Where Create finds the device of a driver record (none: only the default device).
  audio::PlaybackDevices* playbackDevices = nullptr;

  int32_t primaryRow = -1;
  bool globalFocus = false;
  bool software = false;
  bool threeD = false;
  Caps caps;
  int32_t result = 0;
  ClassError error;

 private:
  void BeginCall();
  bool Fail(int32_t code);
  void ReadCaps();
  // Loads the encoded file into the target and opens its decoder; with keepBytes the target
  // owns the bytes (a stream), else they stay in its File. False (with the code) on failure,
  // the target then holding nothing.
  bool OpenOgg(OggSound& target, const LoadRequest& request, bool keepBytes);
  // The playback device of a driver record; false when it is not listed or does not open.
  bool FindDevice(const SoundDeviceInfo& driver, std::string* name) const;

  std::unique_ptr<audio::MixerDevice> device_;
  std::unique_ptr<audio::AudioOutput> output_;
  std::string outputDevice_;
};

// A PCM format record for rate, bits and channels.
audio::PcmFormat WaveFormat(uint32_t rate, uint16_t bits, uint16_t channels);
