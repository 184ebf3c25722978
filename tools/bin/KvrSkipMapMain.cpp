// kvr-skipmap: writes a skip map "skip.map" from its text description, or an empty one. Each
// entry is checked against its compiled script: the name as the engine loads it, and lines that
// hold its text statements.
//   kvr-skipmap [--scripts FOLDER] DESCRIPTION.txt OUTPUT
//   kvr-skipmap OUTPUT     (a map that lists no script: no line is ever marked read)
//   kvr-skipmap --keys
#include "engine/text/SkipMap.h"
#include "tools/GameFileConfig.h"

namespace {

std::vector<uint8_t> Bytes(const SkipMap& map) {
  const std::string image = map.Serialize();
  return std::vector<uint8_t>(image.begin(), image.end());
}

bool Build(const kvr::tools::ConfigText& config, const kvr::tools::WriterInputs& inputs,
           std::vector<uint8_t>& bytes, kvr::tools::ConfigError& error,
           std::vector<kvr::tools::ConfigError>&) {
  SkipMap map;
  if (!kvr::tools::SkipMapFromConfig(config, kvr::tools::ScriptFolderTextLines(inputs.folder), map,
                                     error)) {
    return false;
  }
  bytes = Bytes(map);
  return true;
}

std::vector<uint8_t> Empty() {
  return Bytes(SkipMap());
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(
      argc, argv,
      {.name = "kvr-skipmap",
       .keys = kvr::tools::SkipMapKeys(),
       .build = &Build,
       .withoutDescription = &Empty,
       .folderOption = "--scripts",
       .folderMeaning = "the folder of the compiled scripts (.spt) that the entries name"});
}
