#include "platform/movie/writer/MovieFileFields.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace movie::fields {

namespace {

uint32_t Big24(const std::vector<uint8_t>& file, size_t at) {
  return static_cast<uint32_t>(file[at]) << 16 | static_cast<uint32_t>(file[at + 1]) << 8 |
         file[at + 2];
}
uint32_t Big32(const std::vector<uint8_t>& file, size_t at) {
  return static_cast<uint32_t>(file[at]) << 24 | Big24(file, at + 1);
}
void PutBig(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
  }
}
uint32_t Little32(const std::vector<uint8_t>& file, size_t at) {
  return file[at] | static_cast<uint32_t>(file[at + 1]) << 8 |
         static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}
bool NameIs(const std::vector<uint8_t>& file, size_t at, const char* name) {
  return std::memcmp(file.data() + at, name, 4) == 0;
}

// H.264 pictures in an FLV tag: the codec in the low bits of the first byte, then the packet
// type (1: pictures) and the composition time.
constexpr uint8_t kFlvH264 = 7;
constexpr size_t kFlvTagHeader = 11;

// The first box named `name` in [begin, end) of an MP4 file, looking into the boxes that hold a
// track's tables.
std::optional<size_t> FindBox(const std::vector<uint8_t>& file, size_t begin, size_t end,
                              const char* name) {
  for (size_t at = begin; at + 8 <= end;) {
    const size_t size = Big32(file, at);
    if (size < 8 || size > end - at) return std::nullopt;
    if (NameIs(file, at + 4, name)) return at;
    for (const char* holder : {"moov", "trak", "mdia", "minf", "stbl"}) {
      if (!NameIs(file, at + 4, holder)) continue;
      if (const auto inner = FindBox(file, at + 8, at + size, name)) return inner;
    }
    at += size;
  }
  return std::nullopt;
}

// Where the time fields of an MPEG transport stream's picture headers lie (0: none).
struct TsPictureTime {
  size_t presentation = 0;
  size_t decoding = 0;
};

std::vector<TsPictureTime> TsPictureTimes(const std::vector<uint8_t>& file) {
  constexpr size_t kPacket = 188;
  std::vector<TsPictureTime> times;
  for (size_t packet = 0; packet + kPacket <= file.size(); packet += kPacket) {
    const uint8_t* p = file.data() + packet;
    // A packet that starts a picture's header: its payload after any adaptation field.
    if (p[0] != 0x47 || (p[1] & 0x40) == 0) continue;
    const int control = (p[3] >> 4) & 3;
    size_t at = 4;
    if ((control & 2) != 0) at += 1 + size_t{p[4]};
    if ((control & 1) == 0 || at + 19 > kPacket) continue;
    const bool pictures =
        p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 && (p[at + 3] & 0xF0) == 0xE0;
    const int flags = p[at + 7] >> 6;
    if (!pictures || (flags & 2) == 0) continue;
    times.push_back({packet + at + 9, flags == 3 ? packet + at + 14 : 0});
  }
  return times;
}

// A 33-bit time of a picture header, in five bytes with marker bits.
uint64_t TsTime(const std::vector<uint8_t>& file, size_t at) {
  const uint8_t* t = file.data() + at;
  return (uint64_t{t[0]} >> 1 & 7) << 30 | uint64_t{t[1]} << 22 | uint64_t{t[2]} >> 1 << 15 |
         uint64_t{t[3]} << 7 | uint64_t{t[4]} >> 1;
}
void SetTsTime(std::vector<uint8_t>& file, size_t at, uint64_t time) {
  uint8_t* t = file.data() + at;
  t[0] = static_cast<uint8_t>((t[0] & 0xF0) | (time >> 29 & 0x0E) | 1);
  t[1] = static_cast<uint8_t>(time >> 22);
  t[2] = static_cast<uint8_t>((time >> 14 & 0xFE) | 1);
  t[3] = static_cast<uint8_t>(time >> 7);
  t[4] = static_cast<uint8_t>((time << 1 & 0xFE) | 1);
}
void MoveTsTime(std::vector<uint8_t>& file, size_t at, int64_t ticks) {
  constexpr uint64_t kWrap = uint64_t{1} << 33;
  SetTsTime(file, at, (TsTime(file, at) + static_cast<uint64_t>(ticks)) % kWrap);
}

