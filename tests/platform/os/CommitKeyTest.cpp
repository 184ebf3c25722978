// The user's key that seals the commit files of saves: made once, the user's alone, each seal
// bound to a folder, a slot and a save's generation; and a commit it cannot check is left as it
// is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/CommitKey.h"
#include "platform/os/ReplacementGroup.h"
#include "tests/support/ConfigHome.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

os::CommitKey Key() {
  std::string why;
  std::optional<os::CommitKey> key = os::CommitKey::ForWriting(&why);
  EXPECT_TRUE(key) << why;
  return *key;
}

// Made at the first use, 32 bytes readable by the user alone in a folder of the user's alone;
// the same key afterwards. A seal opens only for the text, the purpose and every field of the
// binding it was made for.
TEST(CommitKeyTest, TheKeyIsMadeOnceAndIsTheUsersAlone) {
  TempFolder config;
  const ConfigHome home(config.Path());
  const fs::path key = fs::path(config.Path()) / "kvr/commits/commit.key";
  EXPECT_EQ(os::CommitKey::KeyPath(), key);
  EXPECT_FALSE(fs::exists(key));
  const os::CommitKey::Binding binding{1, 2, "slot01", std::string(32, '0')};
  const std::string seal = Key().Seal(binding, "commit", "text");
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_EQ(ModeOf(key.parent_path()), 0700u);
  EXPECT_EQ(seal.size(), 64u);
  EXPECT_EQ(Key().Seal(binding, "commit", "text"), seal);
  EXPECT_TRUE(Key().Opens(binding, "commit", "text", seal));
  EXPECT_FALSE(Key().Opens(binding, "commit", "text2", seal));
  EXPECT_FALSE(Key().Opens(binding, "journal", "text", seal));
  const os::CommitKey::Binding others[] = {{9, 2, "slot01", binding.generation},
                                           {1, 9, "slot01", binding.generation},
                                           {1, 2, "slot02", binding.generation},
                                           {1, 2, "slot01", std::string(32, '1')}};
  for (const os::CommitKey::Binding& other : others) {
    EXPECT_FALSE(Key().Opens(other, "commit", "text", seal));
  }
}

// A key file others could read is not used: the process seals with a key of its own, which no
// file holds, and keeps its generations in memory.
TEST(CommitKeyTest, AKeyOthersCouldReadIsNotUsed) {
  TempFolder config;
  const ConfigHome home(config.Path());
  TempFolder game;
  const fs::path key = fs::path(config.Path()) / "kvr/commits/commit.key";
  const os::CommitKey::Binding binding{1, 2, "slot01", std::string(32, '0')};
  const std::string seal = Key().Seal(binding, "commit", "text");
  ::chmod(key.c_str(), 0644);
  EXPECT_NE(Key().Seal(binding, "commit", "text"), seal);
  std::string why;
  const os::CommitGenerations::Group group = cutsave::UnderWay(game / "Thumbs", "slot01");
  ASSERT_TRUE(Key().Generations().Begin(group, &why)) << why;
  EXPECT_FALSE(fs::exists(key.parent_path() / "generations"));
  EXPECT_TRUE(Key().Generations().Of(group, &why));
}

// Each save draws a generation of its own, live until it is carried out and over; a group is
// told apart by its folder's identity and its tag; a stale call for another generation changes
// nothing. The list is the user's alone, and a damaged line in it is dropped, saying so.
TEST(CommitKeyTest, EachSaveHasAGenerationOfItsOwn) {
  TempFolder config;
  const ConfigHome home(config.Path());
  TempFolder game;
  const os::CommitGenerations generations = Key().Generations();
  const os::CommitGenerations::Group group = cutsave::UnderWay(game / "Thumbs", "slot01");
  const os::CommitGenerations::Group others[] = {cutsave::UnderWay(game / "Thumbs", "slot02"),
                                                 cutsave::UnderWay(game / "Other", "slot01")};
  std::string why;
  EXPECT_FALSE(generations.Of(group, &why));
  const std::optional<std::string> first = generations.Begin(group, &why);
  ASSERT_TRUE(first) << why;
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(generations.Of(group, &why), (os::CommitGenerations::State{*first, false}));
  for (const auto& other : others) EXPECT_FALSE(generations.Of(other, &why));
  const std::optional<std::string> second = generations.Begin(group, &why);
  ASSERT_TRUE(second) << why;
  EXPECT_NE(*second, *first);
  ASSERT_TRUE(generations.MarkCarriedOut(group, *first, &why)) << why;
  generations.End(group, *first);
  EXPECT_EQ(generations.Of(group, &why), (os::CommitGenerations::State{*second, false}));
  ASSERT_TRUE(generations.MarkCarriedOut(group, *second, &why)) << why;
  EXPECT_EQ(generations.Of(group, &why), (os::CommitGenerations::State{*second, true}));
  generations.End(group, *second);
  EXPECT_FALSE(generations.Of(group, &why));
  const fs::path list = fs::path(config.Path()) / "kvr/commits/generations";
  EXPECT_EQ(ModeOf(list), 0600u);
  ASSERT_TRUE(generations.Begin(group, &why)) << why;
  std::ofstream(list, std::ios::app) << "damaged\n";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(generations.Of(group, &why)) << why;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("1 damaged lines are dropped"),
            std::string::npos);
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
  std::ofstream(thumbs + "/slot01.staging") << cutsave::Journal(thumbs, "game a.dat\n");
  std::ofstream(thumbs + "/slot01.commit")
      << cutsave::Manifest(thumbs, cutsave::ReplaceLine("game", "a.dat", "new a"));
  fs::remove(fs::path(config.Path()) / "kvr/commits/commit.key");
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
