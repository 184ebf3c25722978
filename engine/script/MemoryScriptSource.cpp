/*
 * Serves data files from a map in memory by exact name, counting each request, found or not.
 */
#include "engine/script/ScriptSource.h"

bool MemoryScriptSource::LoadDataFile(const std::string& name, std::vector<uint8_t>& out) {
  ++loads;
  const auto it = files.find(name);
  if (it == files.end()) return false;
  out = it->second;
  return true;
}
