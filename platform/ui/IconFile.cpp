/*
 * Turns the bytes of an icon or cursor file into one ARGB picture of a requested size. Both public
 * readers share one path: the directory is checked and listed, the best entry is picked, its bytes
 * are decoded as PNG or BMP, and the result is scaled. An animated cursor is first narrowed to its
 * first frame, which then goes the same way. Entries are views into the caller's bytes, and
 * nothing is kept between calls. Bounds are settled while directories and picture headers are
 * read, so the BMP pixel loops rely on those checks. A failure gives an empty result.
 */
#include "platform/ui/IconFile.h"

#include <algorithm>
#include <vector>

#include "platform/video/PictureDecoder.h"

namespace kvr::ui {

namespace {

// Entries follow the directory header without gaps, so entry i starts at 6 + 16 * i: entry 2 is at
// byte 38.
constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr size_t kInfoHeaderBytes = 40;

// Joins `size` bytes with the lowest first: 10 01 (hex) gives 0x0110. The caller must have checked
// that at + size lies within the bytes, and size may be 4 at most, the width of the result.
uint32_t Le(std::span<const uint8_t> bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// The directory types: icons, and cursors whose entries give a hot spot.
constexpr uint32_t kIconType = 1;
constexpr uint32_t kCursorType = 2;

// A cursor's entry leaves bitCount at 0, so colour depth never decides between cursor pictures; an
// icon's entry leaves the hot spot at (0, 0). The data is a view and owns nothing.
struct Entry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  std::span<const uint8_t> data;
};

// The result is false whatever the reason, so a bool reader can fail in one return statement;
// `why` may be null when the caller wants no reason.
bool Fail(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Better fit for a wanted size: the exact size, else the smallest larger, else the largest; then
// the most colours.
bool FitsBetter(const Entry& a, const Entry& b, int32_t width, int32_t height) {
  // An entry larger on one side but smaller on the other counts as too small (2), because it would
  // have to be stretched. For 32 × 32, entries of 16, 48 and 64 rank 2, 1 and 1, and the area then
  // picks 48.
  const auto rank = [&](const Entry& e) {
    if (e.width == width && e.height == height) return 0;
    return e.width >= width && e.height >= height ? 1 : 2;
  };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  const int64_t areaA = int64_t{a.width} * a.height, areaB = int64_t{b.width} * b.height;
  if (areaA != areaB) return rank(a) == 1 ? areaA < areaB : areaA > areaB;
  // Strictly greater, so of two equal entries neither is better and Best keeps the one that comes
  // first in the file.
  return a.bitCount > b.bitCount;
}

// The entries of a directory of one of the types (a cursor's hot spot stands where an icon's
// colour depth does).
bool ReadEntries(std::span<const uint8_t> file, std::vector<Entry>& entries, std::string* why,
                 std::initializer_list<uint32_t> types = {kIconType}) {
  // The length is tested first because the two reads after it need those bytes.
  if (file.size() < kDirectoryBytes || Le(file, 0, 2) != 0 ||
      std::find(types.begin(), types.end(), Le(file, 2, 2)) == types.end()) {
    return Fail(why, types.size() == 1 && *types.begin() == kIconType ? "not an icon file"
                                                                      : "not a cursor file");
  }
  const bool cursor = Le(file, 2, 2) == kCursorType;
  const size_t count = Le(file, 4, 2);
  if (count == 0) return Fail(why, "the icon file holds no picture");
  // This cannot overflow: count comes from two bytes, so the sum is at most 6 + 65535 * 16 =
  // 1048566.
  if (kDirectoryBytes + count * kEntryBytes > file.size()) {
    return Fail(why, "the icon directory runs past the end of the file");
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kDirectoryBytes + i * kEntryBytes;
    Entry entry;
    // A side is stored in one byte, which cannot hold 256; 0 stands for it.
    entry.width = file[at] == 0 ? 256 : file[at];
    entry.height = file[at + 1] == 0 ? 256 : file[at + 1];
    if (cursor) {
      entry.hotX = static_cast<int32_t>(Le(file, at + 4, 2));
      entry.hotY = static_cast<int32_t>(Le(file, at + 6, 2));
    } else {
      entry.bitCount = static_cast<int32_t>(Le(file, at + 6, 2));
    }
    const uint64_t size = Le(file, at + 8, 4);
    const uint64_t offset = Le(file, at + 12, 4);
    // Added in 64 bits, since in 32 bits an offset of 0xFFFFFFFF and a size of 2 would wrap to 1
    // and pass. One bad entry refuses the whole file, even if another would have been picked. An
    // empty entry passes here and is refused when it is decoded.
    if (offset + size > file.size()) return Fail(why, "an icon picture lies past the end");
    entry.data = file.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
    entries.push_back(entry);
  }
  return true;
}

// The size comes from the PNG itself, not from the directory entry that led here. The decoder's
// own message is dropped in favour of a fixed one.
std::optional<IconImage> ReadPng(std::span<const uint8_t> data, std::string* why) {
  std::string error;
  const auto picture =
      video::PictureDecoder::Decode(data.data(), data.size(), &error, IconFile::kMaxSide);
  if (!picture) {
    Fail(why, "a PNG icon picture cannot be read");
    return std::nullopt;
  }
  IconImage image;
  image.width = static_cast<int32_t>(picture->width);
  image.height = static_cast<int32_t>(picture->height);
  image.argb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  // The first byte of each pixel becomes the lowest: bytes 10 20 30 FF give 0xFF302010.
  for (size_t i = 0; i < image.argb.size(); ++i) image.argb[i] = Le(picture->pixels, i * 4, 4);
  return image;
}

// The layout of a BMP icon picture: the colour rows (bottom up) and the transparency mask.
struct DibLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  // This and the other offsets count from the start of the entry's data, not of the file.
  size_t paletteAt = 0;
  size_t paletteSize = 0;
  size_t colorsAt = 0;
  size_t colorStride = 0;
  size_t maskAt = 0;
  size_t maskStride = 0;
  // Can be false only for a 32-bit picture; ReadDibLayout refuses the others without a mask.
  bool hasMask = false;
};

bool ReadDibLayout(std::span<const uint8_t> data, DibLayout& d, std::string* why) {
  if (data.size() < kInfoHeaderBytes) return Fail(why, "an icon picture is cut short");
  const uint32_t headerSize = Le(data, 0, 4);
  const auto width = static_cast<int32_t>(Le(data, 4, 4));
  // The stored height covers both parts, so a 32-row icon says 64. A negative height stays below 1
  // after halving and is refused by the size check.
  const auto height = static_cast<int32_t>(Le(data, 8, 4)) / 2;  // colours and mask
  d.bitCount = static_cast<int32_t>(Le(data, 14, 2));
  const uint32_t compression = Le(data, 16, 4);
  const uint32_t colorsUsed = Le(data, 32, 4);
  // Longer headers are accepted: the palette is looked for after headerSize bytes, so the extra
  // fields are skipped.
  if (headerSize < kInfoHeaderBytes || headerSize > data.size()) {
    return Fail(why, "an icon picture has a damaged header");
  }
  // Must come before the strides and offsets are worked out: with sides of at most 256 those
  // products stay small.
  if (width < 1 || width > IconFile::kMaxSide || height < 1 || height > IconFile::kMaxSide) {
    return Fail(why, "an icon picture has an impossible size");
  }
  if (compression != 0 || (d.bitCount != 1 && d.bitCount != 4 && d.bitCount != 8 &&
                           d.bitCount != 24 && d.bitCount != 32)) {
    return Fail(why, "an icon picture has a pixel format icons do not use");
  }
  // A 4-bit picture may have 16 colours. At 24 and 32 bits the limit is 0, so any stated palette
  // is refused.
  const size_t paletteLimit = d.bitCount <= 8 ? size_t{1} << d.bitCount : 0;
  if (colorsUsed > paletteLimit) return Fail(why, "an icon picture has too many colours");
  d.width = width;
  d.height = height;
  d.paletteAt = headerSize;
  // A count of 0 means a full palette, so a picture of 8 bits or fewer has at least one colour,
  // which DibColor relies on.
  d.paletteSize = colorsUsed != 0 ? colorsUsed : paletteLimit;
  d.colorsAt = d.paletteAt + d.paletteSize * 4;
  // Rows are padded to whole groups of 4 bytes: 17 pixels of 4 bits are 68 bits, which take 3
  // groups, or 12 bytes. The mask has one bit a pixel and the same padding, so its row takes 4
  // bytes.
  d.colorStride = (static_cast<size_t>(width) * static_cast<size_t>(d.bitCount) + 31) / 32 * 4;
  d.maskAt = d.colorsAt + d.colorStride * static_cast<size_t>(height);
  d.maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
  // The mask starts where the colours end, so this one test covers the palette and every colour
  // row.
  if (d.maskAt > data.size()) return Fail(why, "an icon picture is cut short");
  d.hasMask = d.maskAt + d.maskStride * static_cast<size_t>(height) <= data.size();
  // Only a 32-bit picture carries its transparency without the mask.
  if (!d.hasMask && d.bitCount != 32) return Fail(why, "an icon picture has no mask");
  return true;
}

// `row` is the start of a stored row. Direct colours are stored blue, green, red and, at 32 bits,
// alpha; a 24-bit pixel is opaque.
uint32_t DibColor(std::span<const uint8_t> data, const DibLayout& d, const uint8_t* row,
                  int32_t x) {
  if (d.bitCount >= 24) {
    const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(d.bitCount / 8);
    const uint32_t alpha = d.bitCount == 32 ? p[3] : 0xFF;
    return alpha << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[0];
  }
  const int32_t bit = x * d.bitCount;
  // The leftmost pixel sits in the highest bits of its byte. With 4 bits and x = 2, bit is 8, so
  // the index is row[1] shifted right by 4; x = 3 shifts by 0 and takes the low half.
  const uint32_t index = (row[bit / 8] >> (8 - d.bitCount - bit % 8)) & ((1u << d.bitCount) - 1);
  // An index past the colours there are reads as the first colour.
  const size_t at = d.paletteAt + (index < d.paletteSize ? index : 0) * 4;
  // The fourth byte of a palette entry is not alpha, so it is replaced by full opacity.
  return 0xFF000000u | (Le(data, at, 4) & 0xFFFFFFu);
}

std::optional<IconImage> ReadDib(std::span<const uint8_t> data, std::string* why) {
  DibLayout d;
  if (!ReadDibLayout(data, d, why)) return std::nullopt;
  IconImage image;
  image.width = d.width;
  image.height = d.height;
  image.argb.resize(static_cast<size_t>(d.width) * static_cast<size_t>(d.height));
  bool anyAlpha = false;
  for (int32_t y = 0; y < d.height; ++y) {
    // Stored rows run bottom up: in a picture 32 rows high, y = 0 reads stored row 31.
    const size_t stored = static_cast<size_t>(d.height - 1 - y);
    const uint8_t* colors = data.data() + d.colorsAt + stored * d.colorStride;
    for (int32_t x = 0; x < d.width; ++x) {
      const uint32_t color = DibColor(data, d, colors, x);
      anyAlpha = anyAlpha || (color >> 24) != 0;
      image.argb[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)] =
          color;
    }
  }
  // 32-bit pictures carry their own transparency unless every alpha is 0; the others (and those)
  // take it from the mask, where a set bit is a transparent pixel.
  if (d.bitCount == 32 && anyAlpha) return image;
  for (int32_t y = 0; y < d.height; ++y) {
    const size_t stored = static_cast<size_t>(d.height - 1 - y);
    const uint8_t* mask = data.data() + d.maskAt + stored * d.maskStride;
    for (int32_t x = 0; x < d.width; ++x) {
      uint32_t& pixel =
          image
              .argb[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)];
      // hasMask is tested before the mask byte is read, because a 32-bit picture with every alpha
      // 0 can get here without a mask. It then comes out wholly opaque.
      const bool transparent = d.hasMask && ((mask[x / 8] >> (7 - x % 8)) & 1) != 0;
      pixel = transparent ? 0 : (pixel | 0xFF000000u);
    }
  }
  return image;
}

