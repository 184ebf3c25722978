// String-list statements from assembled scripts: list files loaded and saved, searching,
// editing, index errors and the release ranges.
#include <gtest/gtest.h>

#include "engine/commands/DataMessages.h"
#include "tests/engine/commands/DataScriptTest.h"

namespace {

namespace fs = std::filesystem;

// Runs short scripts against the string-list statements and checks three kinds of result: the
// integer a script returns, the global lists it leaves behind (sl and the array sla), and the
// bytes of the files it writes. Lists outlive the script that filled them, which lets a test look
// into them afterwards, but also means that a test running several scripts has to reset the
// globals in between. The death-test alias shares the fixture; GoogleTest runs suites whose names
// end in DeathTest ahead of the others.
class ListStringCommandTest : public DataScriptTest {};
using ListStringCommandDeathTest = ListStringCommandTest;

// Copies byte for byte, so line ends and Shift-JIS text are compared exactly as stored.
std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ListStringCommandTest, ListFilesAppendTheirNonEmptyLines) {
  WriteText("names.lst", "A\r\n\r\nB\r\n");
  // One added string plus two loads of two non-empty lines gives 5. The second load builds the
  // same file name from a format and its argument.
  ASSERT_EQ(Run(R"(
ListString.AddListString(sl, "first")
ListString.LoadList(sl, "names.lst")
ListString.LoadList(sl, "%s.lst", "names")
return int(ListString.GetListCount(sl))
)"),
            5);
  EXPECT_EQ(*Find<spt::ValueType::ListString>("sl", 0), (StringList{"first", "A", "B", "A", "B"}));
}

// SaveList writes no line end after the last string (stored lists look so); the list reader
// keeps a last line without one, so a saved list loads back whole.
TEST_F(ListStringCommandTest, SavedListsHaveNoFinalLineEndAndLoadBackWhole) {
  // Both characters of 表ソ end in byte 0x5C in Shift-JIS, the code of a backslash, so handling the
  // text byte by byte could damage them. sla[1] is never filled and must still produce a file, of
  // zero length.
  ASSERT_EQ(Run(R"(
ListString.AddListString(sl, "one")
ListString.AddListString(sl, "表ソ")
ListString.AddListString(sl, "three")
ListString.SaveList(sl, "saved%d.lst", 1)
ListString.SaveList(sla[1], "empty.lst")
ListString.LoadList(sla[2], "user/saved1.lst")
return int(ListString.GetListCount(sla[2]))
)"),
            3);
  EXPECT_EQ(AsText(FileBytes("user/saved1.lst")), "one\r\n" + Sjis("表ソ") + "\r\nthree");
  EXPECT_EQ(FileBytes("user/empty.lst").size(), 0u);
  EXPECT_EQ(*Find<spt::ValueType::ListString>("sla", 2),
            *Find<spt::ValueType::ListString>("sl", 0));
}

// The user folder's text goes directly before the name: a folder text without a closing
// separator puts the list beside the folder; without a user folder the program folder takes it.
TEST_F(ListStringCommandTest, TheUserFolderTextGoesDirectlyBeforeTheName) {
  const std::string save =
      "ListString.AddListString(sl, \"x\")\nListString.SaveList(sl, \"p.lst\")\n";
  system.dataFolders.userDataFolder = (folder / "user").string();
  RunSource(save);
  EXPECT_EQ(AsText(FileBytes("userp.lst")), "x");
  system.dataFolders.userDataFolder.clear();
  // Empties sl; otherwise the second run would append to the first run's string and save two
  // lines.
  Runtime().globals.Reset();
  RunSource(save);
  EXPECT_EQ(AsText(FileBytes("p.lst")), "x");
}

