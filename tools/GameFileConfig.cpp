#include "tools/GameFileConfig.h"

#include <cstdio>
#include <limits>

#include "engine/script/ScriptFormat.h"
#include "engine/text/SkipMap.h"
#include "tools/HostFiles.h"

namespace kvr::tools {
namespace {

using Kind = ConfigKey::Kind;

// A name field holds the name and its terminating zero.
constexpr size_t kLongestName = spt::kGlobalNameSize - 1;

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
     .meaning = "scripts loaded at start-up, with their \".spt\" ending"},
};

constexpr ConfigKey kSkipMapKeys[] = {
    {.name = "entry",
     .kind = Kind::kRecord,
     .meaning = "one line per script: its name, the name of its source shown by the debugger, "
                "and the source lines of its text lines, whose read flags the map keeps",
     .form = "SCRIPT | SOURCE | LINE, LINE, ... (lines 1 or more; the list may be empty)"},
};

bool ReadLines(ConfigReader& r, const ConfigText::Value& value, const std::string& text,
               std::vector<SkipMapEntry::Line>& lines) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string number = text.substr(at, end - at);
    number.erase(0, number.find_first_not_of(' '));
    number.erase(number.find_last_not_of(' ') + 1);
    int32_t line = 0;
    if (!r.ConvertInt("entry", value.line, number, 1, std::numeric_limits<int32_t>::max(), line)) {
      return false;
    }
    lines.push_back({line, 0});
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
  image = GlobalDataImage();
  ConfigReader r(config, kGlobalKeys, error);
  bool debug = false;
  if (!r.Bool("debug", debug)) return false;
  image.debugMode = debug ? 1 : 0;
  return r.Texts("names", image.characterNames) && r.Texts("preload", image.preloadScripts);
}

bool SkipMapFromConfig(const ConfigText& config, SkipMap& map, ConfigError& error) {
  map.entries.clear();
  ConfigReader r(config, kSkipMapKeys, error);
  for (const ConfigText::Value& value : config.All("entry")) {
    std::vector<std::string> parts;
    SkipMapEntry entry;
    if (!r.Fields("entry", value, 3, parts) ||
        !r.ConvertText("entry", value.line, parts[0], entry.scriptName) ||
        !r.ConvertText("entry", value.line, parts[1], entry.sourceName) ||
        !ReadLines(r, value, parts[2], entry.lines)) {
      return false;
    }
    if (entry.scriptName.empty()) return r.Fail(value.line, "entry", "the script name is empty");
    map.entries.push_back(std::move(entry));
  }
  return true;
}

int RunWriterTool(int argc, char** argv, const WriterTool& tool) {
  if (argc == 2 && std::string_view(argv[1]) == "--keys") {
    std::fputs(ConfigText::Reference(tool.keys).c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--keys=markdown") {
    std::fputs(ConfigText::MarkdownReference(tool.keys).c_str(), stdout);
    return 0;
  }
  const bool described = argc == 3;
  if (!described && !(argc == 2 && tool.withoutDescription != nullptr && argv[1][0] != '-')) {
    std::fprintf(stderr, "usage: %s DESCRIPTION OUTPUT\n", tool.name);
    if (tool.withoutDescription != nullptr) std::fprintf(stderr, "       %s OUTPUT\n", tool.name);
    std::fprintf(stderr, "       %s --keys[=markdown]   (the keys of a description)\n", tool.name);
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (described) {
    std::vector<uint8_t> text;
    if (!HostFiles::Read(argv[1], &text)) {
      std::fprintf(stderr, "%s: cannot read the description %s\n", tool.name, argv[1]);
      return 1;
    }
    ConfigText config;
    ConfigError error;
    if (!config.Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                      tool.keys, error) ||
        !tool.build(config, bytes, error)) {
      std::fprintf(stderr, "%s\n", error.Format(argv[1]).c_str());
      return 1;
    }
  } else {
    bytes = tool.withoutDescription();
  }
  const char* output = argv[argc - 1];
  if (!HostFiles::Write(output, bytes)) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool.name, output);
    return 1;
  }
  return 0;
}

}  // namespace kvr::tools
