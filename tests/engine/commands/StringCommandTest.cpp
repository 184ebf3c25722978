// String statements from assembled scripts, as one table of cases: cuts and inserts with
// positions outside the text, the path parts of Shift-JIS names whose trail bytes are 0x5C,
// case changes that leave double-byte characters alone, numbers in full-width digits.
#include <gtest/gtest.h>

#include "tests/engine/commands/DataScriptTest.h"

namespace {

class StringCommandTest : public DataScriptTest {};

constexpr int32_t kNoInt = INT32_MIN;

struct Case {
  const char* statement;  // runs with s = "abcdef" unless it sets s itself
  const char* text;       // s afterwards (UTF-8); null: not checked
  const char* result;     // ResultString (UTF-8); null: not checked
  int32_t resultInt = kNoInt;
};

const Case kCases[] = {
    // EraseChars: a cut that reaches the end keeps the last byte.
    {"String.EraseChars(s, 2, 2)", "abef", nullptr},
    {"String.EraseChars(s, 2, 4)", "abf", nullptr},
    {"String.EraseChars(s, 2, 10)", "abf", nullptr},
    {"String.EraseChars(s, 0, 6)", "f", nullptr},
    {"String.EraseChars(s, 6, 1)", "abcdef", nullptr},
    {"String.EraseChars(s, 99, 1)", "abcdef", nullptr},
    {"String.EraseChars(s, -3, 2)", "cdef", nullptr},
    {"String.EraseChars(s, 4, -1)", "abcd", nullptr},
    {"String.EraseChars(s, 1, 0x7FFFFFFF)", "af", nullptr},
    // InsertString: positions past the end append, before the start prepend.
    {"String.InsertString(s, \"XY\", 1)", "aXYbcdef", nullptr},
    {"String.InsertString(s, \"X\", 6)", "abcdefX", nullptr},
    {"String.InsertString(s, \"X\", 99)", "abcdefX", nullptr},
    {"String.InsertString(s, \"X\", -2)", "Xabcdef", nullptr},
    // AppendSubstring and Substring clamp their position; a negative length runs to the end.
    {"String.AppendSubstring(s, \"hello\", 1, 3)", "abcdefell", nullptr},
    {"String.AppendSubstring(s, \"hello\", 9, 3)", "abcdef", nullptr},
    {"String.AppendSubstring(s, \"hello\", -4, 2)", "abcdefhe", nullptr},
    {"String.AppendSubstring(s, \"hello\", 2, -1)", "abcdefllo", nullptr},
    {"String.Substring(s, 1, 3)", nullptr, "bcd"},
    {"String.Substring(s, 6, 2)", nullptr, ""},
    {"String.Substring(s, 40, 2)", nullptr, ""},
    {"String.Substring(s, -1, 2)", nullptr, "ab"},
    {"String.Substring(s, 4, 99)", nullptr, "ef"},
    {"String.GetLength(s)", nullptr, nullptr, 6},
    {"s = \"ソ表\"\nString.GetLength(s)", nullptr, nullptr, 4},
    // Searches and cuts.
    {"s = \"a=b=c\"\nString.CutBefore(s, \"=\", false)", "=b=c", "=b=c"},
    {"s = \"a=b=c\"\nString.CutBefore(s, \"=\", true)", "b=c", "b=c"},
    {"s = \"a=b=c\"\nString.CutBefore(s, \"x\", true)", "a=b=c", "a=b=c"},
    {"s = \"a=b=c\"\nString.CutAfter(s, \"=\", false)", "a=", "a="},
    {"s = \"a=b=c\"\nString.CutAfter(s, \"=\", true)", "a", "a"},
    {"s = \"a=b=c\"\nString.SubstringFrom(s, \"=\")", "a=b=c", "=b=c"},
    {"s = \"a=b=c\"\nString.SubstringFrom(s, \"x\")", nullptr, "a=b=c"},
    {"s = \"abcabc\"\nString.EraseFirst(s, \"bc\")", "abcabc", "aabc"},
    {"s = \"abc\"\nString.EraseFirst(s, \"\")", nullptr, "abc"},
    {"s = \"a,b,,c\"\nString.CountParts(s, \",\")", nullptr, nullptr, 4},
    {"s = \"\"\nString.CountParts(s, \",\")", nullptr, nullptr, 1},
    {"s = \"ソ\\\\x\"\nString.CountParts(s, \"\\\\\")", nullptr, nullptr, 2},
    // Path parts: the 0x5C trail bytes of ソ and 表 separate nothing.
    {"s = \"a\\\\b\\\\c.txt\"\nString.GetFileName(s)", nullptr, "c.txt"},
    {"s = \"フォルダ\\\\ソ.txt\"\nString.GetFileName(s)", nullptr, "ソ.txt"},
    {"s = \"表\\\\x\"\nString.GetFileName(s)", nullptr, "x"},
    {"s = \"ソ\"\nString.GetFileName(s)", nullptr, "ソ"},
    {"s = \"dir/\"\nString.GetFileName(s)", nullptr, "."},
    {"s = \"/\"\nString.GetFileName(s)", nullptr, "/"},
    {"s = \"a\\\\b\\\\c.txt\"\nString.GetFolderName(s)", nullptr, "a\\b"},
    {"s = \"表\\\\x\"\nString.GetFolderName(s)", nullptr, "表"},
    {"s = \"表ソ\"\nString.GetFolderName(s)", nullptr, ""},
    {"s = \"/a\"\nString.GetFolderName(s)", nullptr, "/"},
    {"s = \"a//b\"\nString.GetFolderName(s)", nullptr, "a"},
    {"s = \"a/b/\"\nString.GetFolderName(s)", nullptr, "a/b"},
    {"s = \"archive.tar.gz\"\nString.GetExtension(s)", nullptr, ".gz"},
    {"s = \"name\"\nString.GetExtension(s)", nullptr, ""},
    {"s = \"dir.d\\\\name\"\nString.GetExtension(s)", nullptr, ""},
    {"s = \"ソ.txt\"\nString.GetExtension(s)", nullptr, ".txt"},
    {"s = \"data.txt\"\nString.ChangeExtension(s, \"bak\")", "data.bak", nullptr},
    {"s = \"data.txt\"\nString.ChangeExtension(s, \".bak\")", "data.bak", nullptr},
    {"s = \"dir.d\\\\name\"\nString.ChangeExtension(s, \"txt\")", "dir.d\\name.txt", nullptr},
    {"s = \"表\"\nString.ChangeExtension(s, \"txt\")", "表.txt", nullptr},
    // Case changes: ア is 83 41 and ヂ 83 61; their trail bytes are letters left alone.
    {"s = \"aアbヂ\"\nString.ToUpper(s)", "AアBヂ", "AアBヂ"},
    {"s = \"AアBヂ\"\nString.ToLower(s)", "aアbヂ", "aアbヂ"},
    // Numbers.
    {"s = \"  -42abc\"\nString.ToInt(s)", nullptr, nullptr, -42},
    {"s = \"abc\"\nString.ToInt(s)", nullptr, nullptr, 0},
    {"s = \"99999999999\"\nString.ToInt(s)", nullptr, nullptr, 2147483647},
    {"String.FullWidthInt(0)", nullptr, "０"},
    {"String.FullWidthInt(-305)", nullptr, "３０５"},
    {"String.FullWidthFloat(0.5)", nullptr, "０．５"},
    {"String.FullWidthFloat(-123.456)", nullptr, "１２３．４５６"},
    {"String.FullWidthFloat(10000000.0)", nullptr, "１０００００００"},
    {"String.FullWidthFloat(0.000015)", nullptr, "０．００００１５"},
    {"String.FormatText(\"%d-%s\", 5, \"x\")", nullptr, "5-x"},
};

TEST_F(StringCommandTest, StringStatements) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.statement);
    Runtime().globals.Reset();
    Runtime().stateStack.current = StateRecord{};
    RunSource(std::string("s = \"abcdef\"\n") + c.statement + "\nreturn\n");
    const StateRecord& r = Runtime().stateStack.current;
    if (c.text != nullptr) {
      EXPECT_EQ(Utf8(*Find<spt::ValueType::String>("s", 0)), c.text);
    }
    if (c.result != nullptr) {
      EXPECT_EQ(Utf8(r.resultString), c.result);
    }
    if (c.resultInt != kNoInt) {
      EXPECT_EQ(r.resultInt, c.resultInt);
    }
  }
}

TEST_F(StringCommandTest, ToFloatReadsTheLeadingNumber) {
  RunRows({{"f = float(String.ToFloat(\" 2.5e1x\"))\nreturn", "f=25"},
           {"s = \"nothing\"\nf = float(String.ToFloat(s))\nreturn", "f=0"}});
}

TEST_F(StringCommandTest, MakeFolderMakesOneLevel) {
  ASSERT_EQ(Run(R"(
String.MakeFolder("saves")
String.MakeFolder("saves")
String.MakeFolder("saves\\slot1")
String.MakeFolder("missing\\deeper")
return 0
)"),
            0);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "saves" / "slot1"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(StringCommandTest, StatementsWithoutAHandlerAnswerUnhandled) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::String), 256 - 22);
}

}  // namespace
