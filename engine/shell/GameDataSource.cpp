#include "engine/shell/GameDataSource.h"

#include "engine/script/LoadProblem.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"

bool GameDataSource::LoadDataFile(const std::string& name, std::vector<uint8_t>& out) {
  File file;
  if (!system_.LoadDataFile(file, name)) {
    // The error the caller reports names the script; the file at fault and why go here.
    PrintLoadProblem(system_, GameSystem::DataKind::kData, name);
    return false;
  }
  out.assign(file.GetData(), file.GetData() + file.GetDataSize());
  return true;
}
