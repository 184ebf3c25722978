// The user's key that seals the commit files of saves: made once, the user's alone, never one a
// game could reach; and a commit it cannot check is left as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/CommitKey.h"
#include "platform/os/ReplacementGroup.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// XDG_CONFIG_HOME pointed at a folder of the test's own while it lasts.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() { ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Made at the first use, 32 bytes readable by the user alone in a folder of the user's alone;
// the same key afterwards, and the seal of one text differs from another's.
TEST(CommitKeyTest, TheKeyIsMadeOnceAndIsTheUsersAlone) {
  TempFolder config;
  const ConfigHome home(config.Path());
  const fs::path key = fs::path(config.Path()) / "kvr/commit.key";
  std::string why;
  EXPECT_FALSE(os::CommitKey::ForReading(&why));
  const std::string seal = os::CommitKey::ForWriting().Seal("text");
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_EQ(ModeOf(key.parent_path()), 0700u);
  EXPECT_EQ(seal.size(), 64u);
  EXPECT_EQ(os::CommitKey::ForWriting().Seal("text"), seal);
  ASSERT_TRUE(os::CommitKey::ForReading(&why)) << why;
  EXPECT_TRUE(os::CommitKey::ForReading(&why)->Opens("text", seal));
  EXPECT_FALSE(os::CommitKey::ForReading(&why)->Opens("text2", seal));
}

// A key file others could read, and one inside a folder a game names files in, are not used:
// the process seals with a key of its own, which no file holds.
TEST(CommitKeyTest, AKeyOthersOrAGameCouldReachIsNotUsed) {
  TempFolder config;
  const ConfigHome home(config.Path());
  const fs::path key = fs::path(config.Path()) / "kvr/commit.key";
  const std::string seal = os::CommitKey::ForWriting().Seal("text");
  EXPECT_NE(os::CommitKey::ForWriting({config.Path()}).Seal("text"), seal);
  ::chmod(key.c_str(), 0644);
  std::string why;
  EXPECT_FALSE(os::CommitKey::ForReading(&why));
  EXPECT_NE(why.find("readable by no one else"), std::string::npos) << why;
  EXPECT_NE(os::CommitKey::ForWriting().Seal("text"), seal);
}

// A commit left unfinished whose key is gone (or was replaced) cannot be checked: it is refused,
// saying so, and it stays with every file it names; nothing is lost.
TEST(CommitKeyTest, ACommitWhoseKeyIsGoneIsLeftAsItIs) {
  TempFolder config;
  const ConfigHome home(config.Path());
  TempFolder game;
  const std::string thumbs = game / "Thumbs";
  fs::create_directories(thumbs);
  std::ofstream(game / "a.dat") << "old a";
  std::ofstream(game / "a.dat.slot01") << "new a";
  std::ofstream(thumbs + "/slot01.staging") << cutsave::Journal("game a.dat\n");
  std::ofstream(thumbs + "/slot01.commit")
      << cutsave::Manifest(cutsave::ReplaceLine("game", "a.dat", "new a"));
  fs::remove(fs::path(config.Path()) / "kvr/commit.key");
  const std::vector<std::string> before = FolderSnapshot(game.Path());
  os::ReplacementScope scope;
  scope.AddRoot("slots", thumbs);
  scope.AddRoot("game", game.Path());
  os::ReplacementGroup group(thumbs, "slot01", std::move(scope));
  EXPECT_EQ(group.Recover(), os::ReplacementGroup::Recovery::kFailed);
  EXPECT_NE(group.FailedReason().find("seal"), std::string::npos) << group.FailedReason();
  EXPECT_EQ(FolderSnapshot(game.Path()), before);
}

}  // namespace
