/*
 * Fills the global data and the skip map from parsed descriptions, and runs the command line that
 * the writer tools share. The fill functions read values through a ConfigReader, which is given
 * the caller's error for refusals. Skip map entries are also checked against the compiled scripts,
 * through a callback such as the one ScriptFolderTextLines makes. RunWriterTool splits the
 * arguments, has the description parsed and built into bytes, and writes the output last, so a
 * refused description leaves an existing output file alone.
 */
#include "tools/GameFileConfig.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "engine/script/ImageRecordReader.h"
#include "engine/script/ScriptFormat.h"
#include "engine/text/SkipMap.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"

namespace kvr::tools {
namespace {

using Kind = ConfigKey::Kind;

// A name field holds the name and its terminating zero.
constexpr size_t kLongestName = spt::kGlobalNameSize - 1;

// GlobalDataFromConfig asks for these keys by the same strings, so a key added or renamed here
// needs the matching change there.
constexpr ConfigKey kGlobalKeys[] = {
    {.name = "debug",
     .kind = Kind::kBool,
     .meaning = "the game's debug mode: the debugger, its statement texts and the kept window "
                "position (default 0)"},
    {.name = "names",
     .kind = Kind::kTextList,
     .maxBytes = kLongestName,
     .meaning = "the speakers' names, by character index"},
    {.name = "preload",
     .kind = Kind::kTextList,
     .maxBytes = kLongestName,
     .meaning = "scripts loaded at start-up, with their \".spt\" ending; a script that fails to "
                "load then ends the game before it starts instead of when it is first called. The "
                "functions named in the start-up file's `scripts` (init, exit, end, save, load, "
                "start) are loaded at start-up without it"},
};

// The three parts of the form are the three fields SkipMapFromConfig requests, in this order:
// parts[0] is the script, parts[1] the source and parts[2] the line list.
constexpr ConfigKey kSkipMapKeys[] = {
    {.name = "entry",
     .kind = Kind::kRecord,
     .meaning = "one line per script: its name as the engine loads it (\"start.spt\", with the "
                "ending), the name of its source shown by the debugger, and the stored lines of "
                "its text statements, whose read flags the map keeps",
     .form = "SCRIPT | SOURCE | LINE, LINE, ... (stored lines, 0 or more; the list may be empty)"},
};

// Cuts the text at its commas, trims spaces from each piece and converts it to a number of 0 or
// more. "5, 6" appends 5 and 6, and an empty text appends nothing, which is how an entry without
// lines passes.
bool ReadLines(ConfigReader& r, const ConfigText::Value& value, const std::string& text,
               std::vector<SkipMapEntry::Line>& lines) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string number = text.substr(at, end - at);
    // A piece of spaces only becomes empty here: the search finds nothing and the erase takes the
    // whole string. In the next line the failed search plus one wraps to 0, which is a valid
    // position in an empty string.
    number.erase(0, number.find_first_not_of(' '));
    number.erase(number.find_last_not_of(' ') + 1);
    int32_t line = 0;
    if (!r.ConvertInt("entry", value.line, number, 0, std::numeric_limits<int32_t>::max(), line)) {
      return false;
    }
    lines.push_back({line, 0});
    // After the last piece end equals the text's size, so at moves past it and the loop ends.
    at = end + 1;
  }
  return true;
}

}  // namespace

std::span<const ConfigKey> GlobalDataKeys() {
  return kGlobalKeys;
}

std::span<const ConfigKey> SkipMapKeys() {
  return kSkipMapKeys;
}

bool GlobalDataFromConfig(const ConfigText& config, GlobalDataImage& image, ConfigError& error) {
  // Starting from a fresh image keeps values of an earlier call out and leaves the fields without
  // a key, such as bitRow and groupKind, at their defaults.
  image = GlobalDataImage();
  ConfigReader r(config, kGlobalKeys, error);
  bool debug = false;
  if (!r.Bool("debug", debug)) return false;
  image.debugMode = debug ? 1 : 0;
  return r.Texts("names", image.characterNames) && r.Texts("preload", image.preloadScripts);
}

