/*
 * Parses WAV data in two ways that share the format reader, the tag search and the closing step:
 * ParseMemory walks bytes in memory, while ReadStreamHeader reads the header from disk and notes
 * where the sound data lies. Both clear the earlier result first, and a parse counts only once
 * Finish has set the duration. After ParseMemory the sample pointer points into the caller's
 * bytes, which must outlive its use; after a stream header it is null. ParseMemory keeps the
 * reason for a refusal, ReadStreamHeader does not.
 */
#include "pmx47/sound/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pmx47/base/ByteCursor.h"

namespace {

constexpr size_t kFormatOffset = 20;
constexpr size_t kFormatSizeOffset = 16;
constexpr char kDataTag[4] = {'d', 'a', 't', 'a'};
// The extension of an extensible format record: its size (at least 22) at byte 16, and at byte
// 24 the sub-format, a GUID whose first two bytes are a format tag and whose last twelve bytes
// are those of every GUID made from a tag (xxxxxxxx-0000-0010-8000-00AA00389B71).
constexpr size_t kExtensionSizeOffset = 16;
constexpr uint16_t kMinExtensionSize = 22;
constexpr size_t kSubFormatOffset = 24;
constexpr size_t kExtensibleRecordBytes = 40;
constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t LoadU16(const uint8_t* p) {
  // Put together byte by byte, so the address needs no alignment: 0x44 0xAC gives 0xAC44, which is
  // 44100.
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Finds the "data" tag byte by byte. A byte that breaks a partial match starts a new one when it
// is a 'd' itself, so "ddata" is found.
class DataTagSearch {
 public:
  // True when `byte` completes the tag.
  bool Feed(uint8_t byte) {
    if (byte == static_cast<uint8_t>(kDataTag[matched_])) {
      // A completed match leaves matched_ at 4, past the tag's last letter, so a finished search
      // must not be fed again.
      return ++matched_ == 4;
    }
    // Falling back to 1 at most is enough because 'd' occurs only at the tag's start: in "dadata"
    // the second 'd' restarts the match, which then completes.
    matched_ = byte == static_cast<uint8_t>(kDataTag[0]) ? 1 : 0;
    return false;
  }

 private:
  size_t matched_ = 0;
};

}  // namespace

void WaveFile::ClearParse() {
  parsed_ = false;
  problem_.clear();
  pcm_ = nullptr;
  dataSize_ = 0;
  duration_ = 0;
  dataOffset_ = 0;
  format_ = audio::PcmFormat();
}

void WaveFile::ReadFormat(const uint8_t* record, size_t size) {
  format_.formatTag = LoadU16(record);
  format_.channels = LoadU16(record + 2);
  format_.samplesPerSecond = ByteCursor::LoadU32(record + 4);
  format_.averageBytesPerSecond = ByteCursor::LoadU32(record + 8);
  format_.blockAlign = LoadU16(record + 12);
  format_.bitsPerSample = LoadU16(record + 14);
  // The size is tested before the extension is read, since a 16-byte record has nothing at byte
  // 16.
  if (format_.formatTag != audio::PcmFormat::kExtensibleTag || size < kExtensibleRecordBytes ||
      LoadU16(record + kExtensionSizeOffset) < kMinExtensionSize) {
    return;
  }
  const uint8_t* guid = record + kSubFormatOffset;
  // The fourteen bytes compared include the upper half of the GUID's first field, so a value there
  // that does not fit a 16-bit tag leaves subFormatTag unset.
  if (std::memcmp(guid + 2, kTagGuidTail, sizeof(kTagGuidTail)) == 0) {
    format_.subFormatTag = LoadU16(guid);
  }
}

bool WaveFile::Refuse(std::string why) {
  problem_ = std::move(why);
  return false;
}

bool WaveFile::Finish() {
  if (format_.averageBytesPerSecond == 0) return Refuse("its format record gives a byte rate of 0");
  // Milliseconds, multiplied in 64 bits because a data size above 4294967 would overflow 32:
  // 352800 bytes at 176400 bytes a second give 2000.
  duration_ = static_cast<int32_t>(uint64_t{dataSize_} * 1000 / format_.averageBytesPerSecond);
  parsed_ = true;
  return true;
}

bool WaveFile::Load(const LoadRequest& request) {
  // Cleared before loading, so a load that fails does not leave the values of an earlier file
  // behind.
  ClearParse();
  if (!File::Load(request)) return false;
  return ParseMemory(GetData(), static_cast<size_t>(GetDataSize()));
}

bool WaveFile::ParseMemory(const uint8_t* bytes, size_t size) {
  ClearParse();
  if (bytes == nullptr || size < kFormatOffset) {
    return Refuse("shorter than a WAV header (20 bytes)");
  }
  if (std::memcmp(bytes, "RIFF", 4) != 0)
    return Refuse("no WAV file: it does not begin with \"RIFF\"");
  const uint32_t formatSize = ByteCursor::LoadU32(bytes + kFormatSizeOffset);
  // The size test above guarantees at least 20 bytes, so the subtraction cannot wrap.
  if (formatSize < kMinFormatBytes || formatSize > size - kFormatOffset) {
    return Refuse("its format record (at byte 20) of " + std::to_string(formatSize) +
                  " bytes is shorter than 16 or runs past the end");
  }
  ReadFormat(bytes + kFormatOffset, formatSize);
  DataTagSearch search;
  // Chunks between the format record and the data are passed over without reading their sizes.
  for (size_t at = kFormatOffset + formatSize; at < size; ++at) {
    if (!search.Feed(bytes[at])) continue;
    const size_t sizeAt = at + 1;
    if (size - sizeAt < 4) return Refuse("its \"data\" chunk ends before its size");
    const uint32_t stated = ByteCursor::LoadU32(bytes + sizeAt);
    // With a 16-byte format record and the tag right after it, the tag ends at byte 39, its size
    // lies at 40 and the data starts at 44.
    dataOffset_ = sizeAt + 4;
    // A data size past the end of the file is cut to the bytes that are there.
    dataSize_ = static_cast<uint32_t>(std::min<uint64_t>(stated, size - dataOffset_));
    pcm_ = bytes + dataOffset_;
    return Finish();
  }
  return Refuse("no \"data\" chunk follows its format record");
}

std::string WaveFile::Problem(const uint8_t* bytes, size_t size) {
  WaveFile wave;
  if (!wave.ParseMemory(bytes, size)) return wave.problem_;
  return wave.Format().Problem();
}

std::string WaveFile::StreamProblem(const uint8_t* bytes, size_t size, uint32_t minDataBytes) {
  WaveFile wave;
  if (!wave.ParseMemory(bytes, size)) return wave.problem_;
  const uint32_t formatSize = ByteCursor::LoadU32(bytes + kFormatSizeOffset);
  // ParseMemory has no upper limit for the record, but ReadStreamHeader does, so it is tested
  // separately here.
  if (formatSize > kMaxFormatBytes) {
    return "a WAV stream's format record (at byte 20) holds at most " +
           std::to_string(kMaxFormatBytes) + " bytes; this one has " + std::to_string(formatSize);
  }
  // Compares the size after cutting to the bytes present, not the size the chunk states.
  if (wave.DataSize() < minDataBytes) {
    return "a WAV stream needs at least " + std::to_string(minDataBytes) +
           " bytes of sound data; this one has " + std::to_string(wave.DataSize());
  }
  return wave.Format().Problem();
}

bool WaveFile::ReadStreamHeader(std::string_view name, std::string_view archive) {
  ClearParse();
  // Drops bytes of an earlier Load, as a stream keeps only the header's values.
  Free();
  uint64_t start = 0;
  uint64_t end = 0;
  if (archive.empty()) {
    if (!OpenRead(name)) return false;
    const int64_t fileSize = GetSize();
    if (fileSize < 0) return false;
    end = static_cast<uint64_t>(fileSize);
  } else {
    if (!FindEntry(archive, name) || !OpenRead(archive)) return false;
    // Positions count from the start of the archive, so the resulting data offset can be used on
    // the archive file directly. The entry is read as it lies there, without unpacking.
    start = GetCurrentEntry().offset;
    end = start + GetCurrentEntry().size;
  }
  // The parse sits in a lambda so that each of its exits passes the one Close below.
  const bool ok = [&] {
    uint8_t header[kFormatOffset];
    if (end - start < kFormatOffset || SeekBegin(static_cast<int64_t>(start)) < 0 ||
        EasyFile::Read(header, sizeof(header)) != static_cast<int64_t>(sizeof(header)) ||
        std::memcmp(header, "RIFF", 4) != 0) {
      return false;
    }
    const uint32_t formatSize = ByteCursor::LoadU32(header + kFormatSizeOffset);
    // The upper limit also bounds the buffer allocated for the record.
    if (formatSize < kMinFormatBytes || formatSize > kMaxFormatBytes ||
        formatSize > end - start - kFormatOffset) {
      return false;
    }
    std::vector<uint8_t> record(formatSize);
    if (EasyFile::Read(record.data(), formatSize) != static_cast<int64_t>(formatSize)) return false;
    ReadFormat(record.data(), formatSize);
    uint64_t at = start + kFormatOffset + formatSize;
    // Lives outside the block loop, so a tag split over two 4096-byte blocks is still found.
    DataTagSearch search;
    uint8_t block[4096];
    while (at < end) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(block), end - at));
      if (EasyFile::Read(block, want) != static_cast<int64_t>(want)) return false;
      for (size_t i = 0; i < want; ++i) {
        if (!search.Feed(block[i])) continue;
        const uint64_t sizeAt = at + i + 1;
        uint8_t sizeBytes[4];
        // Seeks to the size instead of taking it from the block, because its four bytes may lie
        // partly in the next one.
        if (end - sizeAt < 4 || SeekBegin(static_cast<int64_t>(sizeAt)) < 0 ||
            EasyFile::Read(sizeBytes, 4) != 4) {
          return false;
        }
        dataOffset_ = sizeAt + 4;
        dataSize_ = static_cast<uint32_t>(
            std::min<uint64_t>(ByteCursor::LoadU32(sizeBytes), end - dataOffset_));
        return Finish();
      }
      at += want;
    }
    return false;
  }();
  Close();
  // The format may already be filled in when a later step fails, so everything is reset.
  if (!ok) ClearParse();
  return ok;
}
