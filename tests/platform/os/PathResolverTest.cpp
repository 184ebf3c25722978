#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A game path: the UTF-8 text of the test converted to the engine's CP932.
std::string Game(const std::string& utf8) {
  return os::Utf8ToCp932(utf8).value();
}

void MakeFile(const std::string& hostPath, std::string_view text = "x") {
  fs::create_directories(fs::path(hostPath).parent_path());
  os::HostFile file;
  ASSERT_TRUE(file.Open(hostPath, os::HostFile::Mode::kWriteTruncate)) << hostPath;
  ASSERT_EQ(file.Write(text.data(), text.size()), static_cast<int64_t>(text.size()));
}

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFile(folder_ / "Data/BG01.bmp");
    MakeFile(folder_ / "ソ表/能.txt");
    MakeFile(folder_ / "ＡＢＣ.txt");
    MakeFile(folder_ / "Ab.txt", "upper");
    MakeFile(folder_ / "ab.txt", "lower");
    fs::create_directories(folder_ / "Saves");
  }
  std::optional<std::string> Find(const std::string& utf8Relative) {
    return os::PathResolver::Instance().FindExisting(Game(folder_.Path() + "/" + utf8Relative));
  }

  TempFolder folder_;
};

TEST_F(PathResolverTest, ResolvesGamePathsWithoutCase) {
  struct Case {
    std::string gamePath;  // UTF-8 here, CP932 when resolved
    std::string expected;  // relative host path, empty = not found
  };
  const Case cases[] = {
      {"Data/BG01.bmp", "Data/BG01.bmp"},
      {"data\\bg01.BMP", "Data/BG01.bmp"},
      {"DATA\\\\BG01.bmp", "Data/BG01.bmp"},
      {"data\\.\\bg01.bmp", "Data/BG01.bmp"},
      {"data\\..\\DATA\\bg01.bmp", "Data/BG01.bmp"},
      {"ソ表\\能.TXT", "ソ表/能.txt"},  // 0x5C trail bytes are not separators
      {"ａｂｃ.TXT", "ＡＢＣ.txt"},     // full-width letters fold too
      {"Ab.txt", "Ab.txt"},             // the exact name wins
      {"ab.txt", "ab.txt"},
      {"AB.TXT", "Ab.txt"},  // else the first in name order
      {"saves", "Saves"},
      {"data\\bg02.bmp", ""},
      {"data\\bg01.bmp\\x", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> found = Find(c.gamePath);
    if (c.expected.empty()) {
      EXPECT_FALSE(found) << c.gamePath;
      continue;
    }
    ASSERT_TRUE(found) << c.gamePath;
    EXPECT_EQ(*found, folder_ / c.expected) << c.gamePath;
  }
}

TEST_F(PathResolverTest, EngineCreatedFilesAreFoundAtOnce) {
  // Fill the listing cache of the folder first.
  ASSERT_TRUE(Find("data\\BG01.BMP"));
  EXPECT_FALSE(Find("data\\new.txt"));
  os::HostFile file;
  ASSERT_TRUE(file.OpenGamePath(Game(folder_.Path() + "\\DATA\\New.Txt"),
                                os::HostFile::Mode::kWriteTruncate));
  file.Close();
  std::optional<std::string> found = Find("data\\NEW.TXT");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, folder_ / "Data/New.Txt");
}

TEST_F(PathResolverTest, WritingReusesTheExistingNameOfAnyCase) {
  struct Case {
    std::string gamePath;  // UTF-8 here, CP932 when resolved
    std::string expected;  // relative host path, empty = nowhere to create it
  };
  const Case cases[] = {
      {"data\\bg01.BMP", "Data/BG01.bmp"},  // the folder and the file in another case
      {"Data\\bg01.BMP", "Data/BG01.bmp"},  // the folder as it is written
      {"Data\\BG01.bmp", "Data/BG01.bmp"},  // both as they are written
      {"saves\\ソ.dat", "Saves/ソ.dat"},    // a new file
      {"Saves\\ソ.dat", "Saves/ソ.dat"},
      {"ab.txt", "ab.txt"},  // the exact name wins
      {"AB.TXT", "Ab.txt"},  // else the first in name order
      {"nowhere\\a.txt", ""},
      {"Ab.txt\\a.txt", ""},  // a file is no folder
  };
  for (const Case& c : cases) {
    std::optional<std::string> target =
        os::PathResolver::Instance().ForCreate(Game(folder_.Path() + "\\" + c.gamePath));
    if (c.expected.empty()) {
      EXPECT_FALSE(target) << c.gamePath;
      continue;
    }
    ASSERT_TRUE(target) << c.gamePath;
    EXPECT_EQ(*target, folder_ / c.expected) << c.gamePath;
  }
}

