#include "platform/video/DriverCodeCache.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/UserFolders.h"

namespace video {
namespace {

constexpr std::string_view kHeading = "kvr driver code 1\n";

// The driver reads a variable it is told to look at as true unless it says no.
bool SetToTrue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  static constexpr std::array<std::string_view, 7> kNo = {"n", "no",    "0",    "f",
                                                          "F", "false", "FALSE"};
  for (const std::string_view no : kNo) {
    if (no == value) return false;
  }
  return true;
}

// Where the running program lies: each program (an installed engine, a build of it) keeps its
// own record.
std::string ProgramPath() {
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  return std::string(path.data(), static_cast<size_t>(length));
}

// This build of the program: a rebuild changes its file, and with it the code the driver
// generates for its programs.
std::string ProgramIdentity() {
  os::HostFile program;
  os::FileIdentity identity;
  if (!program.Open("/proc/self/exe", os::HostFile::Mode::kRead) ||
      !program.GetIdentity(&identity)) {
    return {};
  }
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode) + ":" +
         std::to_string(identity.size) + ":" + std::to_string(identity.mtimeSec) + "." +
         std::to_string(identity.mtimeNsec);
}

// 64-bit FNV-1a, in hexadecimal: a file name for a path.
std::string NameFor(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
  }
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));
  return hex.data();
}

}  // namespace

DriverCodeCache::DriverCodeCache(const std::string& deviceDescription)
    : DriverCodeCache(deviceDescription, os::UserFolders::CacheHome() / "kvr" /
                                             ("driver-code-" + NameFor(ProgramPath()))) {}

DriverCodeCache::DriverCodeCache(const std::string& deviceDescription, std::filesystem::path file)
    : file_(std::move(file)) {
  const std::string program = ProgramIdentity();
  // Without a name for the driver or the build nothing read could be trusted.
  if (!deviceDescription.empty() && !program.empty()) {
    record_ = std::string(kHeading) + deviceDescription + "\n" + program + "\n";
  }
}

bool DriverCodeCache::DriverKeepsCode() {
  return !SetToTrue("MESA_SHADER_CACHE_DISABLE") && !SetToTrue("MESA_GLSL_CACHE_DISABLE");
}

bool DriverCodeCache::HoldsFirstFrames() const {
  if (record_.empty()) return false;
  os::HostFile file;
  if (!file.Open(file_.string(), os::HostFile::Mode::kReadNoLink)) return false;
  // One byte more than the record: a longer file is not it.
  std::string text(record_.size() + 1, '\0');
  return file.Read(text.data(), text.size()) == static_cast<int64_t>(record_.size()) &&
         text.compare(0, record_.size(), record_) == 0;
}

bool DriverCodeCache::NoteFirstFramesDrawn() const {
  if (record_.empty()) return false;
  (void)os::FileSystem::MakeDirectories(file_.parent_path().string());
  os::HostFile file;
  return file.Open(file_.string(), os::HostFile::Mode::kWriteNoLink) &&
         file.Write(record_.data(), record_.size()) == static_cast<int64_t>(record_.size());
}

}  // namespace video
