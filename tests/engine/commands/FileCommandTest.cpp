// File statements from assembled scripts: typed data records of every value type checked byte
// for byte against an independent writer, element runs, damaged files, file times and sizes,
// writes that land only when closed, and the user-file names.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>

#include "engine/commands/DataMessages.h"
#include "platform/os/HostFile.h"
#include "tests/engine/commands/DataScriptTest.h"
#include "tools/ByteWriter.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::ByteWriter;

class FileCommandTest : public DataScriptTest {};
using FileCommandDeathTest = FileCommandTest;

// The type codes of the records, as the file holds them.
constexpr int32_t kInt = 0, kBool = 1, kFloat = 2, kString = 3, kRect = 9, kRects = 10,
                  kStrings = 11, kPoint = 14;

void Text(ByteWriter& out, std::string_view text) {
  out.Int32(static_cast<int32_t>(text.size()));
  out.Bytes(text);
}

// Every value type with a record, written in one file; "ソ表" holds 0x5C trail bytes.
constexpr const char* kWriteEveryType = R"(
a[0] = 7
a[1] = -2
a[2] = 0x7FFFFFFF
ba[0] = true
ba[1] = false
f = -2.5
s = "ソ表\\x"
rc.left = 1
rc.top = -2
rc.right = 300
rc.bottom = 40
RectList.AddRect(rl, 1, 2, 3, 4)
RectList.AddRect(rl, -5, 6, 7, -8)
ListString.AddListString(sl, "one")
ListString.AddListString(sl, "")
ListString.AddListString(sl, "表")
pt.x = 3
pt.y = -4
if (!bool(File.OpenForWrite(fl, "save.dat"))) { return 1 }
File.WriteData(fl, a, 3)
File.WriteData(fl, ba, 2)
File.WriteData(fl, f, 1)
File.WriteData(fl, s, 1)
File.WriteData(fl, rc, 1)
File.WriteData(fl, rl, 1)
File.WriteData(fl, sl, 1)
File.WriteData(fl, pt, 1)
File.WriteData(fl, sp, 1)
File.CloseFile(fl)
return 0
)";

std::vector<uint8_t> EveryTypeBytes() {
  ByteWriter out;
  out.Int32(kInt);
  out.Int32(7);
  out.Int32(-2);
  out.Int32(0x7FFFFFFF);
  out.Int32(kBool);
  out.Byte(1);
  out.Byte(0);
  out.Int32(kFloat);
  out.Int32(std::bit_cast<int32_t>(-2.5f));
  out.Int32(kString);
  Text(out, os::Utf8ToCp932Lossy("ソ表\\x"));
  out.Int32(kRect);
  for (int32_t v : {1, -2, 300, 40}) out.Int32(v);
  out.Int32(kRects);
  out.Int32(2);
  for (int32_t v : {1, 2, 3, 4, -5, 6, 7, -8}) out.Int32(v);
  out.Int32(kStrings);
  out.Int32(3);
  Text(out, "one");
  Text(out, "");
  Text(out, os::Utf8ToCp932Lossy("表"));
  out.Int32(kPoint);
  out.Int32(3);
  out.Int32(-4);
  return out.Take();
}

TEST_F(FileCommandTest, EveryValueTypeIsWrittenAsTheRecordLayoutSays) {
  ASSERT_EQ(Run(kWriteEveryType), 0);
  EXPECT_EQ(FileBytes("save.dat"), EveryTypeBytes());
}