// A folder on the way that may be passed through but not listed (mode 0111, as some home
// folders are): names written exactly are found through it, and the lookup without case goes
// on in the folders after it.
TEST_F(PathResolverTest, AFolderThatCannotBeListedIsPassedByItsExactName) {
  MakeFile(folder_ / "locked/Inner/file.txt", "inside");
  fs::permissions(folder_ / "locked",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  DIR* listing = opendir((folder_ / "locked").c_str());
  if (listing != nullptr) {
    closedir(listing);
    fs::permissions(folder_ / "locked", fs::perms::owner_all);
    GTEST_SKIP() << "this user lists every folder (root)";
  }
  const auto found = Find("locked/Inner/FILE.TXT");
  fs::permissions(folder_ / "locked", fs::perms::owner_all);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, folder_ / "locked/Inner/file.txt");
}

TEST(PathResolverSplitTest, StepsOverDoubleByteCharacters) {
  bool leading = false;
  std::vector<std::string> parts =
      os::PathResolver::SplitGamePath(Game("\\ソ\\表/十\\\\x"), &leading);
  EXPECT_TRUE(leading);
  EXPECT_EQ(parts, (std::vector<std::string>{Game("ソ"), Game("表"), Game("十"), "x"}));
  EXPECT_TRUE(os::PathResolver::EndsWithSeparator(Game("data\\")));
  EXPECT_FALSE(os::PathResolver::EndsWithSeparator(Game("data\\ソ")));
  EXPECT_EQ(os::PathResolver::LastSeparator(Game("a\\表")), 1u);
  EXPECT_EQ(os::PathResolver::LastSeparator(Game("表")), std::string_view::npos);
}

TEST_F(PathResolverTest, FileSystemHelpersTellFilesFromFolders) {
  std::string saves = Game(folder_.Path() + "\\SAVES");
  EXPECT_TRUE(os::FileSystem::DirectoryExists(saves));
  EXPECT_FALSE(os::FileSystem::FileExists(saves));
  EXPECT_TRUE(os::FileSystem::FileExists(Game(folder_.Path() + "\\data\\bg01.bmp")));
  EXPECT_TRUE(os::FileSystem::MakeDirectory(Game(folder_.Path() + "\\saves\\Sub")));
  EXPECT_TRUE(os::FileSystem::MakeDirectory(Game(folder_.Path() + "\\saves\\SUB")));  // exists
  EXPECT_TRUE(fs::is_directory(folder_ / "Saves/Sub"));
  EXPECT_TRUE(os::FileSystem::RemoveFile(Game(folder_.Path() + "\\AB.txt")));
  EXPECT_FALSE(fs::exists(folder_ / "Ab.txt"));
}

TEST_F(PathResolverTest, AtomicWritesReplaceTheWholeFile) {
  std::string path = folder_ / "Saves/slot.dat";
  const uint8_t first[] = {1, 2, 3, 4};
  const uint8_t second[] = {9};
  ASSERT_TRUE(os::FileSystem::WriteFileAtomically(path, first));
  ASSERT_TRUE(os::FileSystem::WriteFileAtomically(path, second));
  EXPECT_EQ(fs::file_size(path), 1u);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_ / "Saves")) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
  EXPECT_FALSE(os::FileSystem::WriteFileAtomically(folder_ / "missing/slot.dat", first));
}

}  // namespace
