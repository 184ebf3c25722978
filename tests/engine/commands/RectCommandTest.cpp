// Rectangle, rectangle-list and point statements from assembled scripts: geometry, record files
// and lists of them, index errors, release ranges and hit tests against the main window's cursor.
#include <gtest/gtest.h>

#include "engine/commands/DataMessages.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/WindowControl.h"
#include "tests/engine/commands/DataScriptTest.h"
#include "tools/ByteWriter.h"

namespace {

namespace fs = std::filesystem;
namespace ui = kvr::ui;

// Each test assembles a short script, runs it on the runtime of the base fixture and then checks
// what it left behind. Results come back by three routes: script variables compared as text or
// looked up by name, the script's return value, and the result string of the last statement.
// Record and list files are written to disk first, because the statements under test open them by
// name. Statements that end the engine run through the death-test alias, and the hit tests build a
// window of their own.
class RectCommandTest : public DataScriptTest {
 protected:
  // A record file of the rectangles, written by hand as the format says.
  void WriteRecords(const std::string& name, int32_t count, const std::vector<Rect>& rects) {
    // The count is written as given and not taken from the vector, so a test can write a header
    // that promises more records than follow it.
    kvr::tools::ByteWriter out;
    out.Int32(count);
    for (const Rect& r : rects) {
      for (int32_t v : {r.left, r.top, r.right, r.bottom}) out.Int32(v);
    }
    WriteFile(name, out.Take());
  }
  std::vector<Rect> RectsOf(const char* name, int32_t element) {
    std::vector<Rect> out;
    // The name must belong to a rectangle-list variable that has this element, because the pointer
    // is dereferenced at once.
    for (const auto& entry : Find<spt::ValueType::RectList>(name, element)->Entries()) {
      out.push_back(entry.rect);
    }
    return out;
  }
};
using RectCommandDeathTest = RectCommandTest;

TEST_F(RectCommandTest, RectangleStatements) {
  // Each row pairs a script with the variable values expected after it. Left and top edges count
  // as inside, right and bottom do not: x = 110 and y = 70 miss, (109, 69) hits. Moving keeps the
  // size, so 100 by 50 at (0, 5) ends at (100, 55), and the offset (-3, 4) then gives (-3, 9, 97,
  // 59). Point sums wrap at 32 bits: 3 + 0x7FFFFFFF becomes -2147483646.
  RunRows({
      {R"(Rect.SetRect(rc, 10, 20, 110, 70)
Rect.GetRect(rc, a[0], a[1], a[2], a[3])
i = int(Rect.GetRectWidth(rc))
j = int(Rect.GetRectHeight(rc))
s = string(Rect.DumpRect(rc))
return)",
       "a[0]=10 a[1]=20 a[2]=110 a[3]=70 i=100 j=50"},
      {R"(Rect.SetRect(rc, 10, 20, 110, 70)
ba[0] = bool(Rect.RectContains(rc, 10, 20))
ba[1] = bool(Rect.RectContains(rc, 110, 30))
ba[2] = bool(Rect.RectContains(rc, 50, 70))
ba[3] = bool(Rect.RectContains(rc, 109, 69))
return)",
       "ba[0]=1 ba[1]=0 ba[2]=0 ba[3]=1"},
      {R"(Rect.SetRect(rc, 10, 20, 110, 70)
Rect.MoveRectTo(rc, 0, 5)
Rect.GetRect(rc, a[0], a[1], a[2], a[3])
Rect.OffsetRect(rc, -3, 4)
Rect.GetRect(rc, b[0], b[1], b[2], b[3])
Rect.RectToOrigin(rc)
Rect.GetRect(rc, out[0], out[1], out[2], out[3])
return)",
       "a[0]=0 a[1]=5 a[2]=100 a[3]=55 b[0]=-3 b[1]=9 b[2]=97 b[3]=59 out[0]=0 out[1]=0 "
       "out[2]=100 out[3]=50"},
      {R"(Point.SetPoint(pt, 3, -4)
Point.OffsetPoint(pt, 0x7FFFFFFF, 10)
Point.GetPoint(pt, i, j)
return)",
       "i=-2147483646 j=6"},
  });
  // Used as a bare statement, the dump leaves its text in the result string. The comma stands only
  // between width and height, and the text ends in a newline.
  RunSource("Rect.SetRect(rc, 10, 20, 110, 70)\nRect.DumpRect(rc)\n");
  EXPECT_EQ(Runtime().stateStack.current.resultString,
            "l = 10 t = 20 r = 110 b = 70 w = 100, h = 50\n");
}

