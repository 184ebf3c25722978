// List files loaded as data files (plain or ZLC3-packed) and split into lines.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/base/FuzzInputFile.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/TextUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFuzzInput(data, size)) return 0;
  const std::string& path = FuzzInputPath();
  GameSystem system;
  system.dataFolders.dataFolder = GetFolderPart(path);
  const std::string name = path.substr(FindFileNameOffset(path));
  std::vector<std::string> lines;
  if (system.LoadListFile(lines, name)) {
    for (const std::string& line : lines) {
      // Lines are never empty and never hold a NUL or an LF.
      if (line.empty() || line.find('\n') != std::string::npos ||
          line.find('\0') != std::string::npos) {
        __builtin_trap();
      }
    }
  }
  std::string text;
  (void)system.LoadTextFile(text, name);
  return 0;
}
