/*
 * Encodes pictures as static or animated cursor files in memory. Bitmap makes the image data of
 * one picture, WriteCursorFile puts a directory of sizes and offsets before those images, and
 * WriteAnimatedCursorFile wraps one-picture cursor files in RIFF chunks. Data is built from the
 * inside out, because the enclosing headers state the sizes of what follows. An empty result
 * signals failure at each level and makes the whole file empty.
 */
#include "tools/CursorFileWriter.h"

#include <algorithm>

#include "tools/ByteWriter.h"

namespace kvr::tools {
namespace {

constexpr uint32_t kBitmapHeaderBytes = 40;

uint32_t Stride(uint32_t width, uint32_t bits) {
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes and take 12, and 33
  // mask bits take 8.
  return (width * bits + 31) / 32 * 4;
}

void U16(ByteWriter& out, uint16_t value) {
  out.Byte(static_cast<uint8_t>(value));
  out.Byte(static_cast<uint8_t>(value >> 8));
}

void U32(ByteWriter& out, uint32_t value) {
  out.Int32(static_cast<int32_t>(value));
}

// The array type admits just four-character literals, whose terminating zero is not written.
void Tag(ByteWriter& out, const char (&tag)[5]) {
  out.Bytes(std::string_view(tag, 4));
}

// The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4 and x = 1 by 0.
// Values are ORed in, so the row must start zeroed and a pixel may be set once.
void SetBits(std::vector<uint8_t>& row, uint32_t x, uint32_t bits, uint32_t value) {
  const uint32_t bit = x * bits;
  row[bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
}

// The device-independent bitmap of one picture (colour rows, then the mask, bottom row first);
// empty when the picture cannot be stored so.
// The colour stored for a pixel: masked pixels of pictures without alpha store black (the mask
// alone, without a colour that would invert the screen).
uint32_t Stored(const CursorPictureSpec& p, uint32_t pixel) {
  if (p.bits != 32 && (pixel >> 24) < 128) return 0;
  return p.bits == 32 ? pixel : pixel & 0xFFFFFF;
}

std::vector<uint8_t> Bitmap(const CursorPictureSpec& p) {
  const bool paletted = p.bits <= 8;
  // Rejecting zero sides means that a valid bitmap has bytes, so callers can take an empty result
  // as failure.
  if (p.width == 0 || p.height == 0 || p.width > 256 || p.height > 256 ||
      p.argb.size() != size_t{p.width} * p.height ||
      (p.bits != 1 && p.bits != 4 && p.bits != 8 && p.bits != 24 && p.bits != 32)) {
    return {};
  }
  std::vector<uint32_t> palette;
  if (paletted) {
    for (uint32_t pixel : p.argb) {
      // Colours are collected as they will be stored, so masked pixels share one black entry,
      // which uses a palette slot. A 1-bit picture with red, white and masked pixels needs 3
      // entries and fails.
      const uint32_t rgb = Stored(p, pixel);
      if (std::find(palette.begin(), palette.end(), rgb) == palette.end()) palette.push_back(rgb);
    }
    if (palette.size() > (1u << p.bits)) return {};
  }
  ByteWriter out;
  U32(out, kBitmapHeaderBytes);
  U32(out, p.width);
  // The height covers the colour rows and the mask rows together, hence twice the picture's
  // height.
  U32(out, p.height * 2);
  U16(out, 1);
  U16(out, p.bits);
  U32(out, 0);  // uncompressed
  U32(out, 0);
  U32(out, 0);
  U32(out, 0);
  U32(out, static_cast<uint32_t>(palette.size()));
  U32(out, 0);
  for (uint32_t rgb : palette) U32(out, rgb);
  const uint32_t colorStride = Stride(p.width, p.bits);
  const uint32_t maskStride = Stride(p.width, 1);
  for (uint32_t stored = 0; stored < p.height; ++stored) {
    const uint32_t y = p.height - 1 - stored;
    std::vector<uint8_t> row(colorStride, 0);
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t pixel = Stored(p, p.argb[y * p.width + x]);
      if (paletted) {
        const auto index = std::find(palette.begin(), palette.end(), pixel);
        SetBits(row, x, p.bits, static_cast<uint32_t>(index - palette.begin()));
      } else {
        const uint32_t at = x * p.bits / 8;
        row[at] = static_cast<uint8_t>(pixel);
        row[at + 1] = static_cast<uint8_t>(pixel >> 8);
        row[at + 2] = static_cast<uint8_t>(pixel >> 16);
        if (p.bits == 32) row[at + 3] = static_cast<uint8_t>(pixel >> 24);
      }
    }
    out.Bytes(std::string_view(reinterpret_cast<const char*>(row.data()), row.size()));
  }
  for (uint32_t stored = 0; stored < p.height; ++stored) {
    const uint32_t y = p.height - 1 - stored;
    std::vector<uint8_t> row(maskStride, 0);
    for (uint32_t x = 0; x < p.width; ++x) {
      // A set mask bit marks a transparent pixel. The mask is written at 32 bits too, beside the
      // stored alpha.
      if ((p.argb[y * p.width + x] >> 24) < 128) SetBits(row, x, 1, 1);
    }
    out.Bytes(std::string_view(reinterpret_cast<const char*>(row.data()), row.size()));
  }
  return out.Take();
}

}  // namespace

std::vector<uint8_t> WriteCursorFile(const std::vector<CursorPictureSpec>& pictures) {
  std::vector<std::vector<uint8_t>> bitmaps;
  // All bitmaps are made before anything is written, since the directory in front of them needs
  // their sizes.
  for (const auto& picture : pictures) {
    bitmaps.push_back(Bitmap(picture));
    if (bitmaps.back().empty()) return {};
  }
  ByteWriter out;
  U16(out, 0);
  U16(out, 2);  // a cursor
  U16(out, static_cast<uint16_t>(pictures.size()));
  // Image data starts after the 6-byte header and 16 bytes per directory entry: at 38 for two
  // pictures.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const CursorPictureSpec& p = pictures[i];
    // A side of 256 does not fit a byte and is stored as 0.
    out.Byte(static_cast<uint8_t>(p.width == 256 ? 0 : p.width));
    out.Byte(static_cast<uint8_t>(p.height == 256 ? 0 : p.height));
    out.Byte(0);
    out.Byte(0);
    U16(out, p.hotX);
    U16(out, p.hotY);
    U32(out, static_cast<uint32_t>(bitmaps[i].size()));
    U32(out, offset);
    offset += static_cast<uint32_t>(bitmaps[i].size());
  }
  for (const auto& bitmap : bitmaps) {
    out.Bytes(std::string_view(reinterpret_cast<const char*>(bitmap.data()), bitmap.size()));
  }
  return out.Take();
}

