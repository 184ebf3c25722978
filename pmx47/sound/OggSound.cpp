#include "pmx47/sound/OggSound.h"

#include <algorithm>
#include <cstring>

#include "platform/os/PlatformModule.h"

namespace {

constexpr int kWordBytes = 2;
// Holes (lost pages) are skipped; this many in a row end the decode.
constexpr int kMaxConsecutiveHoles = 64;

// The decoder, its module opened by the first Ogg Vorbis sound; null (said on standard error
// once) when it cannot be.
const audio::VorbisModule* Decoder() {
  static os::ModuleOf<audio::VorbisModule> module("libkvr_vorbis.so", "Ogg Vorbis sound");
  return module.Get(nullptr);
}

}  // namespace

OggSound::OggSound(std::string ownerName) : DSoundBuffer(std::move(ownerName)) {}

OggSound::~OggSound() {
  CloseDecoder();
}

void OggSound::Release() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CloseDecoder();
  DetachSource();
  DSoundBuffer::Release();
}

void OggSound::AttachSource(const uint8_t* data, size_t size, std::unique_ptr<uint8_t[]> owned) {
  sourceHolder_ = std::move(owned);
  sourceStart_ = data;
  sourceSize_ = size;
  readPosition_ = data;
}

void OggSound::DetachSource() {
  sourceHolder_.reset();
  sourceStart_ = nullptr;
  sourceSize_ = 0;
  readPosition_ = nullptr;
}

size_t OggSound::ReadCallback(void* destination, size_t size, size_t count, void* source) {
  auto* self = static_cast<OggSound*>(source);
  if (self->readPosition_ == nullptr) return 0;
  const size_t done = static_cast<size_t>(self->readPosition_ - self->sourceStart_);
  const size_t remaining = self->sourceSize_ - done;
  if (remaining == 0 || size == 0) return 0;
  const size_t n = std::min(count, remaining / size) * size;
  std::memcpy(destination, self->readPosition_, n);
  self->readPosition_ += n;
  return n / size;
}

int OggSound::SeekCallback(void* source, int64_t offset, int origin) {
  auto* self = static_cast<OggSound*>(source);
  // Only the low 32 bits of the offset count; a target outside the data fails the seek.
  const int64_t low = static_cast<int32_t>(static_cast<uint32_t>(offset));
  int64_t base = 0;
  if (origin == SEEK_CUR) base = self->readPosition_ - self->sourceStart_;
  if (origin == SEEK_END) base = static_cast<int64_t>(self->sourceSize_);
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
  const int64_t target = base + low;
  if (self->sourceStart_ == nullptr || target < 0 ||
      target > static_cast<int64_t>(self->sourceSize_)) {
    return -1;
  }
  self->readPosition_ = self->sourceStart_ + target;
  return 0;
}

int OggSound::CloseCallback(void*) {
  return 0;  // the bytes belong to the sound
}

long OggSound::TellCallback(void* source) {
  auto* self = static_cast<OggSound*>(source);
  return static_cast<long>(self->readPosition_ - self->sourceStart_);
}

bool OggSound::OpenDecoder() {
  CloseDecoder();
  if (sourceStart_ == nullptr) return false;
  vorbis_ = Decoder();
  if (vorbis_ == nullptr) return false;
  readPosition_ = sourceStart_;
  stream_ = vorbis_->open({&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback, this});
  if (stream_ == nullptr) return false;
  decoderOpen_ = true;
  return true;
}

void OggSound::CloseDecoder() {
  if (!decoderOpen_) return;
  vorbis_->close(stream_);
  stream_ = nullptr;
  decoderOpen_ = false;
}

int32_t OggSound::StreamRate() const {
  if (!decoderOpen_) return 0;
  return vorbis_->rate(stream_);
}

int32_t OggSound::StreamChannels() const {
  if (!decoderOpen_) return 0;
  return vorbis_->channels(stream_);
}

bool OggSound::Rewind() {
  return decoderOpen_ && vorbis_->rewind(stream_);
}

int64_t OggSound::CountSamples() {
  if (!decoderOpen_) return -1;
  // The stream's own length, when its pages tell it, saves decoding the whole file twice.
  const int64_t total = vorbis_->frames(stream_);
  if (total >= 0) return total;
  const int32_t channels = StreamChannels();
  if (channels <= 0) return -1;
  char scratch[kReadBytes];
  int64_t bytes = 0;
  int holes = 0;
  for (;;) {
    const long n = vorbis_->read(stream_, scratch, kReadBytes);
    if (n == audio::VorbisModule::kHole && ++holes < kMaxConsecutiveHoles) continue;
    if (n <= 0) break;
    holes = 0;
    bytes += n;
  }
  Rewind();
  return bytes / (channels * kWordBytes);
}

size_t OggSound::DecodeInto(uint8_t* out, size_t bytes, bool loop) {
  size_t written = 0;
  int holes = 0;
  bool justRewound = false;
  while (written < bytes) {
    const int want = static_cast<int>(std::min<size_t>(bytes - written, kReadBytes));
    const long n = vorbis_->read(stream_, reinterpret_cast<char*>(out + written), want);
    if (n > 0) {
      written += static_cast<size_t>(n);
      holes = 0;
      justRewound = false;
      continue;
    }
    if (n == audio::VorbisModule::kHole && ++holes < kMaxConsecutiveHoles) continue;
    // The end (or a damaged stream): a looping decode starts over, unless the data holds no
    // sound at all, which would loop for ever.
    if (!loop || justRewound || !Rewind()) break;
    justRewound = true;
  }
  return written;
}

bool OggSound::DecodeIntoLocked(bool loop) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (lockRegion1 == nullptr) return Fail(ErrorCode::kUnlockAlready);
  // What the decoder does not reach stays silent; it is cleared after the decode, not before,
  // so that a whole sound is written once.
  size_t first = 0;
  size_t second = 0;
  if (decoderOpen_) {
    first = DecodeInto(lockRegion1, lockSize1, loop);
    if (first == lockSize1 && lockRegion2 != nullptr) {
      second = DecodeInto(lockRegion2, lockSize2, loop);
    }
  }
  std::memset(lockRegion1 + first, 0, lockSize1 - first);
  if (lockRegion2 != nullptr) std::memset(lockRegion2 + second, 0, lockSize2 - second);
  return true;
}
