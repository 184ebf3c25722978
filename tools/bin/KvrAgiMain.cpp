// kvr-agi: writes a start-up file "kvr.agi" from its text description.
//   kvr-agi DESCRIPTION.txt OUTPUT
//   kvr-agi --keys
#include "tools/GameFileConfig.h"
#include "tools/StartupFileConfig.h"
#include "tools/StartupFileWriter.h"

namespace {

bool Build(const kvr::tools::ConfigText& config, const kvr::tools::WriterInputs&,
           std::vector<uint8_t>& bytes, kvr::tools::ConfigError& error,
           std::vector<kvr::tools::ConfigError>& warnings) {
  StartupFile file;
  if (!kvr::tools::StartupFileFromConfig(config, file, error)) return false;
  warnings = kvr::tools::StartupFileWarnings(config, file);
  bytes = kvr::tools::WriteStartupFile(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(argc, argv, {"kvr-agi", kvr::tools::StartupFileKeys(), &Build});
}
