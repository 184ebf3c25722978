#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/DirectorySearch.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Game(const std::string& utf8) {
  return os::Utf8ToCp932(utf8).value();
}

TEST(DirectorySearchTest, WildcardsMatchWithoutCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"?.bmp", "b.BMP", true},
      {"?.bmp", "bb.bmp", false},
      {"*.*", "noext", true},
      {"*", "", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"?表", "ソ表", true},
      {"ｂｇ*", "ＢＧ01", true},
      {"save??.dat", "SAVE01.DAT", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::DirectorySearch::WildcardMatch(c.pattern, c.name), c.matches)
        << c.pattern << " " << c.name;
  }
}

TEST(DirectorySearchTest, ListsMatchingFilesAndFoldersInNameOrder) {
  TempFolder folder;
  for (const char* name : {"b.txt", "A.TXT", "c.bmp", "ソ表.txt"}) {
    std::ofstream(folder / name) << "data";
  }
  fs::create_directories(folder / "Sub.txt");
  fs::create_directories(folder / "ソ");

  auto search = [&](const std::string& pattern) {
    std::vector<std::string> names;
    os::DirectorySearch finder;
    if (!finder.Start(Game(folder.Path() + "\\" + pattern))) return names;
    do {
      names.push_back(os::Cp932ToUtf8(finder.Current().name).value());
    } while (finder.Next());
    return names;
  };
  EXPECT_EQ(search("*.TXT"), (std::vector<std::string>{"A.TXT", "Sub.txt", "b.txt", "ソ表.txt"}));
  EXPECT_EQ(search("c.bmp"), (std::vector<std::string>{"c.bmp"}));
  EXPECT_EQ(search("ソ\\*"), (std::vector<std::string>{}));
  EXPECT_EQ(search("*.wav"), (std::vector<std::string>{}));
  EXPECT_EQ(search("missing\\*"), (std::vector<std::string>{}));

  os::DirectorySearch finder;
  ASSERT_TRUE(finder.Start(Game(folder.Path() + "/sub.TXT")));
  EXPECT_TRUE(finder.Current().isDirectory);
  ASSERT_TRUE(finder.Start(Game(folder.Path() + "/b.txt")));
  EXPECT_FALSE(finder.Current().isDirectory);
  EXPECT_EQ(finder.Current().size, 4u);
  EXPECT_NE(finder.Current().lastWriteTime.ticks, 0u);
  EXPECT_FALSE(finder.Next());
  EXPECT_FALSE(finder.HasCurrent());
}

}  // namespace
