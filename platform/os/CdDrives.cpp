#include "platform/os/CdDrives.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/os/HostFile.h"

namespace os {
namespace {

// Far more than the mount table of any machine holds.
constexpr size_t kMaxMountTableBytes = 16 << 20;

// Mount tables escape space, tab, newline and backslash as a backslash and three octal digits.
std::string DecodeMountField(std::string_view field) {
  std::string decoded;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                       field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                       field[i + 3] >= '0' && field[i + 3] <= '7';
    if (!octal) {
      decoded += field[i];
      continue;
    }
    decoded += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                 (field[i + 3] - '0'));
    i += 3;
  }
  return decoded;
}

std::string SettingFromEnvironment() {
  const char* setting = std::getenv("KVR_CD_ROOT");
  return setting != nullptr ? setting : "";
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

CdDrives::CdDrives() : CdDrives(SettingFromEnvironment(), "/proc/self/mounts") {}

CdDrives::CdDrives(std::string configuredRoot, std::string mountTable)
    : mountTable(std::move(mountTable)) {
  // A relative setting means the folder where the engine was started, not wherever the current
  // folder happens to be when the CD is looked for.
  std::error_code error;
  if (!configuredRoot.empty()) {
    this->configuredRoot = std::filesystem::absolute(configuredRoot, error).string();
  }
}

std::vector<std::string> CdDrives::OpticalMountPoints(std::string_view table) {
  std::vector<std::string> points;
  size_t start = 0;
  while (start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    std::istringstream line(std::string(table.substr(start, end - start)));
    start = end + 1;
    std::string device, mountPoint, type;
    if (!(line >> device >> mountPoint >> type)) continue;
    if (type == "iso9660" || type == "udf") points.push_back(DecodeMountField(mountPoint));
  }
  return points;
}

std::vector<std::string> CdDrives::Roots() const {
  std::vector<std::string> roots;
  if (!configuredRoot.empty()) roots.push_back(WithTrailingSlash(configuredRoot));
  // A table that cannot be read lists no drive: the configured root is all there is.
  HostFile in;
  std::string table;
  if (!in.Open(mountTable, HostFile::Mode::kRead) || !in.ReadToEnd(&table, kMaxMountTableBytes)) {
    return roots;
  }
  for (std::string& point : OpticalMountPoints(table)) {
    roots.push_back(WithTrailingSlash(std::move(point)));
  }
  return roots;
}

}  // namespace os