// Each target pixel takes the source pixel at its proportional place, rounded down: from 48 to 32
// wide, x = 31 reads column 46. As x stays below width, the column stays inside the source.
IconImage Scaled(const IconImage& source, int32_t width, int32_t height) {
  if (source.width == width && source.height == height) return source;
  IconImage image;
  image.width = width;
  image.height = height;
  image.argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = int64_t{y} * source.height / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t{x} * source.width / width;
      image.argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          source.argb[static_cast<size_t>(sy * source.width + sx)];
    }
  }
  return image;
}

// The entry that fits a size best.
const Entry& Best(const std::vector<Entry>& entries, int32_t width, int32_t height) {
  // Needs at least one entry, which ReadEntries ensures by refusing an empty directory. The result
  // refers into `entries`, so the vector must outlive it.
  const Entry* best = &entries[0];
  for (const Entry& entry : entries) {
    if (FitsBetter(entry, *best, width, height)) best = &entry;
  }
  return *best;
}

// The directory does not say which format an entry has, so its first bytes decide. Anything
// without the PNG start is read as BMP, whose header checks refuse bytes that are neither.
std::optional<IconImage> ReadPicture(std::span<const uint8_t> data, std::string* why) {
  static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
  const bool png = data.size() >= 4 &&
                   std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
  return png ? ReadPng(data, why) : ReadDib(data, why);
}

