/*
 * Checks how the configuration, documents and cache folders follow from environment variables and
 * from user-dirs.dirs. Each test points HOME at a fresh temporary folder and sets or removes the
 * XDG variables its answer depends on. The environment belongs to the whole process, so no other
 * thread may change it while a test runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/UserFolders.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"

namespace os {
namespace {

// Sets environment variables for one test and puts the old values back after it.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const char* value) {
    // The pointer from getenv may stop being valid once setenv runs, so the old value is copied
    // into saved before the change. An empty optional records a variable that was not set, which
    // differs from one set to an empty string.
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(UserFoldersTest, DocumentsFollowTheXdgUserDirectories) {
  TempFolder folder;
  // Declared after folder and so destroyed before it: HOME stops naming the temporary folder while
  // that folder object still exists.
  ScopedEnvironment environment;
  environment.Set("HOME", folder.Path().c_str());
  environment.Set("XDG_CONFIG_HOME", nullptr);
  environment.Set("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(UserFolders::ConfigHome(), folder / ".config");
  EXPECT_EQ(UserFolders::Documents(), folder / "Documents");

  std::filesystem::create_directories(folder / ".config");
  std::ofstream(folder / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                   << "XDG_DOCUMENTS_DIR=\"$HOME/書類\"\n";
  // The same call gave the default a moment ago, so the file is looked at afresh. The comment and
  // the desktop line are passed over, and $HOME becomes the value set above.
  EXPECT_EQ(UserFolders::Documents(), folder / "書類");

  environment.Set("XDG_DOCUMENTS_DIR", "/srv/documents");
  // The file still names 書類, so this shows that the variable goes before the file.
  EXPECT_EQ(UserFolders::Documents(), "/srv/documents");
  environment.Set("XDG_CONFIG_HOME", "/srv/config");
  EXPECT_EQ(UserFolders::ConfigHome(), "/srv/config");
}

// A user-dirs.dirs that is no regular file is never waited on: the documents are where they are
// without one.
TEST(UserFoldersTest, AUserDirsThatIsNoFileGivesTheDefaultDocuments) {
  Watchdog watchdog(std::chrono::seconds(60));
  for (const special_files::Special& special : special_files::kSpecials) {
    SCOPED_TRACE(special.problem);
    watchdog.Step(special.problem);
    TempFolder folder;
    ScopedEnvironment environment;
    environment.Set("HOME", folder.Path().c_str());
    environment.Set("XDG_CONFIG_HOME", nullptr);
    environment.Set("XDG_DOCUMENTS_DIR", nullptr);
    std::filesystem::create_directories(folder / ".config");
    // Keeps what Make returns alive until the check below is done.
    const auto socket = special_files::Make(special.kind, folder / ".config/user-dirs.dirs");
    EXPECT_EQ(UserFolders::Documents(), folder / "Documents");
  }
}

TEST(UserFoldersTest, TheCacheFolderFollowsXdgCacheHomeWhenItIsAbsolute) {
  TempFolder folder;
  ScopedEnvironment environment;
  environment.Set("HOME", folder.Path().c_str());
  environment.Set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(UserFolders::CacheHome(), folder / ".cache");
  // The XDG rules accept only absolute paths, so a relative one counts as not set and the default
  // under HOME applies.
  environment.Set("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(UserFolders::CacheHome(), folder / ".cache");
  environment.Set("XDG_CACHE_HOME", "/srv/cache");
  EXPECT_EQ(UserFolders::CacheHome(), "/srv/cache");
}

}  // namespace
}  // namespace os
