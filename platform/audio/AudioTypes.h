#pragma once

#include <cstdint>
#include <string>

// Shapes shared by the software mixer, its buffers and its callers: the PCM format record, the
// buffer creation flags, the play flags, the status bits and the results of buffer calls.
namespace audio {

// A PCM format record: format tag (1 = PCM), channels, frames per second, bytes per second,
// bytes per frame and bits per sample; for the extensible tag (0xFFFE), the tag of the format
// its sub-format names (0 when it names none the mixer knows).
struct PcmFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t subFormatTag = 0;

  static constexpr uint16_t kPcmTag = 1;
  static constexpr uint16_t kExtensibleTag = 0xFFFE;
  // A consistent PCM record for rate, bits and channels.
  static PcmFormat Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    PcmFormat f;
    f.formatTag = kPcmTag;
    f.channels = channels;
    f.samplesPerSecond = rate;
    f.blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    f.averageBytesPerSecond = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
  }
  // PCM, plain or as the sub-format of an extensible record.
  bool IsPcm() const {
    return formatTag == kPcmTag || (formatTag == kExtensibleTag && subFormatTag == kPcmTag);
  }
  // True for the formats the mixer plays: PCM, 8 or 16 bits, 1 or 2 channels, a rate the
  // frequency control accepts, and block and byte rates that agree with them.
  bool IsPlayable() const;
  // Why the mixer does not play the format (the tag by name, the depth, the channels, the rate),
  // for the person who has to mend the file; empty when it plays.
  std::string Problem() const;
};

// What a playback device plays without converting: its channels and bits per sample.
struct PlaybackFormat {
  uint16_t channels = 2;
  uint16_t bits = 16;
  bool operator==(const PlaybackFormat&) const = default;
};

// What a device reports of itself. As a record it takes 96 bytes: its size, then the words
// below in order, the rest zero.
struct DeviceCaps {
  static constexpr uint32_t kRecordBytes = 96;
  // The flags: formats of the primary and of secondary buffers, and any rate in the range.
  enum Flags : uint32_t {
    kPrimaryMono = 0x1,
    kPrimaryStereo = 0x2,
    kPrimary8Bit = 0x4,
    kPrimary16Bit = 0x8,
    kContinuousRate = 0x10,
    kSecondaryMono = 0x100,
    kSecondaryStereo = 0x200,
    kSecondary8Bit = 0x400,
    kSecondary16Bit = 0x800,
  };
  // The eight format flags.
  static constexpr uint32_t kFormatFlags = kPrimaryMono | kPrimaryStereo | kPrimary8Bit |
                                           kPrimary16Bit | kSecondaryMono | kSecondaryStereo |
                                           kSecondary8Bit | kSecondary16Bit;
  static constexpr uint32_t kPrimaryFormatFlags =
      kPrimaryMono | kPrimaryStereo | kPrimary8Bit | kPrimary16Bit;
  // The primary formats a device playing `played` takes: fewer channels or bits than it plays
  // are widened losslessly, more are not its own.
  static constexpr uint32_t PrimaryFlagsFor(const PlaybackFormat& played) {
    return kPrimaryMono | kPrimary8Bit | (played.channels >= 2 ? kPrimaryStereo : 0u) |
           (played.bits >= 16 ? kPrimary16Bit : 0u);
  }

  uint32_t flags = 0;
  uint32_t minSecondaryRate = 0;
  uint32_t maxSecondaryRate = 0;
  uint32_t primaryBuffers = 0;
  uint32_t buffers = 0;  // voices being mixed
  bool operator==(const DeviceCaps&) const = default;
};

// Buffer creation flags.
enum BufferFlags : uint32_t {
  kPrimaryBuffer = 0x1,
  kLocHardware = 0x4,
  kLocSoftware = 0x8,
  kCtrl3D = 0x10,
  kCtrlFrequency = 0x20,
  kCtrlPan = 0x40,
  kCtrlVolume = 0x80,
  kGlobalFocus = 0x8000,
  kGetCurrentPosition2 = 0x10000,
};

// Play flags.
enum PlayFlags : uint32_t { kPlayLooping = 0x1 };

// Status bits.
enum StatusBits : uint32_t { kStatusPlaying = 0x1, kStatusLooping = 0x4 };

// Results of buffer and device calls: 0 succeeds, every failure is negative.
enum Result : int32_t {
  kOk = 0,
  kInvalidParam = -1,
  kInvalidCall = -2,
  kControlUnavailable = -3,
  kUnsupported = -4,
  kRefused = -5,
  kOutOfMemory = -6,
};

// Volume in hundredths of a decibel, pan in hundredths of a decibel of attenuation of one side,
// frequency in frames per second.
inline constexpr int32_t kVolumeMin = -10000;
inline constexpr int32_t kVolumeMax = 0;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanRight = 10000;
inline constexpr uint32_t kFrequencyMin = 100;
inline constexpr uint32_t kFrequencyMax = 200000;
// Largest buffer the mixer makes, in bytes.
inline constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

// What a voice's level is scaled by in the system mixer besides the master volume.
enum class MixerLine { kWave, kCompactDisc, kSynthesizer };

}  // namespace audio
