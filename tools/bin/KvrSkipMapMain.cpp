// kvr-skipmap: writes a skip map "skip.map" from its text description, or an empty one.
//   kvr-skipmap DESCRIPTION.txt OUTPUT
//   kvr-skipmap OUTPUT     (a map that lists no script: no line is ever marked read)
//   kvr-skipmap --keys
#include "engine/text/SkipMap.h"
#include "tools/GameFileConfig.h"

namespace {

std::vector<uint8_t> Bytes(const SkipMap& map) {
  const std::string image = map.Serialize();
  return std::vector<uint8_t>(image.begin(), image.end());
}

bool Build(const kvr::tools::ConfigText& config, std::vector<uint8_t>& bytes,
           kvr::tools::ConfigError& error) {
  SkipMap map;
  if (!kvr::tools::SkipMapFromConfig(config, map, error)) return false;
  bytes = Bytes(map);
  return true;
}

std::vector<uint8_t> Empty() {
  return Bytes(SkipMap());
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(argc, argv,
                                   {"kvr-skipmap", kvr::tools::SkipMapKeys(), &Build, &Empty});
}
