// The list of the saves' generations holds only what is true: a line of a folder that is gone,
// of another folder at its path, or of a group whose commit files are gone, is dropped; a list of
// the first version is read; and a list that is full says which folders and slots hold it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/CommitGenerations.h"
#include "platform/os/CommitKey.h"
#include "tests/support/ConfigHome.h"
#include "tests/support/CutSlotSave.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using os::CommitGenerations;

class CommitGenerationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(os::CommitKey::ForWriting(&why)) << why;
  }

  std::string Begin(const CommitGenerations::Group& group) {
    std::string why;
    const std::optional<std::string> generation = generations_.Begin(group, &why);
    EXPECT_TRUE(generation) << why;
    return generation.value_or("");
  }
  fs::path List() const { return os::CommitKey::Folder() / "generations"; }
  // The folders the list's lines name, in order.
  std::vector<std::string> Folders() {
    std::ifstream in(List());
    std::vector<std::string> folders;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) folders.push_back(line.substr(line.rfind(' ') + 1));
    return folders;
  }

  TempFolder config_;
  ConfigHome home_{config_.Path()};
  TempFolder games_;
  CommitGenerations generations_{os::CommitKey::Folder()};
};

// Lines of saves cut short whose folders the player removed, replaced with another folder of the
// same name, or emptied of the group's commit files: the next change of the list drops each, and
// the groups that still hold a save keep theirs.
TEST_F(CommitGenerationsTest, ALineThatIsNoLongerTrueIsDropped) {
  const CommitGenerations::Group kept = cutsave::UnderWay(games_ / "kept/Thumbs", "slot01");
  const CommitGenerations::Group removed = cutsave::UnderWay(games_ / "removed/Thumbs", "slot01");
  const CommitGenerations::Group replaced = cutsave::UnderWay(games_ / "replaced/Thumbs", "slot02");
  const CommitGenerations::Group emptied = cutsave::UnderWay(games_ / "kept/Thumbs", "slot03");
  for (const CommitGenerations::Group& group : {kept, removed, replaced, emptied}) Begin(group);
  EXPECT_EQ(Folders().size(), 4u);
  fs::remove_all(games_ / "removed");
  fs::rename(games_ / "replaced/Thumbs", games_ / "replaced/Old");
  cutsave::UnderWay(games_ / "replaced/Thumbs", "slot02");  // another folder at its path
  fs::remove(games_ / "kept/Thumbs/slot03.staging");
  generations_.Tidy();
  EXPECT_EQ(Folders(), (std::vector<std::string>{kept.folder}));
  std::string why;
  EXPECT_TRUE(generations_.Of(kept, &why)) << why;
  // The group whose journal was removed begins again from nothing.
  EXPECT_FALSE(generations_.Of(emptied, &why)) << why;
}

// A folder that reuses the inode number of a folder that is gone (here its line, written as that
// folder's, with another birth time) inherits nothing: its group has no generation, and the line
// is dropped. Where the file system keeps no birth time, there is nothing to tell them apart by.
TEST_F(CommitGenerationsTest, AFolderThatReusesAnInodeInheritsNoGeneration) {
  const CommitGenerations::Group group = cutsave::UnderWay(games_ / "game/Thumbs", "slot01");
  if (group.birth == 0) GTEST_SKIP() << "no birth times here";
  CommitGenerations::Group older = group;
  older.birth -= 1000;
  Begin(older);
  std::string why;
  EXPECT_FALSE(generations_.Of(group, &why)) << why;
  EXPECT_TRUE(Folders().empty());
}

// A list the version before wrote ("kvr commit generations 1", no birth time and no folder): the
// group a line is of still finds its generation, and from then on the line names its folder; a
// line that no group claims is dropped when the list is next written.
TEST_F(CommitGenerationsTest, AListOfTheFirstVersionIsRead) {
  const CommitGenerations::Group group = cutsave::UnderWay(games_ / "game/Thumbs", "slot01");
  const std::string generation(32, 'a');
  std::ofstream(List()) << "kvr commit generations 1\n"
                        << group.device << " " << group.inode << " slot01 " << generation
                        << " live\n"
                        << "1 2 slot05 " << std::string(32, 'b') << " done\n";
  std::string why;
  EXPECT_EQ(generations_.Of(group, &why), (CommitGenerations::State{generation, false})) << why;
  EXPECT_EQ(Folders(), (std::vector<std::string>{group.folder}));
  std::ifstream in(List());
  std::string head;
  std::getline(in, head);
  EXPECT_EQ(head, "kvr commit generations 2");
}

// So many saves cut short in so many folders that the list is near its bound: the save that would
// add one more fails, saying which folders and slots hold the list, and the list stays as it was.
TEST_F(CommitGenerationsTest, AFullListSaysWhichFoldersAndSlotsHoldIt) {
  // Folders of long names, so that a few hundred lines fill it: each line written as the engine
  // writes one, for a save of that folder's slot under way.
  std::string deep = games_.Path();
  while (deep.size() < 3400) deep += "/" + std::string(200, 'd');
  std::ostringstream list;
  list << "kvr commit generations 2\n";
  int lines = 0;
  // Each line is shorter than 3,800 bytes, and the one added last longer.
  const auto room = [&] { return static_cast<int64_t>(list.tellp()) + 3800 < (1 << 20); };
  for (int folder = 0; room(); ++folder) {
    for (int slot = 0; slot < 50 && room(); ++slot, ++lines) {
      char tag[16];
      std::snprintf(tag, sizeof(tag), "slot%02d", slot);
      const fs::path path = fs::path(deep) / ("game" + std::to_string(folder)) / "Thumbs";
      const CommitGenerations::Group group = cutsave::UnderWay(path, tag);
      list << group.device << " " << group.inode << " " << group.birth << " " << tag << " "
           << std::string(32, 'a') << " live " << group.folder << "\n";
    }
  }
  std::ofstream(List()) << list.str();
  const std::vector<std::string> before = Folders();
  ASSERT_EQ(before.size(), static_cast<size_t>(lines));
  std::string why;
  const std::optional<std::string> added = generations_.Begin(
      cutsave::UnderWay(deep + "/" + std::string(250, 'e') + "/Thumbs", "slot01"), &why);
  ASSERT_FALSE(added);
  EXPECT_NE(why.find("more saves under way or cut short than it may hold (" +
                     std::to_string(lines + 1) + ")"),
            std::string::npos)
      << why.substr(0, 400);
  EXPECT_NE(why.find(deep + "/game0/Thumbs (slot00, slot01, slot02"), std::string::npos)
      << why.substr(0, 400);
  EXPECT_EQ(Folders(), before);
}

}  // namespace