// The data of the format chunk of an AVI file's sound stream: the chunks in [begin, end) are
// walked through their lists, and the format that follows a sound stream's header is it.
std::optional<size_t> AviSoundFormat(const std::vector<uint8_t>& file, size_t begin, size_t end,
                                     bool& inSound) {
  for (size_t at = begin; at + 8 <= end;) {
    const size_t size = Little32(file, at + 4);
    if (size > end - at - 8) return std::nullopt;
    if (NameIs(file, at, "LIST") && size >= 4) {
      if (const auto inner = AviSoundFormat(file, at + 12, at + 8 + size, inSound)) return inner;
    } else if (NameIs(file, at, "strh") && size >= 4) {
      inSound = NameIs(file, at + 8, "auds");
    } else if (NameIs(file, at, "strf") && inSound) {
      return at + 8;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

std::vector<FlvTag> FlvTags(const std::vector<uint8_t>& file) {
  std::vector<FlvTag> tags;
  if (file.size() < 13) return tags;
  const size_t header = Big32(file, 5);
  for (size_t at = header + 4; at + kFlvTagHeader <= file.size();) {
    tags.push_back({file[at], at});
    at += kFlvTagHeader + Big24(file, at + 1) + 4;
  }
  return tags;
}

uint32_t FlvTime(const std::vector<uint8_t>& file, const FlvTag& tag) {
  return static_cast<uint32_t>(file[tag.offset + 7]) << 24 | Big24(file, tag.offset + 4);
}

void SetFlvTime(std::vector<uint8_t>& file, const FlvTag& tag, uint32_t ms) {
  PutBig(file, tag.offset + 4, ms & 0xFFFFFF, 3);
  file[tag.offset + 7] = static_cast<uint8_t>(ms >> 24);
}

bool MoveFlvTimes(std::vector<uint8_t>& file, const std::vector<uint8_t>& types, uint32_t addMs,
                  bool onlyOne) {
  const std::vector<FlvTag> tags = FlvTags(file);
  std::vector<bool> moved(types.size(), false);
  for (size_t i = tags.size() / 2; i < tags.size(); ++i) {
    const auto type = std::find(types.begin(), types.end(), tags[i].type);
    if (type == types.end()) continue;
    const auto which = static_cast<size_t>(type - types.begin());
    if (onlyOne && moved[which]) continue;
    SetFlvTime(file, tags[i], FlvTime(file, tags[i]) + addMs);
    moved[which] = true;
  }
  return std::all_of(moved.begin(), moved.end(), [](bool m) { return m; });
}

bool SetFlvCompositionTime(std::vector<uint8_t>& file, size_t picture, int32_t ms) {
  size_t seen = 0;
  for (const FlvTag& tag : FlvTags(file)) {
    const size_t data = tag.offset + kFlvTagHeader;
    if (tag.type != kFlvPictures || data + 5 > file.size() || (file[data] & 0x0F) != kFlvH264 ||
        file[data + 1] != 1) {
      continue;
    }
    if (seen++ != picture) continue;
    PutBig(file, data + 2, static_cast<uint32_t>(ms) & 0xFFFFFF, 3);
    return true;
  }
  return false;
}

bool SetMp4TimeScale(std::vector<uint8_t>& file, uint32_t scale) {
  const auto header = FindBox(file, 0, file.size(), "mdhd");
  if (!header) return false;
  // After the version and flags, the times of creation and change: 4 bytes each, 8 in version 1.
  const size_t at = *header + 12 + (file[*header + 8] == 1 ? 16 : 8);
  if (at + 4 > *header + Big32(file, *header)) return false;
  PutBig(file, at, scale, 4);
  return true;
}

bool SetMp4PresentationOffset(std::vector<uint8_t>& file, size_t entry, int32_t ticks) {
  const auto offsets = FindBox(file, 0, file.size(), "ctts");
  if (!offsets || Big32(file, *offsets) < 16 || entry >= Big32(file, *offsets + 12)) return false;
  // Each entry is a count of pictures and their offset.
  const size_t at = *offsets + 16 + 8 * entry + 4;
  if (at + 4 > *offsets + Big32(file, *offsets)) return false;
  PutBig(file, at, static_cast<uint32_t>(ticks), 4);
  return true;
}

bool SetMp4DataReference(std::vector<uint8_t>& file, const char* type, uint32_t flags,
                         const std::vector<uint8_t>& body, size_t track) {
  // The boxes from the movie box down to the data references, each inside the one before.
  std::vector<size_t> path;
  size_t begin = 0;
  size_t end = file.size();
  for (const char* name : {"moov", "trak", "mdia", "minf", "dinf", "dref"}) {
    auto box = FindBox(file, begin, end, name);
    // The tracks follow each other in the movie box.
    for (size_t skipped = 0; box && std::strcmp(name, "trak") == 0 && skipped < track; ++skipped)
      box = FindBox(file, *box + Big32(file, *box), end, name);
    if (!box) return false;
    path.push_back(*box);
    begin = *box + 8;
    end = *box + Big32(file, *box);
  }
  const auto data = FindBox(file, 0, file.size(), "mdat");
  if (!data || path.front() < *data) return false;
  // Version and flags, one entry: its size, type, version and flags, and its body.
  std::vector<uint8_t> references(20 + body.size());
  PutBig(references, 4, 1, 4);
  PutBig(references, 8, static_cast<uint32_t>(12 + body.size()), 4);
  std::memcpy(references.data() + 12, type, 4);
  PutBig(references, 16, flags, 4);
  std::copy(body.begin(), body.end(), references.begin() + 20);
  const size_t old = Big32(file, path.back()) - 8;
  const auto at = file.begin() + static_cast<std::ptrdiff_t>(path.back() + 8);
  file.erase(at, at + static_cast<std::ptrdiff_t>(old));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(path.back() + 8), references.begin(),
              references.end());
  for (const size_t box : path) {
    PutBig(file, box, static_cast<uint32_t>(Big32(file, box) - old + references.size()), 4);
  }
  return true;
}

std::vector<uint8_t> Mp4AliasRecord(const std::string& file, const std::string& path,
                                    uint16_t levelsUp, uint16_t levelsDown) {
  // The fixed part: the record's type, size, version and kind (10 bytes), the volume's name (a
  // length byte and 27 bytes), its date, file system, drive type and the folder's number (12
  // bytes), the file's name (a length byte and 63 bytes), its number, date, type and creator (16
  // bytes), the levels, and the volume's and file system's details (16 bytes).
  std::vector<uint8_t> record(150, 0);
  const size_t named = std::min<size_t>(file.size(), 63);
  record[50] = static_cast<uint8_t>(named);
  std::copy_n(file.begin(), named, record.begin() + 51);
  PutBig(record, 130, levelsUp, 2);
  PutBig(record, 132, levelsDown, 2);
  // Tagged entries: the whole path (tag 2), padded to an even length, then the end mark.
  const auto put16 = [&record](size_t value) {
    record.push_back(static_cast<uint8_t>(value >> 8));
    record.push_back(static_cast<uint8_t>(value));
  };
  if (!path.empty()) {
    put16(2);
    put16(path.size());
    record.insert(record.end(), path.begin(), path.end());
    if (path.size() % 2 != 0) record.push_back(0);
  }
  put16(0xFFFF);
  put16(0);
  return record;
}

bool CompressMp4Header(std::vector<uint8_t>& file) {
  const auto movie = FindBox(file, 0, file.size(), "moov");
  const auto data = FindBox(file, 0, file.size(), "mdat");
  if (!movie || !data || *movie < *data) return false;
  const size_t size = Big32(file, *movie);
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, file.data() + *movie, static_cast<uLong>(size)) !=
      Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  // moov holding cmov, which holds dcom (the method) and cmvd (the unpacked size, the data).
  const size_t total = 8 + 8 + 12 + 12 + packed.size();
  std::vector<uint8_t> header(total - packed.size());
  PutBig(header, 0, static_cast<uint32_t>(total), 4);
  std::memcpy(header.data() + 4, "moov", 4);
  PutBig(header, 8, static_cast<uint32_t>(total - 8), 4);
  std::memcpy(header.data() + 12, "cmov", 4);
  PutBig(header, 16, 12, 4);
  std::memcpy(header.data() + 20, "dcomzlib", 8);
  PutBig(header, 28, static_cast<uint32_t>(12 + packed.size()), 4);
  std::memcpy(header.data() + 32, "cmvd", 4);
  PutBig(header, 36, static_cast<uint32_t>(size), 4);
  header.insert(header.end(), packed.begin(), packed.end());
  const auto at = file.begin() + static_cast<std::ptrdiff_t>(*movie);
  file.erase(at, at + static_cast<std::ptrdiff_t>(size));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(*movie), header.begin(), header.end());
  return true;
}

bool MoveTsPictureTimes(std::vector<uint8_t>& file, size_t first, size_t count, int64_t ticks,
                        bool decodingToo) {
  const std::vector<TsPictureTime> times = TsPictureTimes(file);
  if (first >= times.size()) return false;
  const size_t end = std::min(times.size(), first + count);
  for (size_t i = first; i < end; ++i) {
    MoveTsTime(file, times[i].presentation, ticks);
    if (decodingToo && times[i].decoding != 0) MoveTsTime(file, times[i].decoding, ticks);
  }
  return true;
}

bool SetAviSoundRate(std::vector<uint8_t>& file, uint32_t rate) {
  if (file.size() < 12 || !NameIs(file, 0, "RIFF")) return false;
  bool inSound = false;
  const auto format = AviSoundFormat(file, 12, file.size(), inSound);
  // The rate follows the format tag and the channel count.
  if (!format || *format + 8 > file.size()) return false;
  for (int i = 0; i < 4; ++i)
    file[*format + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(rate >> (8 * i));
  return true;
}

}  // namespace movie::fields
