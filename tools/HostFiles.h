#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::tools {

// Whole-file reads and writes by host (UTF-8) path, for the tools and the tests that build
// fixtures with them.
class HostFiles {
 public:
  [[nodiscard]] static bool Read(const std::string& hostPath, std::vector<uint8_t>* out);
  // Creates or truncates the file; the parent folder must exist.
  [[nodiscard]] static bool Write(const std::string& hostPath, std::span<const uint8_t> bytes);
  [[nodiscard]] static bool WriteText(const std::string& hostPath, std::string_view text);
};

}  // namespace kvr::tools
