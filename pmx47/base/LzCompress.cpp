/*
 * Packs and unpacks zlib data in memory and, through the inherited file calls, whole files. The
 * file tools read the source completely, close it, convert in memory and only then open the
 * destination, since one object serves as both reader and writer. The size fields carry results
 * from the conversion to the caller, so they describe the latest conversion that set them.
 */
#include "pmx47/base/LzCompress.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "pmx47/base/ByteCursor.h"

namespace {

constexpr uint8_t kMagic[4] = {'Z', 'L', 'C', '3'};

}  // namespace

bool LzCompress::HasMagic(const uint8_t* data, size_t length) {
  return length >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

bool LzCompress::CheckHeader(const uint8_t* data, size_t length, uint32_t* statedSize) {
  // Four bytes are enough for the magic, but the size field read next needs all eight.
  if (!HasMagic(data, length) || length < kHeaderSize) return false;
  uint32_t stated = ByteCursor::LoadU32(data + 4);
  uint64_t streamLength = length - kHeaderSize;
  // The product is 64-bit, so it cannot wrap. A 10-byte stream may state up to 10320 bytes, an
  // empty one only 0.
  if (stated > kMaxUnpackedSize || stated > streamLength * kMaxExpansion) return false;
  *statedSize = stated;
  return true;
}

std::vector<uint8_t> LzCompress::MakeContainer(const uint8_t* data, size_t length, int level) {
  if (length > kMaxUnpackedSize) return {};
  uLongf bound = compressBound(static_cast<uLong>(length));
  std::vector<uint8_t> container(kHeaderSize + bound);
  std::memcpy(container.data(), kMagic, 4);
  ByteCursor::StoreU32(static_cast<uint32_t>(length), container.data() + 4);
  // Goes into compress2 as the room available and comes out as the bytes used, to which the
  // container is then cut.
  uLongf packed = bound;
  if (compress2(container.data() + kHeaderSize, &packed, data, static_cast<uLong>(length), level) !=
      Z_OK) {
    return {};
  }
  container.resize(kHeaderSize + packed);
  return container;
}

std::unique_ptr<uint8_t[]> LzCompress::Compress(const uint8_t* data, size_t length, int level) {
  if (length > kMaxUnpackedSize) return nullptr;
  // compressBound rather than a fixed margin, so that data which does not shrink still packs.
  uLongf bound = compressBound(static_cast<uLong>(length));
  // Allocation failure is reported as null, like every other failure here, instead of an
  // exception.
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[bound]);
  if (!out) return nullptr;
  uLongf packed = bound;
  if (compress2(out.get(), &packed, data, static_cast<uLong>(length), level) != Z_OK) {
    return nullptr;
  }
  // Set only on success; a failed call leaves the previous size.
  size_ = static_cast<int32_t>(packed);
  return out;
}

std::unique_ptr<uint8_t[]> LzCompress::Uncompress(const uint8_t* source, size_t length,
                                                  uint32_t statedSize, size_t extra) {
  if (statedSize > kMaxUnpackedSize || extra > kMaxUnpackedSize) return nullptr;
  // The sum is formed in size_t to avoid a 32-bit wrap. The additional byte keeps the buffer
  // non-empty and puts a zero after the data.
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size_t{statedSize} + extra + 1]);
  if (!out) return nullptr;
  // Set before inflating, so it changes even when the stream turns out to be damaged, unlike
  // unpackedSize_.
  size_ = static_cast<int32_t>(statedSize);
  uLongf produced = statedSize;
  // zlib reads a zero-length destination through a one-byte scratch buffer of its own.
  int result = uncompress(out.get(), &produced, source, static_cast<uLong>(length));
  if (result != Z_OK) return nullptr;
  // With 10 bytes stated, 7 produced and 2 extra, this clears 10 - 7 + 2 + 1 = 6 bytes, up to the
  // end of the 13-byte buffer.
  std::memset(out.get() + produced, 0, size_t{statedSize} - produced + extra + 1);
  unpackedSize_ = static_cast<int32_t>(produced);
  return out;
}

bool LzCompress::ReadWholeOpenFile(std::vector<uint8_t>* out) {
  int64_t size = GetSize();
  // A negative size must be refused before the cast would turn it into a huge one.
  if (size < 0 || size > kMaxUnpackedSize) return false;
  out->resize(static_cast<size_t>(size));
  return SeekBegin(0) == 0 && Read(out->data(), out->size()) == size;
}

bool LzCompress::CompressFile(std::string_view source, std::string_view destination, int level) {
  std::vector<uint8_t> input;
  bool read = OpenRead(source) && ReadWholeOpenFile(&input);
  Close();
  if (!read) return false;
  std::vector<uint8_t> container = MakeContainer(input.data(), input.size(), level);
  if (container.empty()) return false;
  // Counts the stream without its header, as Compress does.
  size_ = static_cast<int32_t>(container.size() - kHeaderSize);
  bool written = OpenWrite(destination) && Write(container.data(), container.size()) ==
                                               static_cast<int64_t>(container.size());
  Close();
  return written;
}

bool LzCompress::UncompressFile(std::string_view source, std::string_view destination) {
  std::vector<uint8_t> input;
  bool read = OpenRead(source) && ReadWholeOpenFile(&input);
  Close();
  if (!read || input.size() < kHeaderSize) return false;
  // The magic is not required here: any first four bytes are accepted.
  std::memcpy(input.data(), kMagic, 4);
  uint32_t stated = 0;
  if (!CheckHeader(input.data(), input.size(), &stated)) return false;
  std::unique_ptr<uint8_t[]> output =
      Uncompress(input.data() + kHeaderSize, input.size() - kHeaderSize, stated);
  if (!output) return false;
  // Opened only after inflating succeeded, so a damaged source leaves an existing destination
  // untouched. The bytes produced are written, not the size stated.
  bool written = OpenWrite(destination) &&
                 Write(output.get(), static_cast<size_t>(unpackedSize_)) == unpackedSize_;
  Close();
  return written;
}
