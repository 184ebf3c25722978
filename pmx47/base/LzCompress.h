#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pmx47/base/EasyFile.h"

// The "ZLC3" container: the magic "ZLC3", the uncompressed size (uint32, little-endian) and a
// zlib stream. LzCompress holds the one-shot zlib wrappers and the whole-file tools; File
// derives from it to unpack loaded data.
class LzCompress : public EasyFile {
 public:
  static constexpr size_t kHeaderSize = 8;
  // Deflate cannot expand data by more than this factor; a larger stated size is damage.
  static constexpr uint64_t kMaxExpansion = 1032;
  // Upper bound of any stated uncompressed size (sizes are kept as int32).
  static constexpr uint32_t kMaxUnpackedSize = 0x7FFFFFFF;

  // True when the data begins with the four bytes "ZLC3".
  static bool HasMagic(const uint8_t* data, size_t length);
  // Checks a container's header: the magic, at least 8 bytes, and a stated size that the stream
  // can produce. Returns the stated size through statedSize.
  static bool CheckHeader(const uint8_t* data, size_t length, uint32_t* statedSize);
  // A whole container of the data ("ZLC3", size, stream); empty on failure.
  static std::vector<uint8_t> MakeContainer(const uint8_t* data, size_t length, int level);

  // Compresses into a new buffer (owned by the caller, GetSize() bytes valid) with compress2
  // at level 0-9; null on failure.
  std::unique_ptr<uint8_t[]> Compress(const uint8_t* data, size_t length, int level);
  // Inflates length bytes of zlib stream into a new buffer of statedSize + extra bytes; null
  // when the stream is damaged or produces more than statedSize bytes. When it produces fewer,
  // the rest of the buffer is zero. The extra bytes are zero.
  std::unique_ptr<uint8_t[]> Uncompress(const uint8_t* source, size_t length, uint32_t statedSize,
                                        size_t extra = 0);

  // Writes the container of the source file's bytes to the destination (game paths).
  [[nodiscard]] bool CompressFile(std::string_view source, std::string_view destination, int level);
  // Writes the uncompressed bytes of a container file; the magic is not checked, but a file
  // shorter than 8 bytes or a stated size the stream cannot produce is refused.
  [[nodiscard]] bool UncompressFile(std::string_view source, std::string_view destination);

  // After Compress the compressed length, after Uncompress the stated size.
  int32_t GetPackedSize() const { return size_; }
  int32_t GetUnpackedSize() const { return unpackedSize_; }

 protected:
  // Reads the whole open file; false on a short read or a size above kMaxUnpackedSize.
  bool ReadWholeOpenFile(std::vector<uint8_t>* out);

  int32_t size_ = 0;
  int32_t unpackedSize_ = 0;
};
