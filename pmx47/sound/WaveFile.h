#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/audio/AudioTypes.h"
#include "pmx47/base/File.h"

// The WAV reader: a whole file in memory ("RIFF", the format record at byte 20, the PCM data
// after the first "data" tag found past the format), or only the header of a file that a stream
// reads from disk later. Every size is checked against the bytes that are there: a data size
// larger than the rest of the file is cut to it, a format record that does not fit, a file
// without a "data" tag or a zero byte rate fail.
class WaveFile : public File {
 public:
  // The smallest format record (tag, channels, rate, byte rate, block size, bits).
  static constexpr uint32_t kMinFormatBytes = 16;
  // The most a stream header's format record may take.
  static constexpr uint32_t kMaxFormatBytes = 1024;

  // Loads the plain file, the known directory entry or the named archive entry ("ZLC3" data
  // unpacked) and parses it.
  [[nodiscard]] bool Load(const LoadRequest& request);
  [[nodiscard]] bool ParseMemory(const uint8_t* bytes, size_t size);
  // Reads the format and where the data lies from the file's (or the archive entry's) header.
  [[nodiscard]] bool ReadStreamHeader(std::string_view name, std::string_view archive);

  // The parsed values.
  const audio::PcmFormat& Format() const { return format_; }
  const uint8_t* Pcm() const { return pcm_; }
  uint32_t DataSize() const { return dataSize_; }
  int32_t Duration() const { return duration_; }
  // Offset of the PCM data from the file's start (for a stream: from the start of the file that
  // holds it, the archive when the sound is an entry).
  uint64_t DataOffset() const { return dataOffset_; }
  bool Parsed() const { return parsed_; }

  // Why the bytes of a whole WAV file do not play: why they do not parse (with the byte at
  // fault), or why the mixer does not take their format (tag, depth, channels, rate); empty when
  // they play.
  static std::string Problem(const uint8_t* bytes, size_t size);
  // The same for a file opened as a stream, which besides must have a format record of at most
  // kMaxFormatBytes and at least `minDataBytes` of sound data.
  static std::string StreamProblem(const uint8_t* bytes, size_t size, uint32_t minDataBytes);

 private:
  void ClearParse();
  // Reads the format record fields from `record` of `size` bytes (at least 16), and the
  // sub-format of an extensible record.
  void ReadFormat(const uint8_t* record, size_t size);
  // Duration from the byte rate; false for a byte rate of 0.
  bool Finish();
  // Keeps why ParseMemory refused the bytes; false.
  bool Refuse(std::string why);

  bool parsed_ = false;
  const uint8_t* pcm_ = nullptr;
  uint32_t dataSize_ = 0;
  int32_t duration_ = 0;
  uint64_t dataOffset_ = 0;
  audio::PcmFormat format_;
  std::string problem_;
};
