// kvr-disasm: prints a ".spt" script image or "global.dat" as assembler source.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/ImageRecordReader.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptDisassembler.h"

namespace {

// Turns one binary file into assembler text on stdout, with messages going to stderr. The
// arguments are parsed first, then the file is read and unscrambled, and its body takes one of two
// paths: global data is parsed and printed at once, while a script may first load a second file
// for global names and the debug setting. Exit status is 2 for a bad command line, 1 for input
// that cannot be read or parsed, and 0 otherwise.
void Usage() {
  std::fprintf(stderr,
               "usage: kvr-disasm [options] FILE\n"
               "  --global      the file is global data (default for a file named global.dat)\n"
               "  -g GLOBALS    the game's global.dat: names its globals, gives DebugMode\n"
               "  -d            the image has statement texts (DebugMode on)\n"
               "  -n            the image has no statement texts (DebugMode off)\n"
               "                (without -d or -n both are tried)\n");
}

// Compares only the last ten characters, ignoring case, so "DATA/GLOBAL.DAT" matches and so does
// "myglobal.dat".
bool EndsWithGlobalDat(const std::string& path) {
  const std::string tail = "global.dat";
  if (path.size() < tail.size()) return false;
  std::string end = path.substr(path.size() - tail.size());
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == tail;
}

// The bytes of a file; false with why.
// The unscrambled body of a script image or global data file.
std::optional<std::vector<uint8_t>> ReadBody(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!kvr::tools::HostFiles::Read(path, &bytes)) {
    *error = "cannot read the file";
    return std::nullopt;
  }
  return kvr::tools::ScriptImageFile::Body(bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  int debugMode = -1;  // -1: try both
  bool global = false;
  std::string globalsFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--global") {
      global = true;
    } else if (arg == "-g" && i + 1 < argc) {
      // A "-g" that ends the command line has no value to take, so it falls through to the usage
      // error.
      globalsFile = argv[++i];
    } else if (arg == "-d") {
      debugMode = 1;
    } else if (arg == "-n") {
      debugMode = 0;
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      // Only the first plain argument is taken; a second one, or an unknown option, ends in the
      // usage error.
      file = arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (file.empty()) {
    Usage();
    return 2;
  }
  std::string error;
  const auto body = ReadBody(file, &error);
  if (!body) {
    std::fprintf(stderr, "kvr-disasm: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  // On this path -g, -d and -n are accepted but have no effect.
  if (global || EndsWithGlobalDat(file)) {
    const auto data = ImageRecordReader::GlobalBody(*body, ImageRecordReader::Mode::kExact, &error);
    if (!data) {
      std::fprintf(stderr, "kvr-disasm: %s: %s\n", file.c_str(), error.c_str());
      return 1;
    }
    std::fputs(kvr::tools::ScriptDisassembler::Global(*data).c_str(), stdout);
    return 0;
  }
  std::optional<kvr::tools::GlobalData> globals;
  if (!globalsFile.empty()) {
    const auto globalBody = ReadBody(globalsFile, &error);
    if (globalBody) {
      globals = ImageRecordReader::GlobalBody(*globalBody, ImageRecordReader::Mode::kExact, &error);
    }
    // Catches both a failed read and a failed parse, since either leaves globals empty.
    if (!globals) {
      std::fprintf(stderr, "kvr-disasm: %s: %s\n", globalsFile.c_str(), error.c_str());
      return 1;
    }
    // An explicit -d or -n wins over the setting in the globals file.
    if (debugMode == -1) debugMode = globals->debugMode != 0 ? 1 : 0;
  }
  const auto script = kvr::tools::ScriptImageFile::ReadScriptBody(
      *body, ImageRecordReader::Mode::kExact, debugMode, &error);
  if (!script) {
    std::fprintf(stderr, "kvr-disasm: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  // Takes the mode from the read result, because the local debugMode may still be -1 here.
  std::fputs(kvr::tools::ScriptDisassembler::Script(script->image, script->debugMode,
                                                    globals ? &globals->globals : nullptr)
                 .c_str(),
             stdout);
  return 0;
}