namespace {

// "its text statements are on lines 5, 6, 9" or "it has no text statement".
std::string TextStatementsOn(const std::vector<int32_t>& lines) {
  if (lines.empty()) return "it has no text statement";
  std::string text;
  for (const int32_t line : lines) text += (text.empty() ? "" : ", ") + std::to_string(line);
  return "its text statements are on lines " + text;
}

// Each listed line must hold a text statement of the script, or it would never be marked.
bool CheckEntryLines(ConfigReader& r, int line, const SkipMapEntry& entry,
                     const TextLinesOf& textLines) {
  // The converted name serves the messages only; the lookup below takes the script name in its
  // stored encoding.
  const std::string name = os::Cp932ToUtf8Lossy(entry.scriptName);
  std::string why;
  const std::optional<std::vector<int32_t>> found = textLines(entry.scriptName, &why);
  // The script is looked up even when the entry lists no lines, so an entry for an unreadable
  // script is refused in either case.
  if (!found) return r.Fail(line, "entry", name + ": " + why);
  for (const SkipMapEntry::Line& listed : entry.lines) {
    if (std::find(found->begin(), found->end(), listed.line) != found->end()) continue;
    return r.Fail(line, "entry",
                  name + " line " + std::to_string(listed.line) + " holds no text statement (" +
                      TextStatementsOn(*found) +
                      "; the lines are the stored ones that kvr-disasm shows as \"// line N\")");
  }
  return true;
}

}  // namespace

bool SkipMapFromConfig(const ConfigText& config, const TextLinesOf& textLines, SkipMap& map,
                       ConfigError& error) {
  // Entries are added one by one, so after a refusal the map holds those that came before the bad
  // line. Use it only when the result is true.
  map.entries.clear();
  ConfigReader r(config, kSkipMapKeys, error);
  for (const ConfigText::Value& value : config.All("entry")) {
    std::vector<std::string> parts;
    SkipMapEntry entry;
    // Fields must come first: the conversions index parts[0] to parts[2], which are there only
    // once the value has been split into three.
    if (!r.Fields("entry", value, 3, parts) ||
        !r.ConvertText("entry", value.line, parts[0], entry.scriptName) ||
        !r.ConvertText("entry", value.line, parts[1], entry.sourceName) ||
        !ReadLines(r, value, parts[2], entry.lines)) {
      return false;
    }
    // Tested before the ending, since an empty name would otherwise be reported as lacking ".spt".
    if (entry.scriptName.empty()) return r.Fail(value.line, "entry", "the script name is empty");
    if (!spt::HasScriptEnding(entry.scriptName)) {
      return r.Fail(value.line, "entry",
                    "'" + parts[0] +
                        "' has no \".spt\" ending; the engine looks lines up by "
                        "the name it loads, \"" +
                        parts[0] + ".spt\"");
    }
    if (!CheckEntryLines(r, value.line, entry, textLines)) return false;
    map.entries.push_back(std::move(entry));
  }
  return true;
}

// The returned function holds its own copy of the folder name and so may outlive the argument.
// Nothing is cached: each call finds, reads and decodes the script again.
TextLinesOf ScriptFolderTextLines(const std::string& hostFolder) {
  return [hostFolder](const std::string& script,
                      std::string* why) -> std::optional<std::vector<int32_t>> {
    // The folder arrives as UTF-8 and the script name as Shift-JIS, so the folder is converted
    // before the two are joined into one path.
    const std::optional<std::string> path =
        os::PathResolver::Instance().FindExisting(os::Utf8ToCp932Lossy(hostFolder) + "/" + script);
    std::vector<uint8_t> file;
    if (!path || !HostFiles::Read(*path, &file)) {
      *why = "no such compiled script in " + hostFolder;
      return std::nullopt;
    }
    const auto read =
        ScriptImageFile::ReadScriptFile(file, ImageRecordReader::Mode::kLoad, -1, why);
    if (!read) {
      *why = *path + " is no compiled script: " + *why;
      return std::nullopt;
    }
    std::vector<int32_t> lines;
    for (const ImageStatement& s : read->image.statements) {
      // Lines are collected in statement order, and a line with two text statements appears twice,
      // which does not matter to the search in CheckEntryLines.
      if (s.opcode == spt::kTextLineOpcode) lines.push_back(s.line);
    }
    return lines;
  };
}