TEST_F(FileCommandTest, RecordsOfAnIndependentWriterReadBackIntoEveryValueType) {
  WriteFile("save.dat", EveryTypeBytes());
  ASSERT_EQ(Run(R"(
if (!bool(File.OpenForRead(fl, "save.dat"))) { return 1 }
File.ReadData(fl, b[4], 3)
File.ReadData(fl, ba[2], 2)
File.ReadData(fl, fa[3], 1)
File.ReadData(fl, sa[2], 1)
File.ReadData(fl, rca[1], 1)
File.ReadData(fl, rla[2], 1)
File.ReadData(fl, sla[3], 1)
File.ReadData(fl, pt, 1)
File.ReadData(fl, sp, 1)
return int(File.GetFileSize(fl))
)"),
            static_cast<int32_t>(EveryTypeBytes().size()));
  Expect("b[3]=0 b[4]=7 b[5]=-2 b[6]=2147483647 b[7]=0 ba[2]=1 ba[3]=0 fa[3]=-2.5");
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 2), os::Utf8ToCp932Lossy("ソ表\\x"));
  EXPECT_EQ(*Find<spt::ValueType::Rect>("rca", 1), Rect(1, -2, 300, 40));
  const RectList& rects = *Find<spt::ValueType::RectList>("rla", 2);
  ASSERT_EQ(rects.Size(), 2);
  EXPECT_EQ(rects.GetRectAt(1), Rect(-5, 6, 7, -8));
  EXPECT_EQ(*Find<spt::ValueType::ListString>("sla", 3),
            (StringList{"one", "", os::Utf8ToCp932Lossy("表")}));
  EXPECT_EQ(*Find<spt::ValueType::Point>("pt", 0), Point(3, -4));
}

