// The global data file as kvr and kvr-headless read it: through the script image reader, with
// the declarations going into the global variable table.
#include <gtest/gtest.h>

#include "engine/script/GlobalData.h"
#include "engine/script/VariableTable.h"
#include "pmx47/base/DataScrambler.h"
#include "tests/tools/asm/AsmTestSupport.h"
#include "tools/GlobalDataWriter.h"
#include "tools/ScriptImageFile.h"

namespace {

// Covers an empty name, which must still count as one of the three, and a name of 300 characters,
// longer than the 259 that are kept.
kvr::tools::GlobalDataImage Sample() {
  kvr::tools::GlobalDataImage image;
  image.debugMode = 1;
  image.characterNames = {"\x8f\xad\x8f\x97", "", std::string(300, 'n')};
  image.preloadScripts = {"start", "menu.spt"};
  return image;
}

// Scrambles its own copy of the bytes and returns it. EXPECT is used because ASSERT cannot appear
// in a function that returns a value.
std::vector<uint8_t> Scramble(std::vector<uint8_t> plain) {
  EXPECT_TRUE(DataScrambler().ScrambleImage(plain.data(), plain.size(), 3, 2));
  return plain;
}

// Eight rows times three kinds give 24 round trips. The reader is handed only the bytes, so it has
// to learn the row and kind from them.
TEST(GlobalDataTest, ReadsWhatTheWriterScrambledForEveryScrambleKind) {
  for (int row = 0; row < 8; ++row) {
    for (int kind = 0; kind < 3; ++kind) {
      auto image = Sample();
      image.bitRow = row;
      image.groupKind = kind;
      auto bytes = kvr::tools::WriteGlobalData(image);
      GlobalData data;
      VariableTable globals;
      std::string why;
      ASSERT_TRUE(data.Read(bytes, globals, why)) << why;
      EXPECT_EQ(data.debugMode, 1);
      ASSERT_EQ(data.characterNames.size(), 3u);
      EXPECT_EQ(data.characterNames[0], image.characterNames[0]);
      EXPECT_EQ(data.characterNames[2], std::string(259, 'n'));  // cut to its field
      EXPECT_EQ(data.preloadScripts, image.preloadScripts);
    }
  }
}

TEST(GlobalDataTest, DeclaresTheGlobalsAtTheirInitialValues) {
  const auto out = kvr::tools::test::Assemble(
      ".globaldata\n.debugmode 1\nint score, table[2][3]\nstring who\n.preload \"s.spt\"\n");
  ASSERT_TRUE(out);
  auto bytes = kvr::tools::ScriptImageFile::Global(out->global);
  GlobalData data;
  VariableTable globals;
  std::string why;
  ASSERT_TRUE(data.Read(bytes, globals, why)) << why;
  const auto& ints = globals.Vars<spt::ValueType::Int>();
  ASSERT_EQ(ints.size(), 2u);
  EXPECT_EQ(ints[0].name, "score");
  // table[2][3] becomes one flat array of 2*3 = 6 elements, so index 5 is the last.
  ASSERT_EQ(ints[1].elements.size(), 6u);
  ASSERT_NE(ints[1].elements[5], nullptr);
  EXPECT_EQ(*ints[1].elements[5], 0);
  EXPECT_EQ(globals.Vars<spt::ValueType::String>().size(), 1u);
  EXPECT_EQ(data.preloadScripts, std::vector<std::string>{"s.spt"});
}

TEST(GlobalDataTest, SmallestFileIsTheDebugWordFifteenEmptyListsAndTwoCounts) {
  auto bytes = kvr::tools::WriteGlobalData({});
  // 76 bytes in all, 60 of them for the fifteen lists at four bytes each.
  EXPECT_EQ(bytes.size(), 4u + 4u + 15u * 4u + 4u + 4u);
  GlobalData data;
  VariableTable globals;
  std::string why;
  EXPECT_TRUE(data.Read(bytes, globals, why)) << why;
  EXPECT_EQ(data.debugMode, 0);
}

// kvr and kvr-headless preload the same files: a name gets ".spt" only when it lacks the ending.
TEST(GlobalDataTest, PreloadFilesEndInSpt) {
  // The ending is matched in either case and needs its dot: "OTHER.SPT" stays as it is, while
  // "spt" becomes "spt.spt".
  GlobalData data;
  data.preloadScripts = {"start", "menu.spt", "OTHER.SPT", "part.sp", "spt", "a.spt.bak"};
  EXPECT_EQ(data.PreloadFiles(),
            (std::vector<std::string>{"start.spt", "menu.spt", "OTHER.SPT", "part.sp.spt",
                                      "spt.spt", "a.spt.bak.spt"}));
}

// A damaged file fails with its reason and leaves no globals behind.
TEST(GlobalDataTest, DamageFailsCleanly) {
  const auto out = kvr::tools::test::Assemble(".globaldata\nint score\n.characters \"a\", \"b\"\n");
  ASSERT_TRUE(out);
  const auto whole = kvr::tools::ScriptImageFile::Global(out->global);
  // Each read gets a fresh table, and a failed one must leave no Int variable in it, wherever the
  // damage lies.
  const auto readsTo = [](std::vector<uint8_t> bytes, std::string& why) {
    GlobalData data;
    VariableTable globals;
    const bool ok = data.Read(bytes, globals, why);
    EXPECT_TRUE(ok || globals.Vars<spt::ValueType::Int>().empty());
    return ok;
  };
  // Cuts at every seventh size from 0 up, staying below the full length, so each input is
  // incomplete.
  for (size_t size = 0; size < whole.size(); size += 7) {
    // New in each round, so a non-empty reason must come from this read.
    std::string why;
    EXPECT_FALSE(readsTo({whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)}, why))
        << size;
    EXPECT_FALSE(why.empty());
  }
  // Damaged while still plain and scrambled afterwards, so that the reader gets past the header
  // and meets the bad count.
  auto huge = kvr::tools::WriteGlobalDataPlain(Sample());
  // The name count starts at byte 68. It is 3, stored low byte first, so setting its fourth byte
  // makes it 0x7f000003.
  const size_t namesAt = 4 + 4 + 60;
  huge[namesAt + 3] = 0x7f;  // a count of about two thousand million names
  std::string why;
  EXPECT_FALSE(readsTo(Scramble(huge), why));
  EXPECT_NE(why.find("name list"), std::string::npos) << why;
  auto badHeader = kvr::tools::WriteGlobalData(Sample());
  badHeader[0] ^= 0x40;  // bit row out of range
  EXPECT_FALSE(readsTo(badHeader, why));
  EXPECT_EQ(why, "bad scramble header");
}

}  // namespace
