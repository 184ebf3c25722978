// kvr-agi: writes a start-up file "kvr.agi" from its text description.
//   kvr-agi DESCRIPTION.txt OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/ConfigText.h"
#include "tools/StartupFileConfig.h"
#include "tools/StartupFileWriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvr-agi DESCRIPTION.txt OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kvr::tools::ConfigText config;
  kvr::StartupFile file;
  std::string why;
  if (!in.is_open() || !config.Parse(text, why) ||
      !kvr::tools::StartupFileFromConfig(config, file, why)) {
    std::fprintf(stderr, "kvr-agi: %s: %s\n", argv[1], in.is_open() ? why.c_str() : "cannot read");
    return 1;
  }
  const auto bytes = kvr::tools::WriteStartupFile(file);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "kvr-agi: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
