/*
 * Finds the user's folders by trying sources in order of preference and falling back to a fixed
 * name under the home folder. Environment variables come first; Home then asks the account
 * database, and Documents reads the user-dirs.dirs file. The paths are only worked out, not
 * checked for existence or created.
 */
#include "platform/os/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/HostFile.h"

namespace os {
namespace {

// Far more than a settings file of a few lines holds.
constexpr size_t kMaxUserDirsBytes = 1 << 20;

// An empty or relative value counts as unset, so callers go on to their next source.
std::optional<std::filesystem::path> AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path.
std::optional<std::filesystem::path> DocumentsFromUserDirs(const std::filesystem::path& file) {
  HostFile in;
  std::string text;
  if (!in.Open(file.string(), HostFile::Mode::kRead) || !in.ReadToEnd(&text, kMaxUserDirsBytes)) {
    return std::nullopt;
  }
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The key includes the opening quote, and the length check keeps that quote from passing as
    // the closing one. For XDG_DOCUMENTS_DIR="$HOME/Docs", 30 characters less the 19 of the key
    // and the final quote leave the 10 of $HOME/Docs.
    if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    constexpr std::string_view kHome = "$HOME";
    // Joined as text: the rest starts with a slash, and joining it as a path would discard the
    // home folder.
    if (value.rfind(kHome, 0) == 0)
      return UserFolders::Home().string() + value.substr(kHome.size());
    // Any other relative value is passed over, and later lines are still tried.
    if (!value.empty() && value[0] == '/') return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path UserFolders::Home() {
  if (std::optional<std::filesystem::path> home = AbsoluteFromEnvironment("HOME")) return *home;
  passwd entry{};
  passwd* account = nullptr;
  // Holds the strings that entry points to, so it must live until pw_dir has been copied into the
  // returned path.
  std::vector<char> buffer(16384);
  // A return of 0 with a null account means the user has no entry, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &account) == 0 &&
      account != nullptr && account->pw_dir != nullptr) {
    return account->pw_dir;
  }
  return "/";
}

std::filesystem::path UserFolders::ConfigHome() {
  if (std::optional<std::filesystem::path> config = AbsoluteFromEnvironment("XDG_CONFIG_HOME")) {
    return *config;
  }
  return Home() / ".config";
}

std::filesystem::path UserFolders::CacheHome() {
  if (std::optional<std::filesystem::path> cache = AbsoluteFromEnvironment("XDG_CACHE_HOME")) {
    return *cache;
  }
  return Home() / ".cache";
}

std::filesystem::path UserFolders::Documents() {
  if (std::optional<std::filesystem::path> documents =
          AbsoluteFromEnvironment("XDG_DOCUMENTS_DIR")) {
    return *documents;
  }
  // Looked up through ConfigHome, so a moved config folder is respected here too.
  if (std::optional<std::filesystem::path> documents =
          DocumentsFromUserDirs(ConfigHome() / "user-dirs.dirs")) {
    return *documents;
  }
  return Home() / "Documents";
}

}  // namespace os
