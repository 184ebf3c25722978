#include "engine/shell/GameDataSource.h"

#include <cstdio>

#include "platform/os/CodePage.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"

bool GameDataSource::LoadDataFile(const std::string& name, std::vector<uint8_t>& out) {
  File file;
  if (!system_.LoadDataFile(file, name)) {
    // The error the caller reports names the script; the file at fault and why go here.
    const GameSystem::LoadProblem problem =
        system_.ExplainLoadFailure(GameSystem::DataKind::kData, name);
    std::fprintf(stderr, "kvr: %s: %s\n", os::Cp932ToUtf8Lossy(problem.file).c_str(),
                 os::Cp932ToUtf8Lossy(problem.reason).c_str());
    return false;
  }
  out.assign(file.GetData(), file.GetData() + file.GetDataSize());
  return true;
}
