/*
 * Checks how SkipMap keeps the read flags of script lines, in memory and in skip.map. Each test
 * has a temporary folder of its own, removed at the end, and gets its data from Sample or from
 * bytes put straight into the file by WriteRaw. In the round trip, what is saved is read back into
 * a second map, so those checks rest on the file and not on state left in memory.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/text/SkipMap.h"

namespace {

namespace fs = std::filesystem;

class SkipMapTest : public ::testing::Test {
 protected:
  SkipMapTest() {
    folder_ = fs::temp_directory_path() / ("kvr-skipmap-" + std::to_string(std::random_device()()));
    fs::create_directories(folder_);
  }
  ~SkipMapTest() override { fs::remove_all(folder_); }

  static SkipMap Sample(const std::string& folder) {
    SkipMap map(folder);
    map.entries.push_back({"start", "start.txt", {{10, 0}, {12, 1}, {10, 1}}});
    map.entries.push_back({"\x83\x41op", "op.txt", {{3, 0}}});  // "ア" then "op"
    return map;
  }

  void WriteRaw(const std::string& bytes) {
    std::ofstream(folder_ / "skip.map", std::ios::binary) << bytes;
  }

  fs::path folder_;
};

TEST_F(SkipMapTest, SavedFlagsComeBackAndNamesMatchWithoutCase) {
  SkipMap map = Sample(folder_.string());
  map.MarkRead("START", 10, true);
  EXPECT_TRUE(map.IsRead("Start", 10));
  EXPECT_EQ(map.entries[0].lines[2].read, 1);  // the second pair of line 10 is left alone
  map.MarkRead("start", 99, true);             // unlisted: nothing happens
  EXPECT_FALSE(map.IsRead("start", 99));
  EXPECT_FALSE(map.IsRead("\x83\x61op", 3));  // the trail byte of "ア" is not a letter
  // What a copy of the game killed while saving left behind goes at the next save.
  const pid_t gone = ::fork();
  // _exit ends the child without running exit handlers or flushing output buffers copied from the
  // parent. Once waited for, its pid belongs to no process, so the file named with it counts as
  // left over.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  std::ofstream(folder_ / ("skip.map.tmp" + std::to_string(gone))) << "half a map";
  ASSERT_TRUE(map.Save());

  SkipMap loaded(folder_.string());
  ASSERT_TRUE(loaded.Load());
  ASSERT_EQ(loaded.entries.size(), 2u);
  EXPECT_TRUE(loaded.IsRead("start", 10));
  EXPECT_TRUE(loaded.IsRead("start", 12));
  EXPECT_EQ(loaded.entries[0].CountRead(), 3);
  EXPECT_EQ(loaded.entries[1].sourceName, "op.txt");
  for (const auto& file : fs::directory_iterator(folder_)) {
    EXPECT_EQ(file.path().filename(), "skip.map");  // no temporary file left behind
  }
}

TEST_F(SkipMapTest, EmptyMapLoadsAndIsNeverWritten) {
  SkipMap empty(folder_.string());
  WriteRaw(empty.Serialize());
  const auto before = fs::last_write_time(folder_ / "skip.map");
  ASSERT_TRUE(empty.Load());
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_TRUE(empty.Save());
  EXPECT_EQ(fs::last_write_time(folder_ / "skip.map"), before);
}

TEST_F(SkipMapTest, RefusesOtherVersionsMissingFilesAndDamage) {
  SkipMap map(folder_.string());
  EXPECT_FALSE(map.Load());  // no file yet
  std::string image = Sample("").Serialize();
  std::string wrongVersion = image;
  wrongVersion[0] = 101;
  WriteRaw(wrongVersion);
  EXPECT_FALSE(map.Load());
  // Every proper prefix, from no bytes to one byte short, has to be refused and leave no entries
  // behind.
  for (size_t size = 0; size < image.size(); ++size) {
    EXPECT_FALSE(map.Parse(std::span(reinterpret_cast<const uint8_t*>(image.data()), size)))
        << size;
    EXPECT_TRUE(map.entries.empty());
  }
  std::string hugeCount = image;
  hugeCount[7] = 0x7f;
  EXPECT_FALSE(
      map.Parse(std::span(reinterpret_cast<const uint8_t*>(hugeCount.data()), hugeCount.size())));
}

TEST_F(SkipMapTest, UserFilesFolderTakesOverButTheMessageNamesTheDefault) {
  const fs::path user = folder_ / "user";
  fs::create_directories(user);
  SkipMap map = Sample(folder_.string());
  map.UseUserFilesFolder(user.string());
  // Save follows the user folder, while GetPath goes on naming the default one; GetPath is
  // therefore no way to find the file just written.
  ASSERT_TRUE(map.Save());
  EXPECT_TRUE(fs::exists(user / "skip.map"));
  EXPECT_FALSE(fs::exists(folder_ / "skip.map"));
  EXPECT_EQ(map.GetPath(), (folder_ / "skip.map").string());
}

}  // namespace
