#include <gtest/gtest.h>

#include "engine/commands/UserFolderPath.h"

TEST(UserFolderPathTest, KeepsNamesInsideTheFolder) {
  struct Case {
    const char* name;
    const char* expected;  // null: refused
  } const cases[] = {
      {"shot.bmp", "user/shot.bmp"}, {"save\\shot.bmp", "user/save/shot.bmp"},
      {"a..b.bmp", "user/a..b.bmp"}, {"..", nullptr},
      {"../x.bmp", nullptr},         {"..\\..\\x.bmp", nullptr},
      {"save/../../x.bmp", nullptr}, {"/etc/x", nullptr},
      {"\\x.bmp", nullptr},          {"C:x.bmp", nullptr},
      {"c:\\x.bmp", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto path = UserFolderPath("user", c.name);
    if (c.expected == nullptr) {
      EXPECT_FALSE(path) << c.name;
    } else {
      ASSERT_TRUE(path) << c.name;
      EXPECT_EQ(*path, c.expected) << c.name;
    }
  }
  EXPECT_EQ(UserFolderPath("", "x.bmp").value_or(""), "x.bmp");
}
