#include "platform/movie/DataReferences.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/movie/MovieDecoder.h"

namespace movie {

namespace {

// The most boxes looked at among one box's children (or the file's top level), and the most
// entries of one data reference box: a damaged file ends the walk, not the engine.
constexpr int kMostBoxes = 4096;
constexpr uint32_t kMostEntries = 256;
// The most bytes of a name read.
constexpr size_t kMostName = 1024;
// An entry's header: its size, type, version and flags.
constexpr int64_t kEntryHeader = 12;
// Set in an entry's flags when the track's data lies in the file itself.
constexpr uint32_t kSelfContained = 1;
// Where an alias record keeps the file's name: a length byte, then up to 63 bytes. Before it: the
// record's type, size, version and kind (10 bytes), the volume's name (a length byte and 27
// bytes), its date, file system, drive type and the folder's number (12 bytes).
constexpr int64_t kAliasNameAt = 50;
constexpr size_t kAliasNameRoom = 63;

struct Box {
  std::array<char, 4> type{};
  int64_t at = 0;    // its first byte
  int64_t body = 0;  // the first byte after its header
  int64_t end = 0;
};

class BoxWalk {
 public:
  explicit BoxWalk(MovieSource& source) : source_(source) {}

  bool Read(int64_t at, void* out, size_t size) {
    return source_.Seek(at, MovieSource::Origin::kBegin) == at &&
           source_.Read(out, size) == static_cast<int64_t>(size);
  }

  bool Big32(int64_t at, uint32_t* value) {
    uint8_t bytes[4];
    if (!Read(at, bytes, sizeof(bytes))) return false;
    *value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
             static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    return true;
  }

  // The box at `at`, which must end by `end`; false at the end or at a damaged size.
  bool BoxAt(int64_t at, int64_t end, Box* box) {
    uint8_t header[8];
    if (end - at < 8 || !Read(at, header, sizeof(header))) return false;
    uint64_t size = static_cast<uint64_t>(header[0]) << 24 |
                    static_cast<uint64_t>(header[1]) << 16 | static_cast<uint64_t>(header[2]) << 8 |
                    header[3];
    std::memcpy(box->type.data(), header + 4, 4);
    box->at = at;
    box->body = at + 8;
    if (size == 1) {  // a 64-bit size follows
      uint32_t high = 0;
      uint32_t low = 0;
      if (end - at < 16 || !Big32(at + 8, &high) || !Big32(at + 12, &low)) return false;
      size = static_cast<uint64_t>(high) << 32 | low;
      box->body = at + 16;
    } else if (size == 0) {  // up to the end of what holds it
      size = static_cast<uint64_t>(end - at);
    }
    if (size < static_cast<uint64_t>(box->body - at) || size > static_cast<uint64_t>(end - at)) {
      return false;
    }
    box->end = at + static_cast<int64_t>(size);
    return true;
  }

  // The first child of `type` among the boxes from `begin` to `end`.
  std::optional<Box> Find(int64_t begin, int64_t end, const char* type) {
    Box box;
    int64_t at = begin;
    for (int i = 0; i < kMostBoxes && BoxAt(at, end, &box); ++i, at = box.end) {
      if (std::memcmp(box.type.data(), type, 4) == 0) return box;
    }
    return std::nullopt;
  }

  // The first external entry of a data reference box.
  std::optional<std::string> External(const Box& references) {
    uint32_t count = 0;
    if (!Big32(references.body + 4, &count)) return std::nullopt;
    Box entry;
    int64_t at = references.body + 8;
    for (uint32_t i = 0; i < std::min(count, kMostEntries) && BoxAt(at, references.end, &entry);
         ++i, at = entry.end) {
      uint32_t flags = 0;
      if (entry.end - entry.at < kEntryHeader || !Big32(entry.at + 8, &flags)) return std::nullopt;
      if ((flags & kSelfContained) != 0) continue;
      std::string name = NameOf(entry);
      if (!name.empty()) return name;
    }
    return std::nullopt;
  }

 private:
  // The file an entry names: a 'url ' or 'urn ' entry's text up to its first zero byte, an alias
  // record's file name.
  std::string NameOf(const Box& entry) {
    const int64_t body = entry.at + kEntryHeader;
    int64_t from = body;
    size_t room = kMostName;
    if (std::memcmp(entry.type.data(), "alis", 4) == 0) {
      uint8_t length = 0;
      from = body + kAliasNameAt + 1;
      if (!Read(body + kAliasNameAt, &length, 1)) return {};
      room = std::min<size_t>(length, kAliasNameRoom);
    } else if (std::memcmp(entry.type.data(), "url ", 4) != 0 &&
               std::memcmp(entry.type.data(), "urn ", 4) != 0) {
      return {};
    }
    if (from > entry.end) return {};
    room = std::min(room, static_cast<size_t>(entry.end - from));
    std::string text(room, '\0');
    if (!Read(from, text.data(), room)) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  MovieSource& source_;
};

}  // namespace

std::optional<std::string> FindExternalDataReference(MovieSource& source) {
  const int64_t position = source.Seek(0, MovieSource::Origin::kCurrent);
  if (position < 0) return std::nullopt;
  const int64_t size = source.Size() < 0 ? INT64_MAX : source.Size();
  BoxWalk walk(source);
  std::optional<std::string> found;
  if (const std::optional<Box> movie = walk.Find(0, size, "moov")) {
    Box track;
    int64_t at = movie->body;
    for (int i = 0; i < kMostBoxes && !found && walk.BoxAt(at, movie->end, &track);
         ++i, at = track.end) {
      if (std::memcmp(track.type.data(), "trak", 4) != 0) continue;
      std::optional<Box> box = track;
      for (const char* inner : {"mdia", "minf", "dinf", "dref"}) {
        if (box) box = walk.Find(box->body, box->end, inner);
      }
      if (box) found = walk.External(*box);
    }
  }
  (void)source.Seek(position, MovieSource::Origin::kBegin);
  return found;
}

}  // namespace movie