std::vector<uint8_t> WriteAnimatedCursorFile(const std::vector<CursorPictureSpec>& frames,
                                             uint32_t jiffies) {
  std::vector<std::vector<uint8_t>> icons;
  for (const auto& frame : frames) {
    icons.push_back(WriteCursorFile({frame}));
    if (icons.back().empty()) return {};
  }
  ByteWriter list;
  Tag(list, "fram");
  for (const auto& icon : icons) {
    Tag(list, "icon");
    U32(list, static_cast<uint32_t>(icon.size()));
    list.Bytes(std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()));
    // RIFF chunks are aligned to even offsets. The padding byte is left out of the icon's own size
    // but does count in the size of the enclosing list.
    if (icon.size() % 2 != 0) list.Byte(0);
  }
  ByteWriter header;
  U32(header, 36);
  U32(header, static_cast<uint32_t>(frames.size()));  // frames
  U32(header, static_cast<uint32_t>(frames.size()));  // steps
  header.Zeros(16);                                   // size and colour fields: unused
  U32(header, jiffies);
  U32(header, 1);  // the frames are cursors
  ByteWriter out;
  Tag(out, "RIFF");
  // The size leaves out the RIFF tag and the size field itself. It adds the 4 bytes of "ACON", the
  // header chunk with its 8-byte prefix, and the list with its own.
  const uint32_t body = 4 + (8 + 36) + (8 + static_cast<uint32_t>(list.Data().size()));
  U32(out, body);
  Tag(out, "ACON");
  Tag(out, "anih");
  U32(out, 36);
  out.Bytes(
      std::string_view(reinterpret_cast<const char*>(header.Data().data()), header.Data().size()));
  Tag(out, "LIST");
  U32(out, static_cast<uint32_t>(list.Data().size()));
  out.Bytes(
      std::string_view(reinterpret_cast<const char*>(list.Data().data()), list.Data().size()));
  return out.Take();
}

}  // namespace kvr::tools
