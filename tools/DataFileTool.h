#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::tools {

// The data-file transforms of kvr-pack, in memory and on host (UTF-8) paths: the "ZLC3"
// container and the scrambled image (4-byte header, then the scrambled body).
class DataFileTool {
 public:
  // "ZLC3", the size and the zlib stream of the data; empty on failure.
  static std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level = 9);
  // The uncompressed bytes of a container; the magic is not required, but a container shorter
  // than 8 bytes, a stated size the stream cannot produce or a damaged stream fail.
  [[nodiscard]] static bool Uncompress(const std::vector<uint8_t>& container,
                                       std::vector<uint8_t>* out);
  // The scrambled image of a body with bit row 0-7 and group kind (0-2, or another value for no
  // shuffle); empty when the row is out of range.
  static std::vector<uint8_t> Scramble(const std::vector<uint8_t>& body, int32_t row, int32_t kind);
  // The body of a scrambled image; false when it is shorter than its header or its row is out
  // of range.
  [[nodiscard]] static bool Unscramble(const std::vector<uint8_t>& image,
                                       std::vector<uint8_t>* out);

  // Whether the host file ends in an animation trailer ("ANIMV450"): an animated picture, whose
  // frames the engine reads from the end of the file as stored.
  static bool IsAnimatedPicture(const std::string& in);

  // The same from one host file to another.
  [[nodiscard]] static bool CompressFile(const std::string& in, const std::string& out, int level);
  [[nodiscard]] static bool UncompressFile(const std::string& in, const std::string& out);
  [[nodiscard]] static bool ScrambleFile(const std::string& in, const std::string& out, int32_t row,
                                         int32_t kind);
  [[nodiscard]] static bool UnscrambleFile(const std::string& in, const std::string& out);
};

}  // namespace kvr::tools
