/*
 * Builds an icon file in memory from ARGB pictures. All pictures are checked and encoded first,
 * because the directory in front of them states the size and offset of each. A bit count of 0
 * selects PNG data, the other depths a bitmap with colour rows followed by a transparency mask.
 * One picture that is invalid or fails to encode makes the whole result empty.
 */
#include "tools/IconFileWriter.h"

#include <algorithm>

#include "platform/video/PngWriter.h"
#include "tools/ByteWriter.h"

namespace kvr::tools {

namespace {

constexpr int32_t kMaxSide = 256;

// Reduces alpha to the mask's single bit: 0x7F is transparent, 0x80 is not.
bool Transparent(uint32_t argb) {
  return (argb >> 24) < 0x80;
}

// Low byte first: 0x0120 is written as 20 01. Bits above the sixteenth are dropped.
void Int16(ByteWriter& out, uint32_t value) {
  out.Byte(static_cast<uint8_t>(value));
  out.Byte(static_cast<uint8_t>(value >> 8));
}

// The 16 colours of a 4-bit picture: its first distinct opaque colours.
std::vector<uint32_t> Palette(const IconPicture& picture) {
  std::vector<uint32_t> palette;
  for (uint32_t argb : picture.argb) {
    const uint32_t rgb = argb & 0xFFFFFFu;
    if (palette.size() < 16 && std::find(palette.begin(), palette.end(), rgb) == palette.end()) {
      palette.push_back(rgb);
    }
  }
  // Pads with black, since a 4-bit bitmap whose header leaves the colour count at 0 has all 16
  // entries.
  palette.resize(16, 0);
  return palette;
}

void ColorRow(ByteWriter& out, const IconPicture& picture, const std::vector<uint32_t>& palette,
              int32_t y) {
  // The buffer already holds earlier data, so the padding to four bytes is counted from the row's
  // own start. Three 24-bit pixels take 9 bytes and are padded to 12.
  const size_t start = out.Data().size();
  const uint32_t* row = picture.argb.data() + static_cast<size_t>(y) * picture.width;
  for (int32_t x = 0; x < picture.width; ++x) {
    const uint32_t argb = row[x];
    if (picture.bitCount == 4) {
      const auto index = static_cast<uint8_t>(
          std::find(palette.begin(), palette.end(), argb & 0xFFFFFFu) - palette.begin());
      // A colour missing from the palette gives index 16, which does not fit in four bits, and
      // falls back to entry 0.
      const uint8_t nibble = index < 16 ? index : 0;
      // An even pixel opens a byte with its high half and the odd one after it fills the low half:
      // indices 3 and 5 give 0x35.
      if (x % 2 == 0) {
        out.Byte(static_cast<uint8_t>(nibble << 4));
      } else {
        out.Data().back() |= nibble;
      }
      continue;
    }
    // Writes blue, green, red and, at 32 bits only, alpha.
    for (int c = 0; c < picture.bitCount / 8; ++c) out.Byte(static_cast<uint8_t>(argb >> (8 * c)));
  }
  while ((out.Data().size() - start) % 4 != 0) out.Byte(0);
}

// Packs eight pixels to a byte, the leftmost in the top bit, with set bits for transparent pixels.
// A width of 10 needs two bytes, padded to four; the unused bits stay 0.
void MaskRow(ByteWriter& out, const IconPicture& picture, int32_t y) {
  const size_t start = out.Data().size();
  const uint32_t* row = picture.argb.data() + static_cast<size_t>(y) * picture.width;
  for (int32_t x = 0; x < picture.width; x += 8) {
    uint8_t bits = 0;
    for (int32_t b = 0; b < 8 && x + b < picture.width; ++b) {
      if (Transparent(row[x + b])) bits |= static_cast<uint8_t>(0x80 >> b);
    }
    out.Byte(bits);
  }
  while ((out.Data().size() - start) % 4 != 0) out.Byte(0);
}

std::vector<uint8_t> BmpImage(const IconPicture& picture) {
  ByteWriter out;
  out.Int32(40);
  out.Int32(picture.width);
  out.Int32(picture.height * 2);  // the colour rows and the mask
  Int16(out, 1);
  Int16(out, static_cast<uint32_t>(picture.bitCount));
  // These bytes complete the 40 stated at the start: 12 for three integers, 4 for two short values
  // and 24 here.
  out.Zeros(24);  // no compression, sizes and colour counts left to the reader
  const std::vector<uint32_t> palette =
      picture.bitCount == 4 ? Palette(picture) : std::vector<uint32_t>();
  for (uint32_t rgb : palette) out.Int32(static_cast<int32_t>(rgb));
  // Bitmap rows are stored bottom-up, in the mask as well as in the colours.
  for (int32_t y = picture.height - 1; y >= 0; --y) ColorRow(out, picture, palette, y);
  for (int32_t y = picture.height - 1; y >= 0; --y) MaskRow(out, picture, y);
  return out.Take();
}

std::vector<uint8_t> PngImage(const IconPicture& picture) {
  std::vector<uint8_t> png;
  if (!video::PngWriter::Encode(static_cast<uint32_t>(picture.width),
                                static_cast<uint32_t>(picture.height), picture.width * 4,
                                reinterpret_cast<const uint8_t*>(picture.argb.data()),
                                /*alpha=*/true, &png)) {
    return {};
  }
  return png;
}

// The row writers index the pixels without checks of their own and rely on the size matching width
// times height.
bool Valid(const IconPicture& p) {
  const bool depth = p.bitCount == 0 || p.bitCount == 4 || p.bitCount == 24 || p.bitCount == 32;
  return depth && p.width >= 1 && p.width <= kMaxSide && p.height >= 1 && p.height <= kMaxSide &&
         p.argb.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
}

}  // namespace

std::vector<uint8_t> WriteIconFile(const std::vector<IconPicture>& pictures) {
  std::vector<std::vector<uint8_t>> images;
  for (const IconPicture& picture : pictures) {
    if (!Valid(picture)) return {};
    images.push_back(picture.bitCount == 0 ? PngImage(picture) : BmpImage(picture));
    if (images.back().empty()) return {};
  }
  ByteWriter out;
  Int16(out, 0);
  Int16(out, 1);  // an icon, not a cursor
  Int16(out, static_cast<uint32_t>(pictures.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry, so at 38 for two pictures.
  size_t offset = 6 + 16 * pictures.size();
  for (size_t i = 0; i < pictures.size(); ++i) {
    const IconPicture& picture = pictures[i];
    // A side of 256 does not fit in a byte; the format writes it as 0.
    out.Byte(static_cast<uint8_t>(picture.width == kMaxSide ? 0 : picture.width));
    out.Byte(static_cast<uint8_t>(picture.height == kMaxSide ? 0 : picture.height));
    out.Byte(picture.bitCount == 4 ? 16 : 0);
    out.Byte(0);
    Int16(out, 1);
    Int16(out, static_cast<uint32_t>(picture.bitCount == 0 ? 32 : picture.bitCount));
    out.Int32(static_cast<int32_t>(images[i].size()));
    out.Int32(static_cast<int32_t>(offset));
    offset += images[i].size();
  }
  // The images must follow in directory order, as the offsets above were summed that way.
  for (const auto& image : images) out.Data().insert(out.Data().end(), image.begin(), image.end());
  return out.Take();
}

}  // namespace kvr::tools
