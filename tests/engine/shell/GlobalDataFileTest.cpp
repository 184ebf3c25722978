/*
 * Checks that the global data parser reads back what the writer produced, in scrambled and in
 * plain form. A sample image is turned into bytes, parsed with a callback that consumes the
 * declaration lists in the middle of the data, and compared field by field. Shortened data, an
 * absurd count and a spoiled header must each make the parse return false.
 */
#include <gtest/gtest.h>

#include "engine/shell/GlobalDataFile.h"
#include "pmx47/base/ByteCursor.h"
#include "tools/GlobalDataWriter.h"

namespace {

// Stands in for the interpreter's declaration reader: fifteen lists that must all be empty.
bool ReadEmptyDeclarations(ByteCursor& in) {
  for (int i = 0; i < 15; ++i) {
    int32_t count = -1;
    if (!in.ReadI32(&count) || count != 0) return false;
  }
  return true;
}

kvr::tools::GlobalDataImage Sample() {
  kvr::tools::GlobalDataImage image;
  image.debugMode = 1;
  // The names cover non-ASCII bytes, an empty entry and a text of 300 characters, longer than the
  // 259 that a parsed name keeps.
  image.characterNames = {"\x8f\xad\x8f\x97", "", std::string(300, 'n')};
  image.preloadScripts = {"start", "menu.spt"};
  return image;
}

TEST(GlobalDataFileTest, ReadsWhatTheWriterScrambledForEveryScrambleKind) {
  for (int row = 0; row < 8; ++row) {
    for (int kind = 0; kind < 3; ++kind) {
      auto image = Sample();
      image.bitRow = row;
      image.groupKind = kind;
      auto bytes = kvr::tools::WriteGlobalData(image);
      GlobalDataFile file;
      std::string why;
      ASSERT_TRUE(file.Parse(bytes, &ReadEmptyDeclarations, why)) << why;
      EXPECT_TRUE(file.debugMode);
      ASSERT_EQ(file.characterNames.size(), 3u);
      EXPECT_EQ(file.characterNames[0], image.characterNames[0]);
      EXPECT_EQ(file.characterNames[2], std::string(259, 'n'));  // cut to its field
      EXPECT_EQ(file.preloadScripts, image.preloadScripts);
    }
  }
}

TEST(GlobalDataFileTest, SmallestFileIsTheDebugWordFifteenEmptyListsAndTwoCounts) {
  const auto bytes = kvr::tools::WriteGlobalDataPlain({});
  // An empty list is only its four-byte count, so the fifteen lists take 60 of the 76 bytes.
  EXPECT_EQ(bytes.size(), 4u + 4u + 15u * 4u + 4u + 4u);
  GlobalDataFile file;
  std::string why;
  EXPECT_TRUE(file.ParsePlain(bytes, &ReadEmptyDeclarations, why)) << why;
  EXPECT_FALSE(file.debugMode);
}

TEST(GlobalDataFileTest, DamageFailsCleanly) {
  const auto plain = kvr::tools::WriteGlobalDataPlain(Sample());
  for (size_t size = 0; size < plain.size(); size += 7) {
    GlobalDataFile file;
    std::string why;
    EXPECT_FALSE(file.ParsePlain(std::span(plain.data(), size), &ReadEmptyDeclarations, why));
  }
  auto huge = plain;
  // The name count follows the lists at byte 68. Its highest byte is at 71, so the stored 3
  // becomes 0x7f000003.
  const size_t namesAt = 4 + 4 + 60;
  huge[namesAt + 3] = 0x7f;  // a count of about two thousand million names
  GlobalDataFile file;
  std::string why;
  EXPECT_FALSE(file.ParsePlain(huge, &ReadEmptyDeclarations, why));
  auto badHeader = kvr::tools::WriteGlobalData(Sample());
  badHeader[0] ^= 0x40;  // bit row out of range
  EXPECT_FALSE(file.Parse(badHeader, &ReadEmptyDeclarations, why));
}

}  // namespace
