// kvr-pack: writes, lists and extracts pack archives, and converts single data files.
//   kvr-pack create [-z] ARCHIVE FILE_OR_FOLDER...   (-z: store entries as ZLC3, animated
//                                                     pictures as they are)
//   kvr-pack list ARCHIVE
//   kvr-pack extract [-k] ARCHIVE FOLDER             (-k: keep ZLC3 entries packed)
//   kvr-pack compress IN OUT [LEVEL]                 (ZLC3 container, level 0-9, default 9;
//                                                     an animated picture is refused)
//   kvr-pack uncompress IN OUT
//   kvr-pack scramble IN OUT [ROW [KIND]]            (row 0-7, default 3; kind 0-2, default 1)
//   kvr-pack unscramble IN OUT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "tools/DataFileTool.h"
#include "tools/PackTool.h"

namespace {

using kvr::tools::DataFileTool;
using kvr::tools::PackTool;

int Usage() {
  std::fprintf(stderr,
               "usage: kvr-pack create [-z] ARCHIVE FILE_OR_FOLDER...\n"
               "       kvr-pack list ARCHIVE\n"
               "       kvr-pack extract [-k] ARCHIVE FOLDER\n"
               "       kvr-pack compress IN OUT [LEVEL]\n"
               "       kvr-pack uncompress IN OUT\n"
               "       kvr-pack scramble IN OUT [ROW [KIND]]\n"
               "       kvr-pack unscramble IN OUT\n");
  return 2;
}

int Report(bool ok, const std::string& what) {
  if (ok) return 0;
  std::fprintf(stderr, "kvr-pack: %s\n", what.c_str());
  return 1;
}

// Reads an optional integer argument; false when it is present but not a number in range.
bool IntArgument(const std::vector<std::string>& args, size_t index, int low, int high,
                 int* value) {
  if (index >= args.size()) return true;
  char* end = nullptr;
  long parsed = std::strtol(args[index].c_str(), &end, 10);
  if (end == args[index].c_str() || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Takes the command's leading flag (when given) off the arguments. False, with the reason
// printed, when any argument left looks like an option: a name starting with '-' is never taken
// for an archive or a file (write "./-name" for such a file).
bool TakeOptions(const std::string& command, const char* flag, std::vector<std::string>& args,
                 bool* given) {
  if (flag != nullptr && !args.empty() && args[0] == flag) {
    *given = true;
    args.erase(args.begin());
  }
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "kvr-pack: unknown option '%s' for %s\n", arg.c_str(), command.c_str());
      return false;
    }
  }
  return true;
}

int Create(std::vector<std::string> args) {
  bool compress = false;
  if (!TakeOptions("create", "-z", args, &compress)) return Usage();
  if (args.size() < 2) return Usage();
  std::vector<PackTool::Input> inputs;
  std::vector<PackTool::Input> kept;
  std::string why;
  bool ok = PackTool::CollectInputs({args.begin() + 1, args.end()}, &inputs, &why, args[0]) &&
            PackTool::Create(args[0], inputs, compress, &why, &kept);
  if (ok) std::printf("%zu entries\n", inputs.size());
  for (const PackTool::Input& input : kept) {
    std::printf(
        "%s: stored uncompressed: an animated picture, whose animation the engine reads "
        "from the end of the entry as stored\n",
        os::Cp932ToUtf8Lossy(input.name).c_str());
  }
  return Report(ok, why);
}

int List(std::vector<std::string> args) {
  if (!TakeOptions("list", nullptr, args, nullptr) || args.size() != 1) return Usage();
  std::vector<PackEntry> entries;
  std::string why;
  bool ok = PackTool::List(args[0], &entries, &why);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::printf("%6zu %10u %10u  %s\n", i, entries[i].offset, entries[i].size,
                os::Cp932ToUtf8Lossy(entries[i].Name()).c_str());
  }
  return Report(ok, why);
}

int Extract(std::vector<std::string> args) {
  bool keep = false;
  if (!TakeOptions("extract", "-k", args, &keep) || args.size() != 2) return Usage();
  std::string why;
  return Report(PackTool::Extract(args[0], args[1], !keep, &why), why);
}

int Convert(const std::string& command, const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  const std::string& in = args[0];
  const std::string& out = args[1];
  int level = 9;
  int row = 3;
  int kind = 1;
  if (command == "compress") {
    if (args.size() > 3 || !IntArgument(args, 2, 0, 9, &level)) return Usage();
    if (DataFileTool::IsAnimatedPicture(in)) {
      return Report(false, in + ": an animated picture: the engine reads its animation from the "
                                "end of the file as stored, which a ZLC3 container would hide; "
                                "leave it uncompressed");
    }
    return Report(DataFileTool::CompressFile(in, out, level), in + ": cannot compress");
  }
  if (command == "uncompress" && args.size() == 2) {
    return Report(DataFileTool::UncompressFile(in, out), in + ": not a valid ZLC3 container");
  }
  if (command == "scramble") {
    if (args.size() > 4 || !IntArgument(args, 2, 0, 7, &row) ||
        !IntArgument(args, 3, 0, 255, &kind)) {
      return Usage();
    }
    return Report(DataFileTool::ScrambleFile(in, out, row, kind), in + ": cannot scramble");
  }
  if (command == "unscramble" && args.size() == 2) {
    return Report(DataFileTool::UnscrambleFile(in, out), in + ": not a scrambled image");
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "create") return Create(args);
  if (command == "list") return List(args);
  if (command == "extract") return Extract(args);
  return Convert(command, args);
}
