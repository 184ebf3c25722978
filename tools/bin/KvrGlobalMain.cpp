// kvr-global: writes a scrambled global data file "global.dat" from its text description.
//   kvr-global DESCRIPTION.txt OUTPUT
//   kvr-global --keys
#include "tools/GameFileConfig.h"

namespace {

bool Build(const kvr::tools::ConfigText& config, const kvr::tools::WriterInputs&,
           std::vector<uint8_t>& bytes, kvr::tools::ConfigError& error,
           std::vector<kvr::tools::ConfigError>&) {
  kvr::tools::GlobalDataImage image;
  if (!kvr::tools::GlobalDataFromConfig(config, image, error)) return false;
  bytes = kvr::tools::WriteGlobalData(image);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(argc, argv,
                                   {"kvr-global", kvr::tools::GlobalDataKeys(), &Build});
}
