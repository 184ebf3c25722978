#include <gtest/gtest.h>

#include "engine/commands/UserFolderPath.h"

// A name behind a user folder's text may start with one "\" (the folder text never ends in a
// separator, so that is how games write inside it); alone, the same name starts at the root.
TEST(UserFolderPathTest, KeepsNamesInsideTheFolder) {
  struct Case {
    const char* name;
    const char* behindFolder;  // null: refused
    const char* alone;         // null: refused
  } const cases[] = {
      {"shot.bmp", "user/shot.bmp", "base/shot.bmp"},
      {"save\\shot.bmp", "user/save/shot.bmp", "base/save/shot.bmp"},
      {"a..b.bmp", "user/a..b.bmp", "base/a..b.bmp"},
      {"\\x.bmp", "user/x.bmp", nullptr},
      {"\\save\\x.bmp", "user/save/x.bmp", nullptr},
      {"\\", nullptr, nullptr},
      {"\\\\server\\x.bmp", nullptr, nullptr},
      {"\\..\\x.bmp", nullptr, nullptr},
      {"..", nullptr, nullptr},
      {"../x.bmp", nullptr, nullptr},
      {"..\\..\\x.bmp", nullptr, nullptr},
      {"save/../../x.bmp", nullptr, nullptr},
      {"/etc/x", nullptr, nullptr},
      {"C:x.bmp", nullptr, nullptr},
      {"c:\\x.bmp", nullptr, nullptr},
      {"\\c:\\x.bmp", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    for (const NamePlace place : {NamePlace::kBehindFolder, NamePlace::kAlone}) {
      const bool behind = place == NamePlace::kBehindFolder;
      const char* expected = behind ? c.behindFolder : c.alone;
      const auto path = UserFolderPath(behind ? "user" : "base", c.name, place);
      if (expected == nullptr) {
        EXPECT_FALSE(path) << c.name << (behind ? " behind the folder" : " alone");
      } else {
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(*path, expected) << c.name;
      }
    }
  }
  EXPECT_EQ(UserFolderPath("", "x.bmp", NamePlace::kAlone).value_or(""), "x.bmp");
  EXPECT_EQ(CheckUserFileName("\\c:x", NamePlace::kBehindFolder), UserFileName::kFullPath);
}
