#include "tools/GameFileConfig.h"

#include <charconv>
#include <cstdio>

#include "engine/text/SkipMap.h"
#include "platform/os/CodePage.h"
#include "tools/HostFiles.h"

namespace kvr::tools {
namespace {

bool ToSjis(const std::string& utf8, std::string& out, std::string& why) {
  auto converted = os::Utf8ToCp932(utf8);
  if (!converted) {
    why = "text has characters outside Shift-JIS: " + utf8;
    return false;
  }
  out = std::move(*converted);
  return true;
}

bool SjisList(const std::string& value, std::vector<std::string>& out, std::string& why) {
  out.clear();
  for (const auto& part : ConfigText::SplitList(value)) {
    out.emplace_back();
    if (!ToSjis(part, out.back(), why)) return false;
  }
  return true;
}

bool ParseLines(const std::string& text, std::vector<SkipMapEntry::Line>& lines) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string number = text.substr(at, end - at);
    number.erase(0, number.find_first_not_of(' '));
    number.erase(number.find_last_not_of(' ') + 1);
    int32_t line = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), line);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return false;
    lines.push_back({line, 0});
    at = end + 1;
  }
  return true;
}

}  // namespace

bool GlobalDataFromConfig(const ConfigText& config, GlobalDataImage& image, std::string& why) {
  image = GlobalDataImage();
  image.debugMode = config.Get("debug", "0") == "0" ? 0 : 1;
  return SjisList(config.Get("names"), image.characterNames, why) &&
         SjisList(config.Get("preload"), image.preloadScripts, why);
}

bool SkipMapFromConfig(const ConfigText& config, SkipMap& map, std::string& why) {
  map.entries.clear();
  for (const auto& value : config.All("entry")) {
    auto parts = ConfigText::SplitList(value);
    parts.resize(3);
    SkipMapEntry entry;
    if (!ToSjis(parts[0], entry.scriptName, why) || !ToSjis(parts[1], entry.sourceName, why)) {
      return false;
    }
    if (!ParseLines(parts[2], entry.lines)) {
      why = "entry: bad line list: " + parts[2];
      return false;
    }
    map.entries.push_back(std::move(entry));
  }
  return true;
}

int RunWriterTool(int argc, char** argv, const char* toolName,
                  bool (*build)(const ConfigText&, std::vector<uint8_t>&, std::string&)) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION.txt OUTPUT\n", toolName);
    return 2;
  }
  std::vector<uint8_t> text;
  ConfigText config;
  std::vector<uint8_t> bytes;
  std::string why = "cannot read the description";
  if (!HostFiles::Read(argv[1], &text) ||
      !config.Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                    why) ||
      !build(config, bytes, why)) {
    std::fprintf(stderr, "%s: %s: %s\n", toolName, argv[1], why.c_str());
    return 1;
  }
  if (!HostFiles::Write(argv[2], bytes)) {
    std::fprintf(stderr, "%s: cannot write %s\n", toolName, argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace kvr::tools