// One record written from an element run: the bytes after the type code.
TEST_F(FileCommandTest, ElementRunsStopAtTheEndOfTheirVariable) {
  struct Case {
    const char* write;
    std::vector<int32_t> record;  // the code, then the values
  } const cases[] = {
      {"File.WriteData(fl, a[2], 3)", {kInt, 2, 3, 4}},
      {"File.WriteData(fl, a[8], 5)", {kInt, 8, 9}},
      {"File.WriteData(fl, a[9], 1)", {kInt, 9}},
      {"File.WriteData(fl, a, 0)", {kInt}},
      {"File.WriteData(fl, a, -4)", {kInt}},
      {"File.WriteData(fl, 41 + 1, 3)", {kInt, 42}},
      {"File.WriteData(fl, b, 3)", {kInt, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    Runtime().globals.Reset();
    ASSERT_EQ(Run(std::string("i = 0\nwhile (i < 10) {\n  a[i] = i\n  i += 1\n}\n"
                              "File.OpenForWrite(fl, \"run.dat\")\n") +
                  c.write + "\nFile.CloseFile(fl)\nreturn 0\n"),
              0);
    ByteWriter expected;
    for (int32_t v : c.record) expected.Int32(v);
    EXPECT_EQ(FileBytes("run.dat"), expected.Take());
  }
  // Reading takes as many elements as the variable holds from the first one.
  WriteFile("run.dat", [] {
    ByteWriter out;
    for (int32_t v : {kInt, 5, 6, 7}) out.Int32(v);
    return out.Take();
  }());
  Runtime().globals.Reset();
  ASSERT_EQ(Run("File.OpenForRead(fl, \"run.dat\")\nFile.ReadData(fl, a[8], 3)\nreturn 0\n"), 0);
  Expect("a[7]=0 a[8]=5 a[9]=6");
}

// A record the data cannot hold whole reads the elements it holds; the others, and every
// variable read after it, keep their values; a line on stderr names the file, and the game goes
// on without a runtime error.
TEST_F(FileCommandTest, DamagedOrShortRecordsReadWhatIsThereAndTheGameGoesOn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* read;
    const char* values;  // after the read and one more of an Int
  };
  const auto bytes = [](std::initializer_list<int32_t> ints, std::string_view tail = {}) {
    ByteWriter out;
    for (int32_t v : ints) out.Int32(v);
    out.Bytes(tail);
    return out.Take();
  };
  const Case cases[] = {
      {"empty file", {}, "File.ReadData(fl, a, 1)", "a[0]=11"},
      {"code cut short", {0, 0}, "File.ReadData(fl, a, 1)", "a[0]=11"},
      {"ints missing", bytes({kInt, 1, 2}), "File.ReadData(fl, a, 3)", "a[0]=1 a[1]=2 a[2]=13"},
      {"last int cut short", bytes({kInt, 1}, "\x02\x00"), "File.ReadData(fl, a, 2)",
       "a[0]=1 a[1]=12"},
      {"bools missing", bytes({kBool}, std::string_view("\x00", 1)), "File.ReadData(fl, ba, 2)",
       "ba[0]=0 ba[1]=1"},
      {"negative string length", bytes({kString, -1}), "File.ReadData(fl, sa, 1)", "sa[0]=kept"},
      {"string longer than the file", bytes({kString, 100}, "abc"), "File.ReadData(fl, sa, 1)",
       "sa[0]=kept"},
      {"second string missing", bytes({kString, 1}, "x"), "File.ReadData(fl, sa, 2)",
       "sa[0]=x sa[1]=kept"},
      {"huge list count", bytes({kStrings, 0x40000000}), "File.ReadData(fl, sl, 1)", ""},
      {"list cut in its last string", bytes({kStrings, 2, 1}, std::string("x\x05\0\0\0ab", 7)),
       "File.ReadData(fl, sl, 1)", ""},
      {"negative rectangle count", bytes({kRects, -3}), "File.ReadData(fl, rl, 1)", ""},
      {"rectangles missing", bytes({kRects, 2, 1, 2, 3, 4}), "File.ReadData(fl, rl, 1)", ""},
      {"point cut short", bytes({kPoint, 1}), "File.ReadData(fl, pt, 1)", ""},
      // A damaged record in the middle: what follows it cannot be told apart and is not read.
      {"damaged before a good record", bytes({kString, -1, kInt, 5}), "File.ReadData(fl, sa, 1)",
       "sa[0]=kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("bad.dat", c.bytes);
    Runtime().globals.Reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Run(std::string(R"(
a[0] = 11
a[1] = 12
a[2] = 13
b[0] = 21
ba[0] = true
ba[1] = true
sa[0] = "kept"
sa[1] = "kept"
ListString.AddListString(sl, "kept")
RectList.AddRect(rl, 9, 9, 9, 9)
pt.x = 5
File.OpenForRead(fl, "bad.dat")
)") + c.read + R"(
File.ReadData(fl, b, 1)
return 7
)"),
              7);
    const std::string log = testing::internal::GetCapturedStderr();
    Expect(c.values);
    Expect("b[0]=21");
    EXPECT_EQ(*Find<spt::ValueType::ListString>("sl", 0), StringList{"kept"});
    EXPECT_EQ(Find<spt::ValueType::RectList>("rl", 0)->Size(), 1);
    EXPECT_EQ(Find<spt::ValueType::Point>("pt", 0)->x, 5);
    EXPECT_NE(log.find("bad.dat: the data ends early or is damaged"), std::string::npos) << log;
    EXPECT_TRUE(boxes.Boxes().empty()) << "a runtime error";
  }
}

// The first run of a game reads a settings file that does not exist yet: the read transfers
// nothing, the variable keeps its value, a line on stderr says so and why the file is not open
// (naming it), and the game goes on. A write to a file that is not open for writing says so too.
TEST_F(FileCommandTest, AFileThatIsNotOpenTransfersNothingAndSaysWhy) {
  WriteFile("r.dat", {});
  fs::create_directories(folder / "folder.dat");
  const struct {
    const char* steps;  // before the read or write
    bool write;
    const char* why;  // in the line, after the file's name
  } cases[] = {
      {"", false, "(it was never opened): nothing read, the variable keeps its value"},
      {"File.OpenForRead(fl, \"missing.dat\")", false,
       "missing.dat\" for reading failed: there is no such file): nothing read"},
      {"File.OpenForRead(fl, \"folder.dat\")", false,
       "folder.dat\" for reading failed: it is a folder)"},
      {"File.OpenForRead(fl, \"r.dat\")\nFile.CloseFile(fl)", false, "r.dat\" was closed)"},
      {"File.OpenForWrite(fl, \"w.dat\")", false, "w.dat\" is open for writing)"},
      {"File.OpenForWrite(fl, \"none/w.dat\")", true,
       "none/w.dat\" for writing failed: its folder does not exist): nothing written"},
      {"File.OpenForRead(fl, \"r.dat\")", true, "r.dat\" is open for reading): nothing written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    Runtime().globals.Reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Run(std::string("a[0] = 3\n") + c.steps +
                  (c.write ? "\nFile.WriteData(fl, a, 1)\n" : "\nFile.ReadData(fl, a, 1)\n") +
                  "File.CloseFile(fl)\nreturn a[0]\n"),
              3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_NE(log.find(c.write ? "main.spt: WriteData on a file that is not open for writing ("
                               : "main.spt: ReadData on a file that is not open for reading ("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
  }
  EXPECT_FALSE(fs::exists(folder / "none"));
  EXPECT_EQ(FileBytes("r.dat"), std::vector<uint8_t>{});
}

TEST_F(FileCommandDeathTest, ARecordOfAnotherTypeEndsTheEngine) {
  WriteFile("int.dat", [] {
    ByteWriter out;
    out.Int32(kInt);
    out.Int32(1);
    return out.Take();
  }());
  ExpectFatal("File.OpenForRead(fl, \"int.dat\")\nFile.ReadData(fl, f, 1)",
              DataText(DataMessage::DataTypeMismatch));
}

// What was written before a fatal error is not lost: the file still open lands when the engine
// ends, and stderr says so.
TEST_F(FileCommandDeathTest, AFileOpenForWritingLandsWhenAFatalErrorEndsTheEngine) {
  WriteText("kept.dat", "old");
  EXPECT_EXIT(Run("File.OpenForWrite(fl, \"kept.dat\")\nFile.WriteData(fl, 5, 1)\n"
                  "int zero\na[0] = 1 % zero\n"),
              ::testing::ExitedWithCode(255),
              "kept.dat: still open for writing when the engine ended: the written data is stored");
  EXPECT_EQ(FileBytes("kept.dat"), (std::vector<uint8_t>{0, 0, 0, 0, 5, 0, 0, 0}));
}

TEST_F(FileCommandTest, WritesLandWhenTheFileIsClosedAndNotBefore) {
  WriteText("save.dat", "old");
  ASSERT_EQ(Run(R"(
if (!bool(File.OpenForWrite(fl, "save.dat"))) { return 1 }
File.WriteData(fl, 5, 1)
return int(File.GetFileSize(fl))
)"),
            8);
  // Open for writing, the old file is whole; the new one is made beside it.
  EXPECT_EQ(FileBytes("save.dat"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // A second element cannot open the same file for writing meanwhile.
  ASSERT_EQ(Run("file other\nreturn int(File.OpenForWrite(other, \"SAVE.dat\"))\n"), 0);
  ASSERT_EQ(Run("File.CloseFile(fl)\nreturn int(File.GetFileSize(fl))\n"), -1);
  EXPECT_EQ(FileBytes("save.dat").size(), 8u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  // A file still open for writing when its variable goes lands then.
  ASSERT_EQ(Run("File.OpenForWrite(fl, \"late.dat\")\nFile.WriteData(fl, 7, 1)\nreturn 0\n"), 0);
  EXPECT_FALSE(fs::exists(folder / "late.dat"));
  Runtime().globals.Reset();
  EXPECT_EQ(FileBytes("late.dat").size(), 8u);
}

TEST_F(FileCommandTest, OpeningReportsWhetherTheFileCanBeUsed) {
  fs::create_directories(folder / "folder.dat");
  WriteText("there.dat", "x");
  struct Case {
    const char* statement;
    int32_t size;  // of the open file; -1 when it did not open
  } const cases[] = {
      {"File.OpenForRead(fl, \"there.dat\")", 1},
      {"File.OpenForRead(fl, \"THERE.DAT\")", 1},
      {"File.OpenForRead(fl, \"missing.dat\")", -1},
      {"File.OpenForRead(fl, \"folder.dat\")", -1},
      {"File.OpenForWrite(fl, \"new%d.dat\", 2)", 0},
      {"File.OpenForWrite(fl, \"folder.dat\")", -1},
      {"File.OpenForWrite(fl, \"no/such/folder.dat\")", -1},
  };
  // A name the file system refuses fails when it is opened, not when it is closed.
  const std::string tooLong = "File.OpenForWrite(fl, \"" + std::string(300, 'x') + ".dat\")";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({tooLong.c_str(), -1});
  for (const Case& c : all) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(Run(std::string(c.statement) +
                  "\nPushResults\nok = ResultStatus\nreturn int(File.GetFileSize(fl))\n"),
              c.size);
    Expect(c.size >= 0 ? "ok=1" : "ok=0");
  }
  EXPECT_TRUE(fs::exists(folder / "new2.dat"));
}

TEST_F(FileCommandTest, FileTimeFillsAsManyElementsAsTheArrayHolds) {
  WriteText("timed.dat", "x");
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(folder / "timed.dat", stamp);
  os::HostFile file;
  ASSERT_TRUE(file.Open((folder / "timed.dat").string(), os::HostFile::Mode::kRead));
  os::FileTimeValue value;
  ASSERT_TRUE(file.GetTime(os::FileTimeKind::kLastWrite, &value));
  os::SystemTime expected;
  ASSERT_TRUE(os::FileTimeToLocalSystemTime(value, &expected));
  ASSERT_EQ(Run(R"(
int t[8], two[3]
File.GetFileTime(fl, t)
if (t[0] != 0) { return 1 }
File.OpenForRead(fl, "timed.dat")
File.GetFileTime(fl, t)
File.GetFileTime(fl, two[1])
a[0] = t[0]
a[1] = t[1]
a[2] = t[2]
a[3] = t[3]
a[4] = t[4]
a[5] = t[5]
a[6] = t[6]
a[7] = t[7]
b[0] = two[0]
b[1] = two[1]
b[2] = two[2]
return 0
)"),
            0);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 0), expected.year);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 1), expected.month);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 2), expected.day);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 3), expected.dayOfWeek);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 4), expected.hour);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 6), expected.second);
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 7), expected.milliseconds);
  Expect("b[0]=0");
  EXPECT_EQ(*Find<spt::ValueType::Int>("b", 1), expected.year);
  EXPECT_EQ(*Find<spt::ValueType::Int>("b", 2), expected.month);
}

