#pragma once

#include <cstddef>
#include <cstdint>

// The BMP file layout (little-endian): a 14-byte file header, then a 40-byte information header.

constexpr size_t kBitmapFileHeaderSize = 14;
constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr size_t kBitmapHeadersSize = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;  // 54
constexpr size_t kBitmapMaskTableSize = 12;  // three uint32 masks of a 16-bit bitmap
constexpr uint32_t kBitmapCompressionRgb = 0;
constexpr uint32_t kBitmapCompressionBitFields = 3;

// Field offsets inside the block.
namespace bmp {
constexpr size_t kFileSize = 2;
constexpr size_t kPixelOffset = 10;
constexpr size_t kInfoSize = 14;
constexpr size_t kWidth = 18;
constexpr size_t kHeight = 22;
constexpr size_t kPlanes = 26;
constexpr size_t kBitCount = 28;
constexpr size_t kCompression = 30;
constexpr size_t kColorsUsed = 46;
constexpr size_t kColorTable = 54;
}  // namespace bmp

// The information header's fields as values.
struct BitmapInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPixelsPerMeter = 0;
  int32_t yPixelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  uint32_t colorsImportant = 0;
};

inline uint16_t ReadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Reads the information header at offset 14 of a block of at least 54 bytes.
inline BitmapInfoHeader ReadBitmapInfoHeader(const uint8_t* block) {
  const uint8_t* p = block + kBitmapFileHeaderSize;
  BitmapInfoHeader h;
  h.size = ReadLe32(p);
  h.width = static_cast<int32_t>(ReadLe32(p + 4));
  h.height = static_cast<int32_t>(ReadLe32(p + 8));
  h.planes = ReadLe16(p + 12);
  h.bitCount = ReadLe16(p + 14);
  h.compression = ReadLe32(p + 16);
  h.sizeImage = ReadLe32(p + 20);
  h.xPixelsPerMeter = static_cast<int32_t>(ReadLe32(p + 24));
  h.yPixelsPerMeter = static_cast<int32_t>(ReadLe32(p + 28));
  h.colorsUsed = ReadLe32(p + 32);
  h.colorsImportant = ReadLe32(p + 36);
  return h;
}
