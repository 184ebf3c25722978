// The kvr executable: the engine on the Qt window layer.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/shell/LaunchOptions.h"
#include "engine/shell/StartupFile.h"

int main(int argc, char** argv) {
  kvr::LaunchOptions options;
  std::string why;
  if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), why)) {
    std::fprintf(stderr, "kvr: %s\n%s", why.c_str(), kvr::LaunchOptions::Usage());
    return 2;
  }
  const std::string path = options.gameFolder + "/kvr.agi";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  kvr::StartupFile file;
  if (!in.is_open() || !file.Parse(bytes, why)) {
    std::fprintf(stderr, "kvr: cannot read %s: %s\n", path.c_str(),
                 in.is_open() ? why.c_str() : "missing");
    return 1;
  }
  std::printf("kvr: game '%s', start script '%s'\n",
              kvr::StartupFile::Entry(file.gameInfo, 1).c_str(),
              kvr::StartupFile::Entry(file.scripts, kvr::StartupFile::kStartScript).c_str());
  for (const auto& archive : file.archives) {
    if (!archive.empty()) std::printf("kvr: archive %s\n", archive.c_str());
  }
  return 0;
}
