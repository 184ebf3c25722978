/*
 * Converts whole byte buffers between plain data and two stored forms, a compressed container and
 * a scrambled image, and offers the same conversions from one host file to another. The
 * file-to-file methods pass their in-memory counterparts to TransformFile, which adds the reading
 * and the writing. Compress and Scramble report failure with an empty vector, which their file
 * wrappers turn into false.
 */
#include "tools/DataFileTool.h"

#include <algorithm>
#include <memory>

#include "pmx47/base/DataScrambler.h"
#include "pmx47/base/LzCompress.h"
#include "pmx47/graphics/Animation.h"
#include "tools/HostFiles.h"

namespace kvr::tools {
namespace {

// Reads in, transforms, writes out.
template <typename Transform>
bool TransformFile(const std::string& in, const std::string& out, Transform transform) {
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  // The chain stops at the first failure, so the output is opened, and thereby truncated, only
  // after the transform has succeeded.
  return HostFiles::Read(in, &input) && transform(input, &output) && HostFiles::Write(out, output);
}

}  // namespace

std::vector<uint8_t> DataFileTool::Compress(const std::vector<uint8_t>& data, int level) {
  return LzCompress::MakeContainer(data.data(), data.size(), level);
}

bool DataFileTool::Uncompress(const std::vector<uint8_t>& container, std::vector<uint8_t>* out) {
  if (container.size() < LzCompress::kHeaderSize) return false;
  // The magic is stamped into a copy, so a container with other first bytes still passes the
  // header check and the caller's data stays unchanged.
  std::vector<uint8_t> checked = container;
  std::copy_n("ZLC3", 4, checked.begin());
  uint32_t stated = 0;
  if (!LzCompress::CheckHeader(checked.data(), checked.size(), &stated)) return false;
  LzCompress lz;
  std::unique_ptr<uint8_t[]> bytes = lz.Uncompress(
      checked.data() + LzCompress::kHeaderSize, checked.size() - LzCompress::kHeaderSize, stated);
  if (!bytes) return false;
  // Reached only with a finished buffer; on every failure above, out keeps its former contents.
  out->assign(bytes.get(), bytes.get() + lz.GetUnpackedSize());
  return true;
}

std::vector<uint8_t> DataFileTool::Scramble(const std::vector<uint8_t>& body, int32_t row,
                                            int32_t kind) {
  // The header's room comes first because ScrambleImage works in place on header and body
  // together. A 10-byte body gives a 14-byte image.
  std::vector<uint8_t> image(DataScrambler::kHeaderSize, 0);
  image.insert(image.end(), body.begin(), body.end());
  DataScrambler scrambler;
  if (!scrambler.ScrambleImage(image.data(), image.size(), row, kind)) return {};
  return image;
}

bool DataFileTool::Unscramble(const std::vector<uint8_t>& image, std::vector<uint8_t>* out) {
  std::vector<uint8_t> copy = image;
  DataScrambler scrambler;
  if (!scrambler.UnscrambleImage(copy.data(), copy.size())) return false;
  out->assign(copy.begin() + DataScrambler::kHeaderSize, copy.end());
  return true;
}

bool DataFileTool::IsAnimatedPicture(const std::string& in) {
  std::vector<uint8_t> input;
  return HostFiles::Read(in, &input) && Animation::EndsInTrailerMagic(input.data(), input.size());
}

bool DataFileTool::CompressFile(const std::string& in, const std::string& out, int level) {
  return TransformFile(in, out,
                       [level](const std::vector<uint8_t>& input, std::vector<uint8_t>* output) {
                         *output = Compress(input, level);
                         return !output->empty();
                       });
}

bool DataFileTool::UncompressFile(const std::string& in, const std::string& out) {
  return TransformFile(in, out, &Uncompress);
}

bool DataFileTool::ScrambleFile(const std::string& in, const std::string& out, int32_t row,
                                int32_t kind) {
  return TransformFile(
      in, out, [row, kind](const std::vector<uint8_t>& input, std::vector<uint8_t>* output) {
        *output = Scramble(input, row, kind);
        // Even an empty body yields an image with a header, so an empty result can only mean
        // failure.
        return !output->empty();
      });
}

bool DataFileTool::UnscrambleFile(const std::string& in, const std::string& out) {
  return TransformFile(in, out, &Unscramble);
}

}  // namespace kvr::tools
