#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::tools {

// Builds pack archives: the int32 entry count, one 64-byte record per entry (offset, size,
// Shift-JIS name), then the entries' data in the order they were added.
class PackWriter {
 public:
  // Adds an entry; with compress the data is stored as a "ZLC3" container. False (nothing
  // added) when the CP932 name is empty or longer than 55 bytes, or compression fails.
  [[nodiscard]] bool Add(std::string_view cp932Name, std::vector<uint8_t> data,
                         bool compress = false, int level = 9);
  // Adds a host file under the given CP932 name.
  [[nodiscard]] bool AddFile(const std::string& hostPath, std::string_view cp932Name,
                             bool compress = false);
  size_t Count() const { return entries_.size(); }

  // The whole archive; empty when it would not fit 32-bit offsets.
  std::vector<uint8_t> Build() const;
  // Writes the archive to a host path through a temporary file.
  [[nodiscard]] bool Write(const std::string& hostPath) const;

 private:
  struct Entry {
    std::string name;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> entries_;
};

}  // namespace kvr::tools
