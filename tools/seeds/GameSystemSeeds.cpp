// Seeds of the list-file fuzz target, made by the class library's own writers.
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextFile.h"
#include "tools/DataFileTool.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_list_file) {
  const std::string list = ToCrLf(os::Utf8ToCp932Lossy("bg01.bmp\nソ表.bmp\n\nlast line"));
  seeds.Add("crlf-lines", list);
  seeds.Add("lf-lines", "abc\nde\n");
  seeds.Add("packed", kvr::tools::DataFileTool::Compress(Bytes(list)));
}
