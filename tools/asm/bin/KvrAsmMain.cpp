// kvr-asm: compiles an assembler source into a ".spt" script image or into "global.dat".

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "tools/HostFiles.h"
#include "tools/NumberText.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"
#include "tools/asm/StatementReference.h"

namespace {

// Printed by main after ParseArguments has given its reason. The ranges for --row and --kind are
// repeated there as the limits passed to NumberOption, so change both together.
void Usage() {
  std::fprintf(stderr,
               "usage: kvr-asm [options] SOURCE\n"
               "       kvr-asm --statements[=markdown]   (the statement reference: every\n"
               "                statement's opcode, name, arguments and result register)\n"
               "  -o FILE       output file (default: SOURCE with \".spt\", or \"global.dat\"\n"
               "                beside it for global data)\n"
               "  -d            compile statement texts in (the game's DebugMode)\n"
               "  -I DIR        another folder to search for included files\n"
               "  --row N       scramble bit row 0-7 (default 3)\n"
               "  --kind N      scramble byte groups 0-255: 0 pairs, 1 fours, 2 eights (default),\n"
               "                other values no shuffle\n"
               "  --zlc3        pack the file in a ZLC3 container\n");
}

// An empty file gives an empty string, and only a failed read gives nullopt; the include search
// relies on that difference to go on to the next folder.
std::optional<std::string> ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!kvr::tools::HostFiles::Read(path, &bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// The command line of one run.
struct Arguments {
  std::string source;
  std::string output;
  std::vector<std::string> includeDirs;
  kvr::tools::AsmOptions options;
  kvr::tools::ScrambleSettings scramble;
  enum class Reference { kNone, kText, kMarkdown } reference = Reference::kNone;
};

// A numeric option's value; false (with the reason printed) when it is no number in range.
bool NumberOption(const std::string& option, const std::string& value, int64_t min, int64_t max,
                  int32_t& out) {
  if (kvr::tools::ParseIntInRange(value, min, max, out) == kvr::tools::NumberCheck::kOk) {
    return true;
  }
  // The casts match %lld on platforms where int64_t is not long long. For "--row 8" the line
  // reads: kvr-asm: --row takes a number 0-7, not '8'.
  std::fprintf(stderr, "kvr-asm: %s takes a number %lld-%lld, not '%s'\n", option.c_str(),
               static_cast<long long>(min), static_cast<long long>(max), value.c_str());
  return false;
}

// False (with the reason printed) on an unknown option, a missing or bad value or a second
// source.
bool ParseArguments(int argc, char** argv, Arguments& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that takes a value must be listed here, because this check is what keeps each
    // argv[++i] below within argc. The next word is taken as the value even if it starts with '-'.
    const bool valued = arg == "-o" || arg == "-I" || arg == "--row" || arg == "--kind";
    if (valued && i + 1 >= argc) {
      std::fprintf(stderr, "kvr-asm: %s needs a value\n", arg.c_str());
      return false;
    }
    if (arg == "-o") {
      out.output = argv[++i];
    } else if (arg == "-I") {
      // Folders add up in the order given, which is their search order, while a repeated -o
      // replaces the earlier one.
      out.includeDirs.push_back(argv[++i]);
    } else if (arg == "--row") {
      if (!NumberOption(arg, argv[++i], 0, 7, out.scramble.row)) return false;
    } else if (arg == "--kind") {
      // The kind is stored in one header byte: 0 to 2 shuffle, other values do not.
      if (!NumberOption(arg, argv[++i], 0, 255, out.scramble.kind)) return false;
    } else if (arg == "-d") {
      out.options.debugMode = true;
    } else if (arg == "--zlc3") {
      out.scramble.zlc3 = true;
    } else if (arg == "--statements") {
      out.reference = Arguments::Reference::kText;
    } else if (arg == "--statements=markdown") {
      out.reference = Arguments::Reference::kMarkdown;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "kvr-asm: unknown option '%s'\n", arg.c_str());
      return false;
    } else if (!out.source.empty()) {
      std::fprintf(stderr, "kvr-asm: one source at a time ('%s' and '%s')\n", out.source.c_str(),
                   arg.c_str());
      return false;
    } else {
      out.source = arg;
    }
  }
  // A reference request needs no source; if one is given as well, main prints the reference and
  // does not read it.
  if (out.source.empty() && out.reference == Arguments::Reference::kNone) {
    std::fprintf(stderr, "kvr-asm: no source given\n");
    return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when a file cannot be read or written or the source does
// not assemble, and 0 otherwise. Warnings do not change the exit code.
int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    Usage();
    return 2;
  }
  if (args.reference != Arguments::Reference::kNone) {
    const std::string text = args.reference == Arguments::Reference::kText
                                 ? kvr::tools::StatementReference::Text()
                                 : kvr::tools::StatementReference::Markdown();
    // The reference goes to stdout, apart from the messages on stderr, so that it can be
    // redirected into a file. fputs adds no line end of its own; the text already has one.
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  const std::string& source = args.source;
  std::string& output = args.output;
  std::vector<std::string>& includeDirs = args.includeDirs;
  kvr::tools::AsmOptions& options = args.options;
  const kvr::tools::ScrambleSettings& scramble = args.scramble;
  const auto text = ReadText(source);
  if (!text) {
    std::fprintf(stderr, "kvr-asm: cannot read %s\n", source.c_str());
    return 1;
  }
  const std::filesystem::path sourcePath(source);
  // The source's own folder goes in front, so it is searched before the -I folders. For a bare
  // file name the parent path is empty, and joining it with an included name leaves that name
  // relative to the current folder.
  includeDirs.insert(includeDirs.begin(), sourcePath.parent_path().string());
  options.fileName = source;
  // The first folder with a readable file of that name wins. The list is captured by reference, so
  // args has to outlive the Assemble call that is given this function.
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
  for (const kvr::tools::AsmError& warning : result->warnings) {
    std::fprintf(stderr, "%s\n", warning.FormatWarning().c_str());
  }
  // The default name has to wait until here, as only the assembled result tells whether the source
  // holds global data. For "scenes/a.txt" it is "scenes/a.spt", or "scenes/global.dat" for global
  // data.
  if (output.empty()) {
    output = result->isGlobalData
                 ? (sourcePath.parent_path() / "global.dat").string()
                 : std::filesystem::path(source).replace_extension(".spt").string();
  }
  // A script image is built with the debug mode the result reports, not with the -d option
  // directly; global data takes none. The scramble settings, --zlc3 included, are passed for both
  // kinds.
  const auto bytes =
      result->isGlobalData
          ? kvr::tools::ScriptImageFile::Global(result->global, scramble)
          : kvr::tools::ScriptImageFile::Script(result->script, result->debugMode, scramble);
  // Nothing is written by main before this point, so a source that fails to assemble does not
  // reach the output file.
  if (!kvr::tools::HostFiles::Write(output, bytes)) {
    std::fprintf(stderr, "kvr-asm: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
