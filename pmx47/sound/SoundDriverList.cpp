/*
 * Lists the playback devices that open, probes each on a temporary mixer device and picks the
 * usable one with the most format flags. Enumerate fills the list and Chosen reads it, so
 * Enumerate must run first. WriteCache and ReadCache store one driver as a binary record and read
 * it back; they share the Put and Read helpers above them, whose field order and sizes must change
 * together.
 */
#include "pmx47/sound/SoundDriverList.h"

#include <bit>

#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerDevice.h"
#include "platform/audio/PlaybackDevices.h"
#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/TextFile.h"
#include "pmx47/sound/DSound.h"

namespace {

constexpr int32_t kCooperativeLevels[] = {3, 2, 1};
// Ten seconds of the probe's format: 22050 frames a second of two 8-bit channels make 44100 bytes
// a second.
constexpr uint32_t kProbeBufferBytes = 441000;
// The longest name a cache record may hold, and so the longest cache file.
constexpr uint32_t kMostNameBytes = 1024;
// Comes to 4096 bytes: two names of full length and 2048 for all the other fields.
constexpr size_t kMostCacheBytes = 2048 + 2 * kMostNameBytes;

// The 64-bit FNV-1a hash, with the start value passed in so that one name can give two different
// hashes. The product wraps modulo 2^64 by design, and the cast keeps bytes from 0x80 up from
// being sign-extended.
uint64_t Fnv1a(std::string_view text, uint64_t hash) {
  for (const char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
}

void PutU32(std::string& out, uint32_t value) {
  // Low byte first whatever the host's order: 0x0102 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutName(std::string& out, const std::string& name) {
  // Cut to the limit ReadName enforces, so a long name is shortened instead of making the whole
  // record unreadable.
  const std::string_view kept = std::string_view(name).substr(0, kMostNameBytes);
  PutU32(out, static_cast<uint32_t>(kept.size()));
  out.append(kept);
}

bool ReadName(ByteCursor& in, std::string& out) {
  uint32_t length = 0;
  std::string_view bytes;
  // The length comes from the file, so it is checked against the limit before it is used; on
  // failure `out` is left alone.
  if (!in.ReadU32(&length) || length > kMostNameBytes || !in.ReadView(length, &bytes)) {
    return false;
  }
  out.assign(bytes);
  return true;
}

// The caps record: its size, the words in order, zeros to its size.
void PutCaps(std::string& out, const audio::DeviceCaps& caps) {
  // The padding is counted from here, since the string already holds the fields before the record.
  const size_t start = out.size();
  for (const uint32_t word : {audio::DeviceCaps::kRecordBytes, caps.flags, caps.minSecondaryRate,
                              caps.maxSecondaryRate, caps.primaryBuffers, caps.buffers}) {
    PutU32(out, word);
  }
  out.resize(start + audio::DeviceCaps::kRecordBytes, '\0');
}

bool ReadCaps(ByteCursor& in, audio::DeviceCaps& caps) {
  const size_t start = in.Position();
  uint32_t size = 0;
  if (!in.ReadU32(&size) || size != audio::DeviceCaps::kRecordBytes) return false;
  for (uint32_t* word : {&caps.flags, &caps.minSecondaryRate, &caps.maxSecondaryRate,
                         &caps.primaryBuffers, &caps.buffers}) {
    if (!in.ReadU32(word)) return false;
  }
  // Skips the zeros PutCaps added: the size word and five values take 24 bytes, and the rest of
  // the record is passed over so that the next read starts at the description.
  return in.Skip(start + size - in.Position());
}

}  // namespace

std::array<uint8_t, 16> SoundDeviceInfo::GuidOf(const std::string& deviceName) {
  std::array<uint8_t, 16> guid{};
  if (deviceName.empty()) return guid;
  // The second start value is the first with its 32-bit halves swapped. Changing either gives
  // every named device another GUID, which then no longer matches one stored earlier.
  const uint64_t halves[2] = {Fnv1a(deviceName, 0xCBF29CE484222325u),
                              Fnv1a(deviceName, 0x84222325CBF29CE4u)};
  for (size_t i = 0; i < guid.size(); ++i) {
    // Bytes 0 to 7 come from the first hash and 8 to 15 from the second, low byte first; byte 9 is
    // the second hash shifted right by 8.
    guid[i] = static_cast<uint8_t>(halves[i / 8] >> (8 * (i % 8)));
  }
  return guid;
}

void SoundDriverList::Enumerate(audio::PlaybackDevices& devices) {
  // Ends the life of the entries, so a pointer got from Chosen before this call must not be used
  // after it.
  drivers_.clear();
  const std::string module = devices.Driver();
  for (const audio::PlaybackDevices::Device& device : devices.List()) {
    // A device that does not open, or whose format cannot be read, is no driver of the list.
    if (!devices.CanOpen(device.name)) continue;
    const std::optional<audio::PlaybackFormat> played = devices.Format(device.name);
    if (!played) continue;
    SoundDeviceInfo driver;
    driver.guid = SoundDeviceInfo::GuidOf(device.name);
    driver.description = device.description;
    driver.module = module;
    // A driver that fails the probe stays in the list, marked unusable, with the caps the probe
    // read.
    driver.usable = Probe(*played, driver);
    drivers_.push_back(std::move(driver));
  }
}

bool SoundDriverList::Probe(const audio::PlaybackFormat& played, SoundDeviceInfo& driver) const {
  audio::MixerDevice device;
  device.SetPlaybackFormat(played);
  // Runs before the caps are read, so what the hook changes on the device can show in the result.
  if (deviceSetup) deviceSetup(device);
  driver.caps = device.Caps();
  driver.capabilityCount = std::popcount(driver.caps.flags & audio::DeviceCaps::kFormatFlags);
  bool levelSet = false;
  // Tries the levels from 3 down and keeps the first one the device accepts.
  for (const int32_t level : kCooperativeLevels) {
    if (device.SetCooperativeLevel(level) == audio::kOk) {
      levelSet = true;
      break;
    }
  }
  if (!levelSet) return false;
  // A primary buffer in hardware is asked for first; only if that is refused is one without the
  // demand tried.
  if (device.CreatePrimaryBuffer(audio::kPrimaryBuffer | audio::kLocHardware) != audio::kOk &&
      device.CreatePrimaryBuffer(audio::kPrimaryBuffer) != audio::kOk) {
    return false;
  }
  std::shared_ptr<audio::MixerBuffer> buffer;
  return device.CreateBuffer(0, WaveFormat(22050, 8, 2), kProbeBufferBytes, &buffer) == audio::kOk;
}

const SoundDeviceInfo* SoundDriverList::Chosen() const {
  const SoundDeviceInfo* chosen = nullptr;
  for (const SoundDeviceInfo& driver : drivers_) {
    // The strict comparison lets the earlier driver win a tie: with counts 4, 6 and 6 the second
    // is chosen. Null when no driver is usable.
    if (driver.usable && (chosen == nullptr || driver.capabilityCount > chosen->capabilityCount)) {
      chosen = &driver;
    }
  }
  return chosen;
}

bool SoundDriverList::WriteCache(std::string_view path, const SoundDeviceInfo& driver) {
  std::string bytes(kCacheMagic);
  bytes.append(reinterpret_cast<const char*>(driver.guid.data()), driver.guid.size());
  PutCaps(bytes, driver.caps);
  PutName(bytes, driver.description);
  PutName(bytes, driver.module);
  PutU32(bytes, static_cast<uint32_t>(driver.capabilityCount));
  bytes.push_back(driver.usable ? '\1' : '\0');
  return WriteFileAtomically(path, bytes);
}

std::optional<SoundDeviceInfo> SoundDriverList::ReadCache(std::string_view path) {
  std::string bytes;
  if (!ReadBinaryFile(path, bytes, kMostCacheBytes)) return std::nullopt;
  ByteCursor in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string_view magic;
  if (!in.ReadView(kCacheMagic.size(), &magic) || magic != kCacheMagic) return std::nullopt;
  SoundDeviceInfo driver;
  uint8_t usable = 0;
  // The reads run left to right in the order WriteCache wrote the fields, and the first failure
  // ends them. A usable byte other than 0 or 1 refuses the record.
  if (!in.ReadBytes(driver.guid.data(), driver.guid.size()) || !ReadCaps(in, driver.caps) ||
      !ReadName(in, driver.description) || !ReadName(in, driver.module) ||
      !in.ReadI32(&driver.capabilityCount) || !in.ReadU8(&usable) || usable > 1) {
    return std::nullopt;
  }
  driver.usable = usable == 1;
  return driver;
}