// `tag` is four characters and the terminating zero, which is not compared. Too few bytes left
// means no match, so callers need no length check first.
bool IsTag(std::span<const uint8_t> bytes, size_t at, const char (&tag)[5]) {
  return at + 4 <= bytes.size() && std::equal(tag, tag + 4, bytes.begin() + static_cast<long>(at));
}

// The first frame of an animated cursor: the first "icon" chunk of its "fram" list.
bool FirstAnimationFrame(std::span<const uint8_t> file, std::span<const uint8_t>& frame,
                         std::string* why) {
  if (file.size() < 12 || !IsTag(file, 8, "ACON")) return Fail(why, "not an animated cursor");
  size_t at = 12;
  // The stated length counts from byte 8. A length beyond the file is cut to the file's end,
  // whereas a chunk that runs too far is refused below.
  size_t end = std::min<size_t>(file.size(), size_t{8} + Le(file, 4, 4));
  bool inFrames = false;
  while (at + 8 <= end) {
    const size_t size = Le(file, at + 4, 4);
    const size_t body = at + 8;
    if (size > end - body) return Fail(why, "a chunk runs past the end of the file");
    if (IsTag(file, at, "LIST") && size >= 4 && IsTag(file, body, "fram")) {
      // The frames list: its own chunks are read next.
      end = body + size;
      // Moving `end` keeps the search inside this list, so a frames list without an icon fails
      // even if other chunks follow it. The 4 bytes skipped are the list's type; lists of other
      // types are passed over whole.
      at = body + 4;
      inFrames = true;
      continue;
    }
    if (inFrames && IsTag(file, at, "icon")) {
      frame = file.subspan(body, size);
      return true;
    }
    // Chunks are padded to an even length: a body of 5 bytes takes 6.
    at = body + size + (size & 1);
  }
  return Fail(why, "the animated cursor has no frame");
}

}  // namespace

