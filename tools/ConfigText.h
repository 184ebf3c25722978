#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::tools {

// The small "key = value" text that the game-data writer tools read. '#' starts a comment; a key
// may repeat (its values are kept in order). List values are separated by '|'.
class ConfigText {
 public:
  [[nodiscard]] bool Parse(std::string_view text, std::string& why);

  bool Has(const std::string& key) const { return values_.count(key) != 0; }
  // The last value of a key, or `fallback`.
  std::string Get(const std::string& key, const std::string& fallback = "") const;
  const std::vector<std::string>& All(const std::string& key) const;

  static std::vector<std::string> SplitList(std::string_view value);

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

}  // namespace kvr::tools
