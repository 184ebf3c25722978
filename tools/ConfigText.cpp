#include "tools/ConfigText.h"

namespace kvr::tools {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool ConfigText::Parse(std::string_view text, std::string& why) {
  values_.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      why = "line " + std::to_string(lineNumber) + ": expected key = value";
      return false;
    }
    values_[std::string(Trim(line.substr(0, equals)))].emplace_back(Trim(line.substr(equals + 1)));
  }
  return true;
}

std::string ConfigText::Get(const std::string& key, const std::string& fallback) const {
  const auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second.back();
}

const std::vector<std::string>& ConfigText::All(const std::string& key) const {
  static const std::vector<std::string> none;
  const auto it = values_.find(key);
  return it == values_.end() ? none : it->second;
}

std::vector<std::string> ConfigText::SplitList(std::string_view value) {
  std::vector<std::string> parts;
  if (Trim(value).empty()) return parts;
  while (true) {
    const auto bar = value.find('|');
    parts.emplace_back(Trim(value.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    value = value.substr(bar + 1);
  }
  return parts;
}

}  // namespace kvr::tools