namespace {

// Prints only the forms this tool supports, as told by which of its pointers are null, and returns
// exit code 2. Failures in reading, building or writing give 1 instead.
int WriterUsage(const WriterTool& tool) {
  const std::string folder =
      tool.folderOption == nullptr ? "" : "[" + std::string(tool.folderOption) + " FOLDER] ";
  const std::string input = tool.inputFile == nullptr ? "" : std::string(tool.inputFile) + " ";
  std::fprintf(stderr, "usage: %s %sDESCRIPTION %sOUTPUT\n", tool.name, folder.c_str(),
               input.c_str());
  if (tool.withoutDescription != nullptr) std::fprintf(stderr, "       %s OUTPUT\n", tool.name);
  std::fprintf(stderr, "       %s --keys[=markdown]   (the keys of a description)\n", tool.name);
  if (tool.folderOption != nullptr) {
    std::fprintf(stderr, "  %s FOLDER  %s (default: the description's folder)\n", tool.folderOption,
                 tool.folderMeaning);
  }
  return 2;
}

// The command line's words: the folder option taken out, the rest in order.
bool SplitArguments(int argc, char** argv, const WriterTool& tool, std::string& folder,
                    std::vector<std::string>& words) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (tool.folderOption != nullptr && arg == tool.folderOption) {
      // The option as the last word has no folder after it, and the false leads to the usage text.
      if (i + 1 >= argc) return false;
      // The next word is taken as it is, even with a leading dash, and a repeated option replaces
      // the earlier folder.
      folder = argv[++i];
    } else if (arg.starts_with("-")) {
      // Refuses every other word that starts with a dash, so a file with such a name has to be
      // given with a path in front, as in "./-name".
      return false;
    } else {
      words.emplace_back(arg);
    }
  }
  return true;
}

// Reads and builds the description; the refusal or the warnings go to stderr.
bool BuildFromDescription(const WriterTool& tool, const std::string& description,
                          const WriterInputs& inputs, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> text;
  if (!HostFiles::Read(description, &text)) {
    std::fprintf(stderr, "%s: cannot read the description %s\n", tool.name, description.c_str());
    return false;
  }
  ConfigText config;
  ConfigError error;
  std::vector<ConfigError> warnings;
  // The build runs only on a description that parsed. Both steps fill the same error, so one
  // message covers either refusal.
  if (!config.Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                    tool.keys, error) ||
      !tool.build(config, inputs, bytes, error, warnings)) {
    std::fprintf(stderr, "%s\n", error.Format(description).c_str());
    return false;
  }
  // Reached only after a successful build: warnings do not change the result, and those collected
  // by a failed build are not printed.
  for (ConfigError& warning : warnings) {
    warning.message = "warning: " + warning.message;
    std::fprintf(stderr, "%s\n", warning.Format(description).c_str());
  }
  return true;
}

}  // namespace

int RunWriterTool(int argc, char** argv, const WriterTool& tool) {
  // Both key listings are handled before the words are split, because SplitArguments refuses them
  // as unknown options.
  if (argc == 2 && std::string_view(argv[1]) == "--keys") {
    std::fputs(ConfigText::Reference(tool.keys).c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--keys=markdown") {
    std::fputs(ConfigText::MarkdownReference(tool.keys).c_str(), stdout);
    return 0;
  }
  std::string folder;
  std::vector<std::string> words;
  if (!SplitArguments(argc, argv, tool, folder, words)) return WriterUsage(tool);
  // Two words are the description and the output; a tool with an input file expects it as a third
  // word between them.
  const size_t described = tool.inputFile == nullptr ? 2 : 3;
  // A single word is the output path, accepted only from a tool that can write without a
  // description, and not together with a folder.
  const bool bare = words.size() == 1 && folder.empty() && tool.withoutDescription != nullptr;
  if (words.size() != described && !bare) return WriterUsage(tool);
  std::vector<uint8_t> bytes;
  if (bare) {
    bytes = tool.withoutDescription();
  } else {
    WriterInputs inputs;
    // "game/map.txt" gives "game", while a plain "map.txt" has no parent and falls to "." in the
    // next step.
    inputs.folder =
        folder.empty() ? std::filesystem::path(words[0]).parent_path().string() : folder;
    if (inputs.folder.empty()) inputs.folder = ".";
    // The count check above ensures at least two words here. With exactly two the range is empty;
    // with three it holds the input file.
    inputs.files.assign(words.begin() + 1, words.end() - 1);
    if (!BuildFromDescription(tool, words[0], inputs, bytes)) return 1;
  }
  const std::string& output = words.back();
  if (!HostFiles::Write(output, bytes)) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool.name, output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kvr::tools
