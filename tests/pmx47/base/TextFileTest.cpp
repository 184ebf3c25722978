/*
 * Checks reading and writing of text files as one string or as a list of lines, with LF in memory
 * and CR LF on disk. Expected disk contents are compared through a separate raw read, so an error
 * made equally in both directions would still show. The tests share a fixture that gives them an
 * empty temporary folder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextFile.h"

namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kvr-textfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  std::string RawBytes(const std::string& name) const {
    // Binary mode keeps the CR bytes visible on platforms that translate line ends.
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(TextFileTest, WriteTurnsLfIntoCrLfAndReadTurnsItBack) {
  ASSERT_TRUE(WriteWholeFile(PathOf("a.txt"), "a\nb\n"));
  EXPECT_EQ(RawBytes("a.txt"), "a\r\nb\r\n");
  std::string text;
  ASSERT_TRUE(ReadWholeFile(PathOf("a.txt"), text));
  EXPECT_EQ(text, "a\nb\n");  // no NUL padding where the CRs were
}

TEST_F(TextFileTest, LoneCrAndBinaryBytesSurvive) {
  // The length is given because the payload holds a NUL, at which the one-argument constructor
  // would stop.
  std::string payload = std::string("x\ry\0z", 5);
  ASSERT_TRUE(WriteWholeFile(PathOf("b.txt"), payload));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(PathOf("b.txt"), text));
  EXPECT_EQ(text, payload);
}

TEST_F(TextFileTest, LineListsKeepEmptyPartsAndHaveNoFinalLineEnd) {
  std::vector<std::string> lines = {"one", "", "three"};
  ASSERT_TRUE(WriteLineVector(PathOf("l.txt"), lines));
  // Line ends stand between lines, so three lines give two of them, and the empty middle line
  // survives as two in a row.
  EXPECT_EQ(RawBytes("l.txt"), "one\r\n\r\nthree");
  // Reading replaces the old contents; the stale entry must be gone.
  std::vector<std::string> back = {"stale"};
  ASSERT_TRUE(ReadLineVector(PathOf("l.txt"), back));
  EXPECT_EQ(back, lines);
  std::list<std::string> list;
  ASSERT_TRUE(ReadLineList(PathOf("l.txt"), list));
  EXPECT_EQ(list.size(), 3u);

  ASSERT_TRUE(WriteLineList(PathOf("empty.txt"), {}));
  EXPECT_TRUE(fs::exists(dir_ / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "empty.txt"), 0u);
}

TEST_F(TextFileTest, MissingFilesAndFoldersFail) {
  std::string text = "old";
  EXPECT_FALSE(ReadWholeFile(PathOf("missing.txt"), text));
  // A failed read also empties the output, so callers cannot mistake old text for the file's.
  EXPECT_EQ(text, "");
  // A folder is not readable as a file.
  EXPECT_FALSE(ReadWholeFile(dir_.string(), text));
  std::vector<std::string> lines;
  EXPECT_FALSE(ReadLineVector(PathOf("missing.txt"), lines));
  // Parent folders are not created on writing.
  EXPECT_FALSE(WriteWholeFile(PathOf("no/such/folder.txt"), "x"));
}

TEST_F(TextFileTest, ShiftJisPathsWithBackslashesReachUtf8Names) {
  // Both kanji and kana here end in byte 0x5C, the code of a backslash. Just the real separator
  // may be converted, and the name must arrive on disk in UTF-8.
  std::string sjisName = os::Utf8ToCp932("ソ表.txt").value();
  std::string sjisPath = os::Utf8ToCp932(dir_.string()).value() + "\\" + sjisName;
  ASSERT_TRUE(WriteWholeFile(sjisPath, "x"));
  EXPECT_TRUE(fs::exists(dir_ / "ソ表.txt"));
}

TEST_F(TextFileTest, ReplacingAFileLeavesNoTemporaryBehind) {
  ASSERT_TRUE(WriteWholeFile(PathOf("r.txt"), "first"));
  ASSERT_TRUE(WriteWholeFile(PathOf("r.txt"), "second"));
  EXPECT_EQ(RawBytes("r.txt"), "second");
  // One entry means that the target alone is left; a remaining temporary would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

TEST_F(TextFileTest, GamePathsIgnoreCase) {
  ASSERT_TRUE(WriteWholeFile(PathOf("Data.TXT"), "x"));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(PathOf("data.txt"), text));
  EXPECT_EQ(text, "x");
  // The existing spelling is looked up before writing. Otherwise a case-sensitive file system
  // would get a second file and the old one would still hold "x".
  ASSERT_TRUE(WriteWholeFile(PathOf("DATA.txt"), "y"));  // replaces the existing file
  EXPECT_EQ(RawBytes("Data.TXT"), "y");
}

}  // namespace