TEST_F(ListStringCommandTest, QueriesAndEdits) {
  // A false last argument to FindListString accepts a match inside a string, true only a whole
  // one; the first hit's index is returned, or -1. Reading at index 2 or -1 of a two-string list
  // gives an empty text instead of an error. Erasing index 0 moves b and c down, so setting index
  // 1 replaces c.
  RunRows({
      {R"(ListString.AddListString(sl, "alpha")
ListString.AddListString(sl, "beta")
ListString.AddListString(sl, "gamma ray")
i = int(ListString.FindListString(sl, "ray", false))
j = int(ListString.FindListString(sl, "ray", true))
k = int(ListString.FindListString(sl, "beta", true))
n = int(ListString.FindListString(sl, "a", false))
return)",
       "i=2 j=-1 k=1 n=0"},
      {R"(ListString.AddListString(sl, "a")
ListString.AddListString(sl, "b")
s = string(ListString.GetListString(sl, 1))
sa[0] = string(ListString.GetListString(sl, 2))
sa[1] = string(ListString.GetListString(sl, -1))
return)",
       "s=b sa[0]= sa[1]="},
      {R"(ListString.AddListString(sl, "a")
ListString.AddListString(sl, "b")
ListString.AddListString(sl, "c")
ListString.EraseListString(sl, 0)
ListString.SetListString(sl, "z", 1)
s = string(ListString.GetListString(sl, 0))
sa[0] = string(ListString.GetListString(sl, 1))
n = int(ListString.GetListCount(sl))
ListString.ClearList(sl)
i = int(ListString.GetListCount(sl))
return)",
       "s=b sa[0]=z n=2 i=0"},
  });
}

TEST_F(ListStringCommandTest, ReleaseEmptiesTheElementsUpToTheEnd) {
  // The second argument is an end index that is itself left out: from sla[2], 4 empties elements 2
  // and 3. Zero or a number past the array means up to its end, and an end before the start, such
  // as 1, empties nothing.
  struct Case {
    const char* release;
    std::vector<bool> emptied;  // elements 0 to 5 of sla
  } const cases[] = {
      {"ListString.ReleaseLists(sla[2], 4)", {false, false, true, true, false, false}},
      {"ListString.ReleaseLists(sla[2], 0)", {false, false, true, true, true, true}},
      {"ListString.ReleaseLists(sla[2], 99)", {false, false, true, true, true, true}},
      {"ListString.ReleaseLists(sla[2], 1)", {false, false, false, false, false, false}},
      {"ListString.ReleaseLists(sla[5], 0)", {false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    Runtime().globals.Reset();
    // Every element gets a string first, so an empty one afterwards can only come from the
    // release.
    ASSERT_EQ(Run(std::string("i = 0\nwhile (i < 6) {\n  ListString.AddListString(sla[i], \"x\")\n"
                              "  i += 1\n}\n") +
                  c.release + "\nreturn 0\n"),
              0);
    for (int32_t e = 0; e < 6; ++e) {
      EXPECT_EQ(Find<spt::ValueType::ListString>("sla", e)->empty(), c.emptied[e]) << e;
    }
  }
}

TEST_F(ListStringCommandDeathTest, FailuresEndTheEngine) {
  // The argument numbers in the messages count the list as the first. Index 1 in a list of one
  // string is already out of range: SetListString replaces but doesn't append.
  struct Case {
    const char* statement;
    std::string message;
  } const cases[] = {
      {"ListString.LoadList(sl, \"missing.lst\")",
       DataText(DataMessage::FileLoadFailed, "missing.lst")},
      {"ListString.SaveList(sl, \"no/folder/x.lst\")",
       DataText(DataMessage::FileSaveFailed, "no/folder/x.lst")},
      {"ListString.ReleaseLists args(i, 0)", DataText(DataMessage::ReleaseNotStringList)},
      {"ListString.EraseListString(sl, 0)", Sjis("2 番目の引数は設定範囲を超えています")},
      {"ListString.AddListString(sl, \"a\")\nListString.SetListString(sl, \"b\", 1)",
       Sjis("3 番目の引数は設定範囲を超えています")},
  };
  for (const Case& c : cases) ExpectFatal(c.statement, c.message);
}

TEST_F(ListStringCommandTest, StatementsWithoutAHandlerAnswerUnhandled) {
  // Ten of the 256 possible statement numbers have a handler, matching the ten different
  // ListString statements used in these tests; adding a handler changes this count.
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::ListString), 256 - 10);
}

}  // namespace
