/*
 * Lays out the global data as bytes: a zeroed header, the debug value, the declaration lists and
 * two counted name tables. The scrambled form is made from the plain one in place, so both share
 * one layout.
 */
#include "tools/GlobalDataWriter.h"

#include "pmx47/base/DataScrambler.h"
#include "tools/ByteWriter.h"

namespace kvr::tools {
namespace {

constexpr size_t kNameField = 260;
constexpr int kValueTypeCount = 15;

}  // namespace

std::vector<uint8_t> WriteGlobalDataPlain(const GlobalDataImage& image) {
  ByteWriter out;
  out.Zeros(DataScrambler::kHeaderSize);
  out.Int32(image.debugMode);
  if (image.declarations.empty()) {
    // An empty list is a lone zero count, 60 bytes for the fifteen.
    for (int i = 0; i < kValueTypeCount; ++i) out.Int32(0);
  } else {
    out.Bytes(std::string_view(reinterpret_cast<const char*>(image.declarations.data()),
                               image.declarations.size()));
  }
  // The order is part of the format. Two names take 4 + 2 * 260 = 524 bytes.
  for (const auto* names : {&image.characterNames, &image.preloadScripts}) {
    out.Int32(static_cast<int32_t>(names->size()));
    for (const auto& name : *names) out.FixedString(name, kNameField);
  }
  return out.Take();
}

std::vector<uint8_t> WriteGlobalData(const GlobalDataImage& image) {
  auto bytes = WriteGlobalDataPlain(image);
  static const DataScrambler scrambler;
  // Row and kind come from the caller's image and are in range for every image we write.
  if (!scrambler.ScrambleImage(bytes.data(), bytes.size(), image.bitRow, image.groupKind)) {
    bytes.clear();
  }
  return bytes;
}

}  // namespace kvr::tools
