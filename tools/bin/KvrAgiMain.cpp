// kvr-agi: writes a start-up file "kvr.agi" from its text description.
//   kvr-agi DESCRIPTION.txt OUTPUT
#include "tools/GameFileConfig.h"
#include "tools/StartupFileConfig.h"
#include "tools/StartupFileWriter.h"

namespace {

bool Build(const kvr::tools::ConfigText& config, std::vector<uint8_t>& bytes, std::string& why) {
  StartupFile file;
  if (!kvr::tools::StartupFileFromConfig(config, file, why)) return false;
  bytes = kvr::tools::WriteStartupFile(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(argc, argv, "kvr-agi", &Build);
}
