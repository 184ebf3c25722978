// Seeds of the base data library's fuzz targets: pack archives, ZLC3 containers and scrambled
// images, all made by the tool library.
#include <numeric>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "tools/DataFileTool.h"
#include "tools/PackWriter.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The uint8_t counter wraps after 255, so a length of 4096 gives the run 0 to 255 sixteen times
// over, while 61 gives 0 to 60 with no repeat.
std::vector<uint8_t> Counting(size_t length) {
  std::vector<uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_archive) {
  using kvr::tools::PackWriter;
  seeds.Add("empty", PackWriter().Build());

  PackWriter one;
  (void)one.Add("bg01.bmp", Bytes("picture"));
  seeds.Add("one-entry", one.Build());

  PackWriter mixed;
  (void)mixed.Add("BG01.BMP", Bytes("first"));
  (void)mixed.Add("bg01.bmp", Bytes("second"));
  (void)mixed.Add(os::Utf8ToCp932Lossy("ソ表.txt"), Bytes("name with 0x5C trail bytes"));
  (void)mixed.Add("packed.dat", Bytes(std::string(300, 'z')), /*compress=*/true);
  (void)mixed.Add(std::string(55, 'n'), Bytes("longest name"));
  std::vector<uint8_t> archive = mixed.Build();
  seeds.Add("mixed", archive);
  // The set took its own copy of the whole archive above, so halving this one leaves the "mixed"
  // seed intact.
  archive.resize(archive.size() / 2);
  seeds.Add("mixed-truncated", archive);
}

KVR_FUZZ_SEEDS(fuzz_zlc3) {
  using kvr::tools::DataFileTool;
  seeds.Add("empty", DataFileTool::Compress({}));
  seeds.Add("text", DataFileTool::Compress(Bytes("ZLC3 container of some text, some text")));
  seeds.Add("counting", DataFileTool::Compress(Counting(4096), 1));
  // Stored as it stands, without Compress: the text begins with ZLC but has a space, not a 3, as
  // its fourth byte.
  seeds.Add("plain", Bytes("ZLC not a container"));
}

KVR_FUZZ_SEEDS(fuzz_unscramble) {
  using kvr::tools::DataFileTool;
  for (int32_t kind : {0, 1, 2, 7}) {
    // The second argument is one above the third, giving 1 and 0, 2 and 1, 3 and 2, then 8 and 7.
    seeds.Add("kind" + std::to_string(kind), DataFileTool::Scramble(Counting(61), kind + 1, kind));
  }
}