std::optional<IconImage> IconFile::Read(std::span<const uint8_t> file, int32_t width,
                                        int32_t height, std::string* why) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    Fail(why, "no such icon size");
    return std::nullopt;
  }
  std::vector<Entry> entries;
  if (!ReadEntries(file, entries, why)) return std::nullopt;
  // Only the best entry is decoded; if that fails, the other entries are not tried.
  std::optional<IconImage> image = ReadPicture(Best(entries, width, height).data, why);
  if (!image) return std::nullopt;
  return Scaled(*image, width, height);
}

std::optional<CursorImage> IconFile::ReadCursor(std::span<const uint8_t> file, std::string* why) {
  std::span<const uint8_t> cursor = file;
  const bool animated = IsTag(file, 0, "RIFF");
  // The frames of an animated cursor may be icons (pointing from their top-left pixel).
  if (animated && !FirstAnimationFrame(file, cursor, why)) return std::nullopt;
  std::vector<Entry> entries;
  // A plain cursor file must have the cursor type, so an icon file is refused here.
  if (!ReadEntries(cursor, entries, why,
                   animated ? std::initializer_list<uint32_t>{kIconType, kCursorType}
                            : std::initializer_list<uint32_t>{kCursorType})) {
    return std::nullopt;
  }
  const Entry& best = Best(entries, kCursorSide, kCursorSide);
  const std::optional<IconImage> picture = ReadPicture(best.data, why);
  if (!picture) return std::nullopt;
  CursorImage image;
  // Fills only the picture part of the cursor; the hot spot is set separately below.
  static_cast<IconImage&>(image) = Scaled(*picture, kCursorSide, kCursorSide);
  // A hot spot at 24 of a 48-pixel side moves to 24 * 32 / 48 = 16. One stored outside the picture
  // is clamped to 0..31 and so stays on the pointer. The side is that of the decoded picture, not
  // the one the directory states.
  const auto scaled = [](int32_t at, int32_t side) {
    return std::clamp<int32_t>(static_cast<int32_t>(int64_t{at} * kCursorSide / side), 0,
                               kCursorSide - 1);
  };
  image.hotX = scaled(best.hotX, picture->width);
  image.hotY = scaled(best.hotY, picture->height);
  return image;
}

}  // namespace kvr::ui
