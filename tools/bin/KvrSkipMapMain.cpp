// kvr-skipmap: writes a skip map "skip.map" from its text description.
//   kvr-skipmap DESCRIPTION.txt OUTPUT
#include "engine/text/SkipMap.h"
#include "tools/GameFileConfig.h"

namespace {

bool Build(const kvr::tools::ConfigText& config, std::vector<uint8_t>& bytes, std::string& why) {
  SkipMap map;
  if (!kvr::tools::SkipMapFromConfig(config, map, why)) return false;
  const std::string image = map.Serialize();
  bytes.assign(image.begin(), image.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(argc, argv, "kvr-skipmap", &Build);
}
