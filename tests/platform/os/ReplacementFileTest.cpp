// A file replaced as a whole: its temporary file made when it is begun, renamed into place when
// it is committed, removed when it is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/ReplacementFile.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(ReplacementFileTest, TheOldFileStaysUntilTheNewOneIsCommitted) {
  TempFolder folder;
  const std::string path = folder / "save.dat";
  const std::string temporary = path + ".tmp" + std::to_string(::getpid()) + ".";
  std::ofstream(path) << "old";
  os::ReplacementFile file;
  ASSERT_TRUE(file.Begin(path));
  const auto temporaries = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      count += entry.path().string().starts_with(temporary);
    }
    return count;
  };
  EXPECT_EQ(temporaries(), 1);
  ASSERT_TRUE(file.Write(Bytes("new ")));
  ASSERT_TRUE(file.Write(Bytes("data")));
  EXPECT_EQ(Contents(path), "old");
  // Another replacement of the same file cannot begin while this one is open.
  os::ReplacementFile second;
  EXPECT_FALSE(second.Begin(path));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents(path), "new data");
  EXPECT_EQ(temporaries(), 0);
  EXPECT_FALSE(file.Commit());  // nothing begun any more
  EXPECT_TRUE(second.Begin(path));
}

TEST(ReplacementFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder / "save.dat";
  std::ofstream(path) << "old";
  {
    os::ReplacementFile file;
    ASSERT_TRUE(file.Begin(path));
    ASSERT_TRUE(file.Write(Bytes("half")));
  }
  EXPECT_EQ(Contents(path), "old");
  std::vector<fs::path> entries(fs::directory_iterator(folder.Path()), {});
  EXPECT_EQ(entries.size(), 1u);
}

TEST(ReplacementFileTest, ADestinationThatCannotBeMadeFailsAtOnce) {
  TempFolder folder;
  os::ReplacementFile file;
  EXPECT_FALSE(file.Begin(folder / "missing/save.dat"));
  EXPECT_FALSE(file.Begin(folder / std::string(300, 'x')));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Write(Bytes("x")));
}

// Whatever stands at the name a temporary file would take (a leftover of an earlier process with
// this id, a hard link or a symbolic link to a file elsewhere) is never opened or written
// through: the temporary file is made new under another name, and the file elsewhere keeps its
// contents.
TEST(ReplacementFileTest, NothingAtATemporarysNameIsWrittenThrough) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string path = folder / "save.dat";
  const std::string victim = elsewhere / "victim.txt";
  const std::string stem = path + ".tmp" + std::to_string(::getpid());
  for (const char* what : {"leftover", "hard link", "symbolic link"}) {
    SCOPED_TRACE(what);
    std::ofstream(victim) << "victim";
    const std::string planted = stem;
    if (std::string(what) == "leftover") std::ofstream(planted) << "left over";
    if (std::string(what) == "hard link") fs::create_hard_link(victim, planted);
    if (std::string(what) == "symbolic link") fs::create_symlink(victim, planted);
    os::ReplacementFile file;
    ASSERT_TRUE(file.Begin(path));
    ASSERT_TRUE(file.Write(Bytes("new")));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(Contents(victim), "victim");
    fs::remove(planted);
  }
}

}  // namespace
