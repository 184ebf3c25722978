// kvr-asm: compiles an assembler source into a ".spt" script image or into "global.dat".

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/OpcodeTable.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: kvr-asm [options] SOURCE\n"
               "       kvr-asm --statements   (lists every statement name and opcode)\n"
               "  -o FILE       output file (default: SOURCE with \".spt\", or \"global.dat\"\n"
               "                beside it for global data)\n"
               "  -d            compile statement texts in (the game's DebugMode)\n"
               "  -I DIR        another folder to search for included files\n"
               "  --row N       scramble bit row 0-7 (default 3)\n"
               "  --kind N      scramble byte-group kind (default 2)\n"
               "  --zlc3        pack the file in a ZLC3 container\n");
}

std::optional<std::string> ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!kvr::tools::HostFiles::Read(path, &bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

void PrintStatements() {
  for (int32_t opcode = 0; opcode < spt::kCommandClassCount * 256; ++opcode) {
    const std::string name = kvr::tools::OpcodeTable::Name(opcode);
    if (!name.empty()) std::printf("0x%04X %s\n", static_cast<unsigned>(opcode), name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  std::string output;
  std::vector<std::string> includeDirs;
  kvr::tools::AsmOptions options;
  kvr::tools::ScrambleSettings scramble;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      output = argv[++i];
    } else if (arg == "-d") {
      options.debugMode = true;
    } else if (arg == "-I" && hasValue) {
      includeDirs.push_back(argv[++i]);
    } else if (arg == "--row" && hasValue) {
      scramble.row = std::atoi(argv[++i]);
    } else if (arg == "--kind" && hasValue) {
      scramble.kind = std::atoi(argv[++i]);
    } else if (arg == "--statements") {
      PrintStatements();
      return 0;
    } else if (arg == "--zlc3") {
      scramble.zlc3 = true;
    } else if (source.empty() && !arg.empty() && arg[0] != '-') {
      source = arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (source.empty()) {
    Usage();
    return 2;
  }
  const auto text = ReadText(source);
  if (!text) {
    std::fprintf(stderr, "kvr-asm: cannot read %s\n", source.c_str());
    return 1;
  }
  const std::filesystem::path sourcePath(source);
  includeDirs.insert(includeDirs.begin(), sourcePath.parent_path().string());
  options.fileName = source;
  options.readFile = [&includeDirs](const std::string& name) -> std::optional<std::string> {
    for (const std::string& dir : includeDirs) {
      const std::string path = (std::filesystem::path(dir) / name).string();
      if (auto t = ReadText(path)) return t;
    }
    return std::nullopt;
  };
  kvr::tools::AsmError error;
  const auto result = kvr::tools::ScriptAssembler::Assemble(*text, options, &error);
  if (!result) {
    std::fprintf(stderr, "%s\n", error.Format().c_str());
    return 1;
  }
  if (scramble.row < 0 || scramble.row > 7) {
    std::fprintf(stderr, "kvr-asm: the scramble row must be 0-7\n");
    return 2;
  }
  if (output.empty()) {
    output = result->isGlobalData
                 ? (sourcePath.parent_path() / "global.dat").string()
                 : std::filesystem::path(source).replace_extension(".spt").string();
  }
  const auto bytes =
      result->isGlobalData
          ? kvr::tools::ScriptImageFile::Global(result->global, scramble)
          : kvr::tools::ScriptImageFile::Script(result->script, result->debugMode, scramble);
  if (!kvr::tools::HostFiles::Write(output, bytes)) {
    std::fprintf(stderr, "kvr-asm: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
