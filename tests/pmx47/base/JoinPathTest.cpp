/*
 * Checks from a table that JoinPath turns separator backslashes into slashes and decides what goes
 * between folder and name.
 */
#include <gtest/gtest.h>

#include "pmx47/base/JoinPath.h"

namespace {

TEST(JoinPathTest, JoinsInTheGenericForm) {
  struct Case {
    std::string_view folder;
    std::string_view name;
    std::string_view joined;
  };
  // No slash is added after an empty folder or a bare drive, and a name's leading run is dropped
  // whole: "a" and "//:x" give "a/x".
  const Case cases[] = {
      {"C:\\game", "a\\b.bmp", "C:/game/a/b.bmp"},
      {"folder/", "x", "folder/x"},
      {"folder\\", "x", "folder/x"},
      {"", "x\\y", "x/y"},
      {"C:", "x", "C:x"},
      {"a", "/x", "a/x"},
      {"a", "\\x", "a/x"},
      {"a", "//:x", "a/x"},
      {"/home/game", "bg", "/home/game/bg"},
      {"a", "", "a/"},
      // "表" and "ソ" end in the byte of a backslash: they are characters, not separators.
      {"\x95\x5C", "\x83\x5C.bmp", "\x95\x5C/\x83\x5C.bmp"},
      {"d\\\x95\x5C\\", "\x8F\x5C\\x", "d/\x95\x5C/\x8F\x5C/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
}

}  // namespace