TEST_F(FileCommandTest, RemoveCopyAndExists) {
  WriteText("a.dat", "alpha");
  WriteText("keep.dat", "kept");
  fs::create_directories(folder / "sub");
  ASSERT_EQ(Run(R"(
File.CopyFileTo("a.dat", "sub\\b.dat")
File.CopyFileTo("missing.dat", "keep.dat")
File.RemoveFile("a.dat")
File.RemoveFile("never.dat")
File.RemoveFile("sub")
ok = bool(File.FileExists("keep.dat"))
ba[0] = bool(File.FileExists("a.dat"))
return 0
)"),
            0);
  EXPECT_FALSE(fs::exists(folder / "a.dat"));
  EXPECT_EQ(FileBytes("sub/b.dat"), (std::vector<uint8_t>{'a', 'l', 'p', 'h', 'a'}));
  // A copy whose source is missing leaves the destination alone.
  EXPECT_EQ(FileBytes("keep.dat").size(), 4u);
  EXPECT_TRUE(fs::is_directory(folder / "sub"));
  Expect("ok=1 ba[0]=0");
}

// With the user-files folder option the folder's text goes directly before the name: a folder
// text that ends in a separator takes the file in, one that does not puts it beside itself, and
// a name that starts with "\" (as games write them) goes inside it.
TEST_F(FileCommandTest, UserFilesFolderTextGoesDirectlyBeforeTheName) {
  struct Case {
    const char* subPath;
    const char* name;
    const char* created;
  } const cases[] = {
      {"Game\\", "f.dat", "docs/Game/f.dat"},
      {"Game", "f.dat", "docs/Gamef.dat"},
      {"", "f.dat", "docs/f.dat"},
      {"Game", "\\\\f.dat", "docs/Game/f.dat"},
      {"Game", "\\\\sub\\\\f.dat", "docs/Game/sub/f.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subPath) + " " + c.name);
    fs::create_directories(folder / "docs" / "Game" / "sub");
    GameSystem::StartupPaths paths;
    paths.userFolderOption = true;
    paths.userFilesSubPath = c.subPath;
    system.SetStartupPaths(paths);
    system.SetDocumentsFolder((folder / "docs").string());
    ASSERT_EQ(Run(std::string("File.OpenForWrite(fl, \"") + c.name +
                  "\")\nPushResults\nok = ResultStatus\nFile.CloseFile(fl)\n"
                  "String.MakeFolder(\"made\")\nreturn 0\n"),
              0);
    Expect("ok=1");
    EXPECT_TRUE(fs::is_regular_file(folder / c.created));
    fs::remove_all(folder / "docs");
  }
}

TEST_F(FileCommandTest, NamesWithDoubleByteCharactersStayTheirOwn) {
  fs::create_directories(folder / "表");
  ASSERT_EQ(Run(R"(
String.MakeFolder("ソ")
File.OpenForWrite(fl, "表\\ソ.dat")
File.WriteData(fl, 1, 1)
File.CloseFile(fl)
File.CopyFileTo("表\\ソ.dat", "ソ\\copy.dat")
return 0
)"),
            0);
  EXPECT_TRUE(fs::is_regular_file(folder / "表" / "ソ.dat"));
  EXPECT_TRUE(fs::is_regular_file(folder / "ソ" / "copy.dat"));
}

// Every statement that takes a user-file name refuses one that could leave its folder; stderr
// says which folder the name was taken in and what would take it out. The file statements take
// names in the game folder here (no user-files folder), saved lists in the user folder.
TEST_F(FileCommandDeathTest, NamesThatLeaveTheFolderEndTheEngine) {
  constexpr const char* kGameFolder = "(engine option 5 is off), and ";
  const std::string userFolder = "taken in the user folder \"" + (folder / "user").string() +
                                 "/\", the name following its "
                                 "text directly, and ";
  struct Case {
    const char* statement;
    bool fullPath;  // refused as a full path, else as leaving the folder
    std::string detail;
  } const cases[] = {
      {"File.OpenForRead(fl, \"C:\\\\save.dat\")", true, ""},
      {"File.OpenForWrite(fl, \"c:save.dat\")", true, ""},
      {"File.OpenForWrite(fl, \"..\\\\save.dat\")", false,
       std::string(kGameFolder) + "a \"..\" part climbs out of it: it would leave that folder"},
      {"File.OpenForWrite(fl, \"a/../../save.dat\")", false, ""},
      {"File.OpenForRead(fl, \"/etc/passwd\")", false,
       std::string(kGameFolder) + "a leading \"/\" starts at the root"},
      {"File.OpenForRead(fl, \"\\\\save.dat\")", false,
       "refused: the name is taken in the game folder \"" + folder.string() + "\" " + kGameFolder +
           "a leading \"\\\" starts at the root of the drive: it would leave that folder"},
      {"File.OpenForRead(fl, \"%s\", \"..\")", false, ""},
      {"File.RemoveFile(\"..\\\\x.dat\")", false, ""},
      {"File.CopyFileTo(\"a.dat\", \"../b.dat\")", false, ""},
      {"File.CopyFileTo(\"/etc/passwd\", \"b.dat\")", false, ""},
      {"String.MakeFolder(\"..\")", false, ""},
      {"ListString.SaveList(sl, \"..\\\\list.txt\")", false,
       userFolder + "a \"..\" part climbs out of it"},
      {"ListString.SaveList(sl, \"\\\\\\\\host\\\\list.txt\")", false,
       userFolder + "a leading \"\\\\\" names another machine"},
      {"ListString.SaveList(sl, \"C:\\\\list.txt\")", true, ""},
  };
  for (const Case& c : cases) {
    ExpectFatal(c.statement,
                c.fullPath ? DataText(DataMessage::FullPath)
                           : Sjis("ユーザーフォルダの外を指すファイル名です[ "),
                c.detail);
  }
}

TEST_F(FileCommandTest, StatementsWithoutAHandlerAnswerUnhandled) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::File), 256 - 10);
}

}  // namespace
