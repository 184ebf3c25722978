#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio/VorbisModule.h"
#include "pmx47/base/File.h"
#include "pmx47/sound/DSoundBuffer.h"

// A sound buffer filled from an Ogg Vorbis file that lies whole in memory: the decoder reads the
// encoded bytes through the four memory callbacks below. The sound device decodes a whole file
// into the buffer at load; a stream (OggStream) keeps the bytes and decodes as it plays.
class OggSound : public DSoundBuffer {
 public:
  static constexpr int32_t kReadBytes = 4096;

  OggSound() : OggSound("OggSound") {}
  explicit OggSound(std::string ownerName);
  ~OggSound() override;

  void Release() override;

  // Total frames of the attached stream; -1 when it cannot be told.
  int64_t CountSamples();
  // Fills the locked regions with 16-bit frames: silence first, then decoded sound; at the end
  // of the data a looping decode starts again from the beginning, another leaves the rest
  // silent. False when nothing is locked.
  bool DecodeIntoLocked(bool loop);

  // The encoded bytes the decoder reads: `data` stays owned by the caller unless `owned` is
  // given.
  void AttachSource(const uint8_t* data, size_t size, std::unique_ptr<uint8_t[]> owned = nullptr);
  void DetachSource();
  // Opens the decoder over the attached bytes; false when they are no Ogg Vorbis stream or the
  // decoder cannot be loaded (said on standard error once).
  [[nodiscard]] bool OpenDecoder();
  void CloseDecoder();
  bool DecoderOpen() const { return decoderOpen_; }
  // The stream's rate and channels (0 without an open decoder).
  int32_t StreamRate() const;
  int32_t StreamChannels() const;
  // Seeks the decoder back to the start of the data.
  bool Rewind();

  // Decodes 16-bit frames into [out, out + bytes); answers the bytes written (less at the end
  // of the data, unless looping).
  size_t DecodeInto(uint8_t* out, size_t bytes, bool loop);

  File file;

 private:
  static size_t ReadCallback(void* destination, size_t size, size_t count, void* source);
  static int SeekCallback(void* source, int64_t offset, int origin);
  static int CloseCallback(void* source);
  static long TellCallback(void* source);

  const audio::VorbisModule* vorbis_ = nullptr;
  audio::VorbisStream* stream_ = nullptr;
  bool decoderOpen_ = false;
  std::unique_ptr<uint8_t[]> sourceHolder_;
  const uint8_t* sourceStart_ = nullptr;
  size_t sourceSize_ = 0;
  const uint8_t* readPosition_ = nullptr;
};