TEST_F(RectCommandTest, ListEditsAndQueries) {
  // The three adds give indices 0 to 2. Index 0 is then overwritten with negative edges and index
  // 1 with (7, 7, 8, 8), which is also copied out to rca[1]. Clearing a list that received nothing
  // is accepted.
  ASSERT_EQ(Run(R"(
RectList.AddRect(rl, 0, 0, 10, 10)
Rect.SetRect(rc, 5, 5, 6, 6)
RectList.AddRectFrom(rl, rc)
RectList.AddRect(rl, 1, 2, 3, 4)
RectList.SetListRect(rl, 0, -1, -2, -3, -4)
Rect.SetRect(rca[0], 7, 7, 8, 8)
RectList.SetListRectFrom(rl, 1, rca[0])
RectList.GetListRect(rl, 2, a[0], a[1], a[2], a[3])
RectList.GetListRectTo(rl, 1, rca[1])
RectList.EraseRect(rl, 0)
RectList.ClearRects(rla[0])
return 0
)"),
            0);
  Expect("a[0]=1 a[1]=2 a[2]=3 a[3]=4");
  EXPECT_EQ(*Find<spt::ValueType::Rect>("rca", 1), Rect(7, 7, 8, 8));
  // Erasing index 0 removes the rectangle with negative edges and moves the other two down in
  // their order.
  EXPECT_EQ(RectsOf("rl", 0), (std::vector<Rect>{Rect(7, 7, 8, 8), Rect(1, 2, 3, 4)}));
}

TEST_F(RectCommandTest, RecordFilesAppendWhatTheyHold) {
  WriteRecords("two.rec", 2, {Rect(1, 2, 3, 4), Rect(-5, -6, 7, 8)});
  WriteRecords("none.rec", 0, {});
  WriteRecords("short.rec", 5, {Rect(9, 9, 9, 9)});
  // Loading adds behind the rectangles already in the list, so (0, 0, 1, 1) stays first and the
  // file with no records changes nothing. The last load builds its file name from a format and an
  // argument.
  ASSERT_EQ(Run(R"(
RectList.AddRect(rl, 0, 0, 1, 1)
RectList.LoadRectRecords(rl, "two.rec")
RectList.LoadRectRecords(rl, "none.rec")
RectList.LoadRectRecords(rla[0], "%s.rec", "short")
return 0
)"),
            0);
  EXPECT_EQ(RectsOf("rl", 0),
            (std::vector<Rect>{Rect(0, 0, 1, 1), Rect(1, 2, 3, 4), Rect(-5, -6, 7, 8)}));
  // A file shorter than its count gives the records it holds.
  EXPECT_EQ(RectsOf("rla", 0), (std::vector<Rect>{Rect(9, 9, 9, 9)}));
}

TEST_F(RectCommandTest, ARecordListFillsConsecutiveElementsAndStopsAtTheLast) {
  // All four edges carry the file's number, so a list shows which file filled it.
  for (int i = 1; i <= 4; ++i)
    WriteRecords("r" + std::to_string(i) + ".rec", 1, {Rect(i, i, i, i)});
  WriteText("four.lst", "r1.rec\r\nr2.rec\r\nr3.rec\r\nr4.rec\r\n");
  // Loading starts at element 3 and the variable ends at element 5, so r4.rec finds no place. That
  // is no error: the script still runs on to its return.
  ASSERT_EQ(Run("RectList.LoadRectRecordList(rla[3], \"four.lst\")\nreturn 0\n"), 0);
  EXPECT_TRUE(RectsOf("rla", 2).empty());
  EXPECT_EQ(RectsOf("rla", 3), (std::vector<Rect>{Rect(1, 1, 1, 1)}));
  EXPECT_EQ(RectsOf("rla", 5), (std::vector<Rect>{Rect(3, 3, 3, 3)}));
}

TEST_F(RectCommandTest, ReleaseEmptiesTheElementsUpToTheEnd) {
  // The second argument is an end index, not a count: from rla[1], 3 empties elements 1 and 2.
  // Zero means up to the last element, an end past the variable is cut to it, and an end before
  // the start empties nothing.
  struct Case {
    const char* release;
    std::vector<bool> emptied;
  } const cases[] = {
      {"RectList.ReleaseRectLists(rla[1], 3)", {false, true, true, false, false, false}},
      {"RectList.ReleaseRectLists(rla[1], 0)", {false, true, true, true, true, true}},
      {"RectList.ReleaseRectLists(rla[4], 50)", {false, false, false, false, true, true}},
      {"RectList.ReleaseRectLists(rla[4], 2)", {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    Runtime().globals.Reset();
    // All six elements get a rectangle first, so an empty one afterwards was emptied by the
    // release.
    ASSERT_EQ(Run(std::string("i = 0\nwhile (i < 6) {\n  RectList.AddRect(rla[i], 1, 1, 2, 2)\n"
                              "  i += 1\n}\n") +
                  c.release + "\nreturn 0\n"),
              0);
    for (int32_t e = 0; e < 6; ++e) EXPECT_EQ(RectsOf("rla", e).empty(), c.emptied[e]) << e;
  }
}

TEST_F(RectCommandDeathTest, FailuresEndTheEngine) {
  // This list file exists but its only line names a file that does not, which separates the error
  // for a line, counted from 1, from the error for a list that cannot be opened.
  WriteText("bad.lst", "missing.rec\r\n");
  struct Case {
    const char* statement;
    std::string message;
  } const cases[] = {
      {"RectList.LoadRectRecords(rl, \"missing.rec\")",
       DataText(DataMessage::FileLoadFailed, "missing.rec")},
      {"RectList.LoadRectRecordList(rla[0], \"missing.lst\")",
       DataText(DataMessage::RecordListLoadFailed, "missing.lst")},
      {"RectList.LoadRectRecordList(rla[0], \"bad.lst\")",
       DataText(DataMessage::RecordListLineFailed, 1, "missing.rec")},
      {"RectList.ReleaseRectLists args(rc, 0)", DataText(DataMessage::ReleaseNotRectList)},
      {"RectList.EraseRect(rl, 0)", Sjis("2 番目の引数は設定範囲を超えています")},
      {"RectList.AddRect(rl, 0, 0, 1, 1)\nRectList.GetListRect(rl, -1, i, i, i, i)",
       Sjis("2 番目の引数は設定範囲を超えています")},
      {"RectList.RectsFromFrames(rl, sp, 0, 0)", DataText(DataMessage::SpriteNotAnimation)},
  };
  for (const Case& c : cases) ExpectFatal(c.statement, c.message);
}

// The cursor in the main window's scaled client coordinates, while the window is in front.
TEST_F(RectCommandTest, HitTestsFindTheFirstRectangleUnderTheCursor) {
  ui::NullWindowHost host;
  ui::WindowSystem windows(host);
  // The window system is a local object, so the current pointer is cleared again at the end of the
  // test.
  ui::WindowSystem::SetCurrent(&windows);
  windows.RegisterClass("main", [](HWND, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  WindowControl window;
  ASSERT_TRUE(window.Create(0, Rect(0, 0, 640, 480), 0, 0, "main", "game"));
  // Reported positions are divided by the scale: (50, 50) becomes (25, 25), which lies in all
  // three rectangles, and the lowest index wins.
  window.mouse.SetScale(2.0f, 2.0f);
  TheSystemDevices().mainWindow = &window;
  const std::string lists = R"(
RectList.AddRect(rl, 0, 0, 50, 50)
RectList.AddRect(rl, 20, 20, 100, 100)
RectList.AddRect(rl, 10, 10, 30, 30)
return int(RectList.HitTestRects(rl))
)";
  windows.ReportCursor(window.GetHwnd(), 50, 50);
  EXPECT_EQ(Run(lists), -1) << "the window is not in front";
  windows.ReportActivation(window.GetHwnd(), true);
  EXPECT_EQ(Run(lists), 0);
  // This becomes (50, 50), just outside rectangle 0 but inside rectangle 1.
  windows.ReportCursor(window.GetHwnd(), 100, 100);
  EXPECT_EQ(Run(lists), 1) << "right and bottom edges lie outside";
  windows.ReportCursor(window.GetHwnd(), 400, 10);
  EXPECT_EQ(Run(lists), -1);
  TheSystemDevices().mainWindow = nullptr;
  // Without a main window the answer is the same -1 as for a miss.
  EXPECT_EQ(Run(lists), -1);
  ui::WindowSystem::SetCurrent(nullptr);
}

TEST_F(RectCommandTest, StatementsWithoutAHandlerAnswerUnhandled) {
  // The subtracted numbers are the statements that have handlers, so a new statement in a class
  // lowers its expected count by one.
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Rect), 256 - 9);
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::RectList), 256 - 14);
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Point), 256 - 3);
}

}  // namespace
