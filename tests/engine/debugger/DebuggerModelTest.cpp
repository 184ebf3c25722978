// The debugger's rows without a window: messages, system messages, voices, skip rows, routes,
// breakpoint editing, the profiler under the manual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/debugger/DebugWindow.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/SkipMap.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

// Read in binary so that line ends and Shift-JIS bytes compare exactly as they were written. A
// file that cannot be opened reads as an empty text.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows as the window shows them: the cells hold Shift-JIS.
std::vector<DebugRow> Decoded(const std::vector<DebugRow>& rows) {
  // Works on a copy and turns each cell to UTF-8, so the expected rows can be written as plain
  // text in this source.
  std::vector<DebugRow> out = rows;
  for (DebugRow& row : out)
    for (std::string& cell : row) cell = os::Cp932ToUtf8Lossy(cell);
  return out;
}

// The clock stands still unless a test moves it, which makes the profiler's sampling exact. It is
// installed after the model is built and taken out before the clock is destroyed. The runtime is
// reset as well, because tests here set its pending script and its profiler switch.
class DebuggerModelTest : public ::testing::Test {
 protected:
  void SetUp() override { os::SetCurrentClock(&clock); }
  void TearDown() override {
    os::SetCurrentClock(nullptr);
    Runtime().ResetAll();
  }
  os::ManualClock clock{5'000'000'000};
  DebuggerModel model;
};

TEST_F(DebuggerModelTest, MessagesAreNumberedInLoggingOrderWithShownLevelAndLine) {
  model.AddMessage("a.spt", "first", 0, 0);
  model.AddMessage("b.spt", "second", 41, 3);
  model.AddMessage("a.spt", "third", 9, -1);
  const std::vector<DebugRow> expected = {{"1", "1", "a.spt", "1", "first"},
                                          {"2", "4", "b.spt", "42", "second"},
                                          {"3", "0", "a.spt", "10", "third"}};
  EXPECT_EQ(model.Rows(DebugTab::kMessages), expected);
  // Sorting keeps the numbers; numbers sort as numbers, texts byte-wise.
  for (int i = 0; i < 8; ++i) model.AddMessage("c.spt", "more", 0, 0);
  // Eleven messages are logged by now. The third has the lowest level and the second the highest,
  // so they land at the two ends.
  model.SortMessages(MessageLog::kLevel);
  auto rows = model.Rows(DebugTab::kMessages);
  EXPECT_EQ(rows.front()[0], "3");
  EXPECT_EQ(rows.back()[0], "2");
  model.SortMessages(MessageLog::kIndex);
  rows = model.Rows(DebugTab::kMessages);
  // Sorted as texts, "10" and "11" would stand between "1" and "2".
  EXPECT_EQ(rows[1][0], "2") << "2 before 10";
  EXPECT_EQ(rows[9][0], "10");
  model.SortMessages(MessageLog::kScript);
  EXPECT_EQ(model.Rows(DebugTab::kMessages)[0][2], "a.spt");
  // Messages logged after a sort are numbered on.
  model.AddMessage("d.spt", "last", 0, 0);
  // Three, eight and one messages make 12: the number counts the messages logged and does not
  // depend on where a sort has put them.
  EXPECT_EQ(model.Rows(DebugTab::kMessages).back()[0], "12");
}

// Above level 5 the text is white on purple.
TEST(MessageLogTest, LevelColours) {
  using Colours = MessageLog::Colours;
  // The first colour is the background, the second the text. Levels 1 to 3 set only the
  // background, and 0 or below sets neither. Every level from 6 up shares one pair.
  const struct {
    int64_t level;
    Colours colours;
  } cases[] = {
      {1, {0xFFFFFF, std::nullopt}},
      {2, {0xFAE1AC, std::nullopt}},
      {3, {0x68F5FF, std::nullopt}},
      {4, {0x5676FF, 0xFFFFFF}},
      {5, {0x0000FF, 0xFFFFFF}},
      {6, {0x800080, 0xFFFFFF}},
      {8, {0x800080, 0xFFFFFF}},
      {0, {}},
      {-4, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageLog::LevelColours(c.level), c.colours) << c.level;
}

TEST(MessageLogTest, SearchFromTheSelectedRowInEitherDirection) {
  MessageLog log;
  log.AddMessage("title.spt", "hello world", 4, 0);    // row 0: 1, 1, title.spt, 5
  log.AddMessage("game.spt", "open the door", 14, 2);  // row 1: 2, 3, game.spt, 15
  log.AddMessage("game.spt", "hello again", 4, 0);     // row 2: 3, 1, game.spt, 5
  log.AddMessage("title.spt", "bye", 150, 1);          // row 3: 4, 2, title.spt, 151
  using Q = MessageLog::Query;
  // The five texts stand in column order: index, level, script, line, message. An empty text
  // accepts any row, and the numbers are compared as shown, one above the stored level and line.
  const auto query = [](std::array<std::string, 5> texts, bool upward) { return Q{texts, upward}; };
  const struct {
    const char* name;
    Q q;
    std::optional<size_t> selected;
    std::optional<size_t> found;
  } cases[] = {
      {"nothing selected: downward starts at the first row", query({}, false), {}, 0},
      {"nothing selected: upward finds nothing", query({}, true), {}, {}},
      {"all texts empty: the next row", query({}, false), 1, 2},
      {"upward from the first row finds nothing", query({}, true), 0, {}},
      {"a part of a message word", query({"", "", "", "", "ell"}, false), 0, 2},
      {"a part of a script name", query({"", "", "itle", "", ""}, false), 0, 3},
      {"a line equals its text", query({"", "", "", "15", ""}, false), {}, 1},
      {"a line containing the text does not match", query({"", "", "", "15", ""}, false), 1, {}},
      {"a part of a line number does not match", query({"", "", "", "1", ""}, false), {}, {}},
      {"level and line together", query({"", "1", "", "5", ""}, true), 3, 2},
      {"index equals", query({"4", "", "", "", ""}, false), {}, 3},
      {"message search is case-sensitive", query({"", "", "", "", "Hello"}, false), {}, {}},
  };
  // The selected row itself is not tested again: "ell" from row 0 passes over "hello world" and
  // finds row 2. All the texts given must match, so level "1" with line "5", searched upward from
  // row 3, also gives row 2.
  for (const auto& c : cases) EXPECT_EQ(log.Search(c.q, c.selected), c.found) << c.name;
}

TEST_F(DebuggerModelTest, ExportWritesEveryRowInItsCurrentOrder) {
  TempFolder folder;
  const std::filesystem::path path = folder / "debug.txt";
  std::string error;
  // With no messages the export still succeeds and makes the file, without a heading line.
  ASSERT_TRUE(model.ExportMessages(path, error)) << error;
  EXPECT_EQ(ReadFile(path), "") << "an empty tab gives an empty file";

  model.AddMessage("start.spt", "\x8a\x4a\x8e\x6e", 2, 0);  // Shift-JIS, written as it is
  model.AddMessage("start.spt", "x = 10, y = 20", 7, 4);
  model.AddMessage("sub.spt", std::string(600, 'a'), 0, 1);  // long texts in full
  model.SortMessages(MessageLog::kScript);
  // The three levels 0, 4 and 1 all differ, so this second sort alone settles the order: messages
  // 1, 3 and 2.
  model.SortMessages(MessageLog::kLevel);
  ASSERT_TRUE(model.ExportMessages(path, error)) << error;
  // The expected file is found through this environment variable, so the test fails at once when
  // it is not set.
  const char* root = std::getenv("KVR_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ReadFile(path),
            ReadFile(std::filesystem::path(root) / "tests/engine/debugger/golden/debug.txt"));

  // A path that cannot be written says so.
  EXPECT_FALSE(model.ExportMessages(folder / "missing/debug.txt", error));
  // The error text has to name the file, since it is what tells the user which export failed.
  EXPECT_NE(error.find("debug.txt"), std::string::npos) << error;
}

// Whatever stands at the chosen file's name with ".tmp" after it (a leftover of an earlier
// export, a link, a FIFO) is neither written through nor waited on, and the chosen file gets the
// rows; a file there before is replaced whole.
TEST_F(DebuggerModelTest, ExportReplacesTheFileWhateverStandsBesideIt) {
  Watchdog watchdog(std::chrono::seconds(60));  // a FIFO waited on would hang the export
  model.AddMessage("start.spt", "hello", 2, 0);
  const std::string rows = "1, 1, start.spt, 3, hello\n";
  enum class Beside { kNothing, kLinkToAnotherFile, kFifo, kFolder, kOldExport };
  const struct {
    const char* name;
    Beside beside;
  } cases[] = {
      {"nothing beside it", Beside::kNothing},
      {"a link to another file", Beside::kLinkToAnotherFile},
      {"a FIFO", Beside::kFifo},
      {"a folder", Beside::kFolder},
      {"a regular file left by an earlier export", Beside::kOldExport},
  };
  // Each case gets a fresh folder, so what one case puts beside the file cannot be met by the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watchdog.Step(c.name);
    TempFolder folder;
    const std::filesystem::path path = folder / "debug.txt";
    // The name an export might use for a temporary file; each case puts something different there
    // first.
    const std::filesystem::path beside = folder / "debug.txt.tmp";
    const std::filesystem::path other = folder / "other.txt";
    { std::ofstream(path, std::ios::binary) << "old contents\n"; }
    { std::ofstream(other, std::ios::binary) << "another file\n"; }
    switch (c.beside) {
      case Beside::kNothing:
        break;
      case Beside::kLinkToAnotherFile:
        // Opening this name for writing would follow the link and change other.txt.
        std::filesystem::create_symlink(other, beside);
        break;
      case Beside::kFifo:
        // Opening a FIFO for writing waits until somebody reads from it, and nobody does here.
        ASSERT_EQ(mkfifo(beside.c_str(), 0644), 0);
        break;
      case Beside::kFolder:
        // A folder can be neither opened as a file nor replaced by renaming a file onto it.
        std::filesystem::create_directory(beside);
        break;
      case Beside::kOldExport:
        std::ofstream(beside, std::ios::binary) << "left over\n";
        break;
    }
    std::string error;
    ASSERT_TRUE(model.ExportMessages(path, error)) << error;
    // The old contents must be gone completely, not just overwritten from the start.
    EXPECT_EQ(ReadFile(path), rows);
    // An export that wrote through the link and then renamed it would leave the link itself under
    // the chosen name.
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << "the file is no link";
    EXPECT_EQ(ReadFile(other), "another file\n") << "nothing was written through the link";
  }
}

TEST_F(DebuggerModelTest, SystemMessageVoiceAndRouteRows) {
  // The position in this list is the character number: 0 is "narrator" and 1 is "hero". The voice
  // rows look both of their names up here.
  model.SetCharacterNames({"narrator", "hero"});
  model.AddSystemMessage("bg.bmp", "cannot load", 0);
  // System messages carry no level and no running number, but their line is also shown one higher,
  // 12 as "13".
  model.AddSystemMessage("start.spt", "Divide by Zero", 12);
  EXPECT_EQ(model.Rows(DebugTab::kSystemMessages),
            (std::vector<DebugRow>{{"bg.bmp", "1", "cannot load"},
                                   {"start.spt", "13", "Divide by Zero"}}));

  // The first number is the character, the second the voice, the third another character. So 1,
  // 120, 0 gives "hero", "120", "1", "narrator", "0".
  model.AddVoiceEntry(1, 120, 0, "start.spt", 33);
  model.AddVoiceEntry(7, 5, -1, "start.spt", 34);  // names out of range are empty
  EXPECT_EQ(model.Rows(DebugTab::kVoices),
            (std::vector<DebugRow>{{"hero", "120", "1", "narrator", "0", "start.spt", "34"},
                                   {"", "5", "7", "", "-1", "start.spt", "35"}}));

  Script caller, target;
  caller.name = "start.spt";
  target.name = "next.spt";
  caller.statements.resize(3);
  caller.statements[2].line = 40;
  caller.current = 2;
  // The route's target is not an argument: AddRouteEntry takes it from the runtime's pending
  // script, and the calling line from the caller's current statement.
  Runtime().pendingScript = &target;
  model.AddRouteEntry(caller);
  // The same jump logged twice gives two numbered rows and is not merged into one.
  model.AddRouteEntry(caller);
  // The calling line is the stored one, one lower than other tabs show.
  EXPECT_EQ(model.Rows(DebugTab::kRoute),
            (std::vector<DebugRow>{{"1", "next.spt", "start.spt", "40"},
                                   {"2", "next.spt", "start.spt", "40"}}));
}

TEST_F(DebuggerModelTest, SkipRowsFollowTheMapAndTheLineThatStarts) {
  SkipMap map;
  // Each pair is a stored line and whether it was read. In the first entry one of three is read,
  // hence "1 /    3" and "false"; the second entry has its only line read and shows "true".
  map.entries.push_back({"start.spt", "start.txt", {{10, 1}, {12, 0}, {20, 0}}});
  map.entries.push_back({"end.spt", "end.txt", {{3, 1}}});
  model.SetSkipMap(&map);
  EXPECT_EQ(
      model.Rows(DebugTab::kSkip),
      (std::vector<DebugRow>{{"start.txt", "start.spt", "false", "   1 /    3", "   0 /    3", ""},
                             {"end.txt", "end.spt", "true", "   1 /    1", "   0 /    1", ""}}));
  // No row is selected until UpdateSkipView has found the running script in the map.
  EXPECT_FALSE(model.SelectedSkipRow());

  Script script;
  script.name = "START.SPT";  // the row is found whatever the letter case
  script.statements.resize(1);
  script.statements[0].line = 12;
  // The map is changed directly, as reading a line would do; the model shows the new read count at
  // the next UpdateSkipView.
  map.entries[0].lines[1].read = 1;
  model.UpdateSkipView(&script);
  EXPECT_EQ(model.Rows(DebugTab::kSkip)[0],
            (DebugRow{"start.txt", "start.spt", "false", "   2 /    3", "   2 /    3", "  13"}));
  EXPECT_EQ(model.SelectedSkipRow(), 0u);

  // A line the entry does not list shows position 0; a script without an entry changes nothing.
  script.statements[0].line = 99;
  model.UpdateSkipView(&script);
  EXPECT_EQ(model.Rows(DebugTab::kSkip)[0][4], "   0 /    3");
  script.name = "other.spt";
  const auto before = model.Rows(DebugTab::kSkip);
  model.UpdateSkipView(&script);
  // The rows are compared as a whole, so the last known script's position and line must also stay
  // as they were.
  EXPECT_EQ(model.Rows(DebugTab::kSkip), before);
}

TEST_F(DebuggerModelTest, BreakpointRowsAreEditedThroughTheAddRow) {
  using BL = BreakpointList;
  EXPECT_EQ(Decoded(model.Rows(DebugTab::kBreakpoints)),
            (std::vector<DebugRow>{{"追加", "", "", ""}}));
  // Row 0 is the add row while the list is empty. Setting one of its cells turns it into a
  // breakpoint, and a new add row appears below.
  model.SetBreakpointCell(0, BL::kLine, "12");
  // The edited add row becomes a breakpoint that reads the add row's caption until named.
  EXPECT_EQ(Decoded(model.Rows(DebugTab::kBreakpoints)),
            (std::vector<DebugRow>{{"追加", "12", "", ""}, {"追加", "", "", ""}}));
  model.SetBreakpointCell(0, BL::kScript, "start.spt");
  model.SetBreakpointCell(0, BL::kStopCount, "3");
  // The add row always sits behind the last breakpoint, so with one breakpoint it has index 1.
  EXPECT_FALSE(model.RemoveBreakpoint(1)) << "the add row stays";
  EXPECT_TRUE(model.RemoveBreakpoint(0));
  EXPECT_EQ(model.Rows(DebugTab::kBreakpoints).size(), 1u);
}

// A view asks for what it lacks: the rows added since it drew when rows were only added, all of
// them when rows changed otherwise, nothing when its tab did not change. Only the tab whose rows
// change gets a new version: a running script with breakpoints set changes none while no count
// moves.
TEST_F(DebuggerModelTest, ViewsGetTheRowsAddedSinceAndOnlyChangedTabsMove) {
  using BL = BreakpointList;
  model.AddMessage("a.spt", "first", 0, 0);
  model.AddMessage("a.spt", "second", 1, 0);
  // The view passes the version it last drew and how many rows it holds. Version 0 with no rows is
  // a view that has drawn nothing, and it gets everything.
  DebuggerModel::RowsUpdate all = model.RowsSince(DebugTab::kMessages, 0, 0);
  EXPECT_EQ(all.first, 0u);
  ASSERT_EQ(all.rows.size(), 2u);
  model.AddMessage("a.spt", "third", 2, 0);
  // The view holds two rows of the version before, and since then rows were only added. The answer
  // starts at row 2 and brings just the new one.
  DebuggerModel::RowsUpdate added = model.RowsSince(DebugTab::kMessages, all.version, 2);
  EXPECT_EQ(added.first, 2u);
  EXPECT_EQ(added.rows, (std::vector<DebugRow>{{"3", "1", "a.spt", "3", "third"}}));
  const DebuggerModel::RowsUpdate none = model.RowsSince(DebugTab::kMessages, added.version, 3);
  EXPECT_EQ(none.version, added.version);
  EXPECT_TRUE(none.rows.empty());
  model.SortMessages(MessageLog::kText);
  // The view already has all three rows, but their order changed, so it must start again from row
  // 0 and not merely append.
  const DebuggerModel::RowsUpdate sorted = model.RowsSince(DebugTab::kMessages, added.version, 3);
  EXPECT_EQ(sorted.first, 0u) << "a sort rewrites every row";
  EXPECT_EQ(sorted.rows.size(), 3u);

  // A statement passing a breakpoint of another line, and an uncounted one hitting, leave every
  // tab as it was; a counted breakpoint moves its own tab only.
  Script script;
  script.name = "a.spt";
  script.statements.resize(1);
  script.statements[0].line = 4;
  model.SetBreakpointCell(0, BL::kScript, "a.spt");
  model.SetBreakpointCell(0, BL::kLine, "9");
  // Row 1 is the add row at this point, so this makes the second breakpoint.
  model.SetBreakpointCell(1, BL::kScript, "a.spt");
  model.SetBreakpointCell(1, BL::kLine, "5");
  std::array<uint64_t, kDebugTabCount> before{};
  // Takes the version of every tab at once, so a change in an unexpected tab shows up as well.
  const auto versions = [&] {
    std::array<uint64_t, kDebugTabCount> v{};
    for (int32_t t = 0; t < kDebugTabCount; ++t) v[t] = model.Version(static_cast<DebugTab>(t));
    return v;
  };
  before = versions();
  EXPECT_TRUE(model.IsBreakpointHit(script));
  EXPECT_EQ(versions(), before);
  // With a stop count the breakpoint has to write its current count, here from 0 to 1, and that is
  // what moves the tab. At 1 of 3 it does not stop the script.
  model.SetBreakpointCell(1, BL::kStopCount, "3");
  model.SetBreakpointCell(1, BL::kCurrentCount, "0");
  before = versions();
  EXPECT_FALSE(model.IsBreakpointHit(script));
  // Index 5 is the breakpoints tab in DebugTab's order.
  EXPECT_NE(model.Version(DebugTab::kBreakpoints), before[5]);
  // The one expected change is copied over, so the comparison below proves that no other tab
  // moved.
  before[5] = model.Version(DebugTab::kBreakpoints);
  EXPECT_EQ(versions(), before);

  // The profiler's tab moves with a sample, not with the calls between samples.
  Runtime().profilerEnabled = true;
  model.RecordProfile("sub.spt", "", 1.0);
  const uint64_t profiler = model.Version(DebugTab::kProfiler);
  model.RecordProfile("sub.spt", "", 1.0);
  EXPECT_EQ(model.Version(DebugTab::kProfiler), profiler);
  // A sample needs more than 100 ms since the last one, so 101 is the smallest step that gives a
  // new one.
  clock.AdvanceMilliseconds(101);
  model.RecordProfile("sub.spt", "", 1.0);
  EXPECT_NE(model.Version(DebugTab::kProfiler), profiler);
}

// The interpreter skips the per-statement hook while the model needs none. Each thing that
// needs it raises its own reason, undoing it lowers that reason, and the reasons are
// independent of each other.
TEST_F(DebuggerModelTest, HookIsNeededExactlyWhileSomethingUsesIt) {
  using BL = BreakpointList;
  using C = DebugCommand;
  using Act = std::function<void(DebuggerModel&)>;
  // `raise` has to bring up exactly the bits in `needs`, and `lower` has to bring them all back to
  // 0. Cases that raise nothing use `nothing` for lowering.
  struct Case {
    const char* name;
    Act raise, lower;
    uint32_t needs;  // after `raise`
  };
  const Act nothing = [](DebuggerModel&) {};
  const Act run = [](DebuggerModel& m) { m.ExecuteCommand(C::kRun); };
  const std::vector<Case> cases = {
      {"a pause request, then Run", [](DebuggerModel& m) { m.ExecuteCommand(C::kBreak); }, run,
       ScriptDebugger::kHookStepping},
      {"the scripts' break statement, then the Run state",
       [](DebuggerModel& m) { m.SetStepState(DebugStepState::Paused); },
       [](DebuggerModel& m) { m.SetStepState(DebugStepState::Run); },
       ScriptDebugger::kHookStepping},
      {"auto mode: the window activated, then deactivated",
       [](DebuggerModel& m) {
         // Auto mode alone is not the reason: the hook is needed from the window's activation
         // until its deactivation.
         m.ExecuteCommand(C::kAutoMode);
         m.OnActivate(true);
       },
       [](DebuggerModel& m) { m.OnActivate(false); }, ScriptDebugger::kHookStepping},
      {"a pause request, then the window closed",
       [](DebuggerModel& m) { m.ExecuteCommand(C::kBreak); }, [](DebuggerModel& m) { m.OnClose(); },
       ScriptDebugger::kHookStepping},
      {"a pause request, then shutdown", [](DebuggerModel& m) { m.ExecuteCommand(C::kBreak); },
       [](DebuggerModel& m) { m.Shutdown(); }, ScriptDebugger::kHookStepping},
      {"steps and Stop while the script runs change nothing",
       [](DebuggerModel& m) {
         // These commands act on a paused script. While it runs they must not raise the stepping
         // reason, or the hook would stay on with nothing to lower it.
         for (C c : {C::kStepIn, C::kStepOver, C::kStepOut, C::kStop}) m.ExecuteCommand(c);
       },
       nothing, 0},
      {"a breakpoint made from the add row, then removed",
       [](DebuggerModel& m) { m.SetBreakpointCell(0, BL::kLine, "3"); },
       [](DebuggerModel& m) { EXPECT_TRUE(m.RemoveBreakpoint(0)); },
       ScriptDebugger::kHookBreakpoints},
      {"the system-information tab, then another tab",
       [](DebuggerModel& m) { m.SelectTab(DebugTab::kSystemInfo); },
       [](DebuggerModel& m) { m.SelectTab(DebugTab::kGlobals); }, ScriptDebugger::kHookNowAndThen},
      {"other tabs", [](DebuggerModel& m) { m.SelectTab(DebugTab::kCallStack); }, nothing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A model of its own for each case, so a reason left up by one case cannot hide in the next.
    DebuggerModel m;
    EXPECT_EQ(m.HookNeeds(), 0u) << "idle";
    c.raise(m);
    EXPECT_EQ(m.HookNeeds(), c.needs);
    c.lower(m);
    EXPECT_EQ(m.HookNeeds(), 0u);
  }

  // All three reasons are raised on one model, then lowered one at a time, to show that lowering
  // one leaves the bits of the others.
  model.SelectTab(DebugTab::kSystemInfo);
  model.SetBreakpointCell(0, BL::kLine, "3");
  model.SetBreakpointCell(1, BL::kLine, "4");
  model.ExecuteCommand(C::kBreak);
  EXPECT_EQ(model.HookNeeds(), ScriptDebugger::kHookStepping | ScriptDebugger::kHookBreakpoints |
                                   ScriptDebugger::kHookNowAndThen);
  model.ExecuteCommand(C::kRun);
  // The breakpoint reason covers the whole list, so it stays up until the last one is removed. The
  // one that remains moves up to index 0.
  EXPECT_TRUE(model.RemoveBreakpoint(0));
  EXPECT_EQ(model.HookNeeds(), ScriptDebugger::kHookBreakpoints | ScriptDebugger::kHookNowAndThen)
      << "one breakpoint is left";
  EXPECT_TRUE(model.RemoveBreakpoint(0));
  EXPECT_EQ(model.HookNeeds(), ScriptDebugger::kHookNowAndThen);
}

TEST(BreakpointListTest, CountsAndNumbersReadAsTheCellsSay) {
  const struct {
    const char* text;
    int32_t number;
  } numbers[] = {{"12", 12}, {" 7x", 7}, {"", 0}, {"x", 0}, {"-3", -3}, {"99999999999", 0}};
  // Blanks in front are skipped and reading stops at the first character that is no digit. No
  // digits at all gives 0, and so does a number too large for 32 bits; it is not cut to the
  // largest value.
  for (const auto& n : numbers)
    EXPECT_EQ(BreakpointList::LeadingNumber(n.text), n.number) << n.text;

  BreakpointList list;
  list.Add("a.spt", 4);  // shown line 5
  list.SetCell(0, BreakpointList::kStopCount, "3");
  // A cell keeps whatever was typed, and its number is read when needed. "junk" reads as 0, so the
  // first pass makes it 1.
  list.SetCell(0, BreakpointList::kCurrentCount, "junk");  // counts from 0
  // Whether it hits, and whether a count moved.
  const auto hit = [&list](const char* script, int32_t line) {
    bool counted = false;
    const bool hits = list.IsBreakpointHit(script, line, counted);
    return std::pair(hits, counted);
  };
  // The passes count 1, 2 and 3, and only the one that makes the count equal to the stop count
  // hits.
  EXPECT_EQ(hit("a.spt", 4), std::pair(false, true));
  EXPECT_EQ(hit("a.spt", 4), std::pair(false, true));
  EXPECT_EQ(hit("a.spt", 4), std::pair(true, true));
  EXPECT_EQ(list.Rows()[0].currentCount, "3");
  EXPECT_EQ(hit("a.spt", 4), std::pair(false, true)) << "past the stop count until reset";
  // The count stands at 4 against a stop count of 3, so it is left alone.
  EXPECT_FALSE(list.ResetHitBreakCounts()) << "only a count equal to the stop count resets";
  EXPECT_EQ(list.Rows()[0].currentCount, "4");
  EXPECT_EQ(hit("a.spt", 5), std::pair(false, false));
  EXPECT_EQ(hit("b.spt", 4), std::pair(false, false));
  // Set one below the stop count, the next pass makes it 3 and hits; now the counts are equal and
  // the reset takes it to 0.
  list.SetCell(0, BreakpointList::kCurrentCount, "2");
  EXPECT_EQ(hit("a.spt", 4), std::pair(true, true));
  EXPECT_TRUE(list.ResetHitBreakCounts());
  EXPECT_EQ(list.Rows()[0].currentCount, "0");
  // With the stop count empty the breakpoint hits on each pass, and its count cell is not touched.
  list.SetCell(0, BreakpointList::kStopCount, "");
  EXPECT_EQ(hit("a.spt", 4), std::pair(true, false)) << "an uncounted breakpoint moves nothing";
}

TEST_F(DebuggerModelTest, ProfilerSamplesEveryHundredMillisecondsAndAveragesTen) {
  Runtime().profilerEnabled = true;
  // The columns are script, caller, last time, longest, shortest, average and calls. Times are cut
  // to whole milliseconds, 12.75 to "12". Average and calls stay empty on the first record.
  model.RecordProfile("sub.spt", "main.spt", 12.75);
  model.RecordProfile("sub.spt", "", 3.0);  // another caller: another row
  EXPECT_EQ(model.Rows(DebugTab::kProfiler),
            (std::vector<DebugRow>{{"sub.spt", "main.spt", "12", "12", "12", "", ""},
                                   {"sub.spt", "", "3", "3", "3", "", ""}}));
  // Within 100 ms only the call count grows (and is shown at the next sample).
  clock.AdvanceMilliseconds(100);
  model.RecordProfile("sub.spt", "main.spt", 500.0);
  EXPECT_EQ(model.Rows(DebugTab::kProfiler)[0][2], "12");
  // Each round is 101 ms on, so every call is a sample: 10, 20 and so on up to 100.
  for (int i = 1; i <= 10; ++i) {
    clock.AdvanceMilliseconds(101);
    model.RecordProfile("sub.spt", "main.spt", 10.0 * i);
  }
  auto row = model.Rows(DebugTab::kProfiler)[0];
  // Eleven calls are the unsampled one and the ten in the loop; the call that made the row is not
  // counted. The shortest is 10, not the first 12. The average is still empty, as it appears with
  // the sample after the tenth.
  EXPECT_EQ(row, (DebugRow{"sub.spt", "main.spt", "100", "100", "10", "", "11"}));
  clock.AdvanceMilliseconds(101);
  model.RecordProfile("sub.spt", "main.spt", 1.5);
  row = model.Rows(DebugTab::kProfiler)[0];
  // (10 + 20 + ... + 100) / 10 = 55: neither the first 12.75 nor the new 1.5 is part of it.
  EXPECT_EQ(row[5], "55") << "the average of the ten samples";
  EXPECT_EQ(row[4], "1");
  // Switches the times to six decimals. The row gives "1.500000" at once, so the model keeps the
  // exact time and cuts it only for showing.
  model.ExecuteCommand(DebugCommand::kMicroTime);
  EXPECT_EQ(model.Rows(DebugTab::kProfiler)[0][2], "1.500000");

  model.SortProfiler(2);  // by time, as numbers
  EXPECT_EQ(model.Rows(DebugTab::kProfiler)[0][1], "main.spt");
  model.SortProfiler(1);  // by caller, as text
  // The empty caller sorts before "main.spt", which puts the 3 ms row first again.
  EXPECT_EQ(model.Rows(DebugTab::kProfiler)[0][1], "");

  // Clearing takes effect at the next run recorded.
  model.ExecuteCommand(DebugCommand::kClearProfiler);
  model.RecordProfile("sub.spt", "main.spt", 1.0);
  // The run that carries out the clearing is not recorded itself, so the tab is empty after it and
  // the next run makes the first new row.
  EXPECT_TRUE(model.Rows(DebugTab::kProfiler).empty());
  model.RecordProfile("sub.spt", "main.spt", 1.0);
  EXPECT_EQ(model.Rows(DebugTab::kProfiler).size(), 1u);
}

TEST(DebuggerStatementsTest, NeverStopOpcodesAndStatementText) {
  // Goes through every one-byte opcode, so an opcode added to or lost from the set by mistake is
  // noticed.
  for (int32_t op = 0; op < 0x100; ++op) {
    const bool expected =
        op == 0 || (op >= 7 && op <= 0x0C) || (op >= 0x15 && op <= 0x17) || op == 0x3B;
    EXPECT_EQ(DebuggerModel::IsNeverStopOpcode(op), expected) << op;
  }
  // The low byte of 0x13B is 0x3B, which is in the set; the whole number must be compared, not
  // just that byte.
  EXPECT_FALSE(DebuggerModel::IsNeverStopOpcode(0x13B));

  kvr::tools::AsmOptions options;
  options.fileName = "t.spt";
  kvr::tools::AsmError error;
  const auto out = kvr::tools::ScriptAssembler::Assemble("text \"ab\\ncd{wait 10}e\"\nreturn\n",
                                                         options, &error);
  ASSERT_TRUE(out) << error.Format();
  auto bytes = kvr::tools::ScriptImageFile::Script(out->script, false);
  // The text is assembled and loaded as a real script, because the statement text is put together
  // from the loaded statement's parts.
  Script script;
  ASSERT_TRUE(script.LoadImage(bytes, Runtime().globals, false)) << script.LoadError();
  // Only the characters are left: the line break and the wait inside the text are dropped. The
  // text is statement 1 and the return statement 2, which has no text to show.
  EXPECT_EQ(DebuggerModel::BuildStatementText(script.statements[1]), "abcde");
  EXPECT_EQ(DebuggerModel::BuildStatementText(script.statements[2]), "");
}

}  // namespace

// The debugger's keys, as the window's lists hand them to the model.
TEST(DebugWindowKeysTest, StepKeysGiveTheirCommands) {
  struct Case {
    uint32_t key;
    bool shift;
    std::optional<DebugCommand> command;
  };
  // Shift matters for 0x75 only, where it turns a step in into a step out; 0x77 gives the same
  // command with and without it.
  const Case cases[] = {
      {0x74, false, DebugCommand::kRun},    {0x75, false, DebugCommand::kStepIn},
      {0x75, true, DebugCommand::kStepOut}, {0x76, false, DebugCommand::kStepOver},
      {0x77, false, DebugCommand::kBreak},  {0x77, true, DebugCommand::kBreak},
      {0x73, false, std::nullopt},          {0x78, false, std::nullopt},
      {'F', false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebugWindow::CommandOfKey(c.key, c.shift), c.command)
        << "key " << c.key << (c.shift ? " with Shift" : "");
  }
  // The window's accelerator table: each step key with every set of modifiers, Shift alone
  // deciding.
  namespace ui = kvr::ui;
  const std::vector<ui::AcceleratorKey> keys = DebugWindow::StepKeys();
  // Four keys, each with the eight combinations of Shift, Control and Alt. An accelerator matches
  // its modifiers exactly, so a combination left out would make the key do nothing.
  EXPECT_EQ(keys.size(), 4u * 8u);
  const auto commandOf = [&](uint32_t key, uint32_t modifiers) -> std::optional<uint32_t> {
    for (const ui::AcceleratorKey& k : keys)
      if (k.key == key && k.modifiers == modifiers) return k.command;
    return std::nullopt;
  };
  // Control does not get in the way of Shift, so 0x75 gives the step-out command 10032. With Alt
  // but no Shift the same key gives 10030, the step in.
  EXPECT_EQ(commandOf(0x75, ui::kModShift | ui::kModControl), 10032u);
  EXPECT_EQ(commandOf(0x75, ui::kModAlt), 10030u);
  EXPECT_EQ(commandOf(0x76, ui::kModControl), 10031u);
  EXPECT_EQ(commandOf(0x74, ui::kModShift), 10034u);
  EXPECT_FALSE(commandOf(0x73, 0));
}

namespace {

// Turns a rectangle into an array, which EXPECT_EQ can compare and print edge by edge.
std::array<int32_t, 4> Edges(const kvr::ui::WindowRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

// Where the window stands at start-up, as a whole framed window. The kept rectangle wins; with
// the registry key but none kept, the place as made, the game window's width and a height by the
// desktop's (215 or 352); without the key, (646, 0) at 634 by 766.
TEST(DebugWindowPlaceTest, StartRectFollowsTheKeptRectangleTheKeyAndTheDesktop) {
  using kvr::ui::WindowRect;
  // As made, the window is 634 by 720. `tiny` is 5 wide and its bottom lies above its top, so it
  // tests the smallest size.
  const WindowRect created{5, 7, 639, 727};
  const WindowRect kept{10, 20, 510, 320};
  const WindowRect tiny{10, 20, 15, 10};
  struct Case {
    const char* name;
    bool keyFound;
    std::optional<WindowRect> rect;
    int32_t desktopHeight;
    int32_t gameWidth;
    WindowRect expected;
  };
  // The right and bottom edges are the place plus the size: 5 + 640 = 645 and 7 + 215 = 222 on the
  // 768 desktop, 7 + 352 = 359 on the 1024 one. Width and height are at least 100, so `tiny`
  // becomes 10 + 100 = 110 by 20 + 100 = 120, and a game window of 40 gives 5 + 100 = 105.
  const Case cases[] = {
      {"no key", false, std::nullopt, 768, 640, {646, 0, 1280, 766}},
      {"no key on another desktop", false, std::nullopt, 1080, 800, {646, 0, 1280, 766}},
      {"kept rectangle", true, kept, 768, 640, kept},
      {"kept rectangle on a 1024 desktop", true, kept, 1024, 800, kept},
      {"768 desktop", true, std::nullopt, 768, 640, {5, 7, 645, 222}},
      {"1024 desktop", true, std::nullopt, 1024, 800, {5, 7, 805, 359}},
      {"other desktops keep the size as made", true, std::nullopt, 1080, 640, created},
      {"a kept rectangle keeps a usable size", true, tiny, 768, 640, {10, 20, 110, 120}},
      {"a narrow game window", true, std::nullopt, 768, 40, {5, 7, 105, 222}},
  };
  for (const Case& c : cases) {
    DebugWindow::KeptPlaces places;
    places.keyFound = c.keyFound;
    // Index 0 is the debugger's own window; the places behind it belong to its search dialogs.
    places.rects[0] = c.rect;
    EXPECT_EQ(Edges(DebugWindow::StartRect(created, places, c.desktopHeight, c.gameWidth)),
              Edges(c.expected))
        << c.name;
  }
}

// The window over a bare model without a display: its start place lays the lists out again,
// moves the search dialogs (keeping their size), and the tab strip, the variable tabs and the
// in-place editor show the fixed-pitch "Terminal" 13 while the other lists keep the desktop's.
TEST(DebugWindowPlaceTest, PlacingLaysTheListsOutAndTheVariableViewsShowTerminal) {
  namespace ui = kvr::ui;
  ui::NullWindowHost host;
  ui::WindowSystem windows(host);
  // Takes the window system out again on every way out of the test, also when an ASSERT returns
  // early. It is declared after `windows` and so ends before it.
  struct Current {
    explicit Current(ui::WindowSystem& system) { ui::WindowSystem::SetCurrent(&system); }
    ~Current() { ui::WindowSystem::SetCurrent(nullptr); }
  } current(windows);
  DebuggerModel model;
  // Declared outside the block, so the handle can still be looked up after the window is
  // destroyed.
  uintptr_t font = 0;
  {
    DebugWindow window(windows, model);
    ASSERT_TRUE(window.Create(0));
    // Taken before placing, because the dialog's size must afterwards be the one it had here.
    const ui::WindowRect search = windows.GetWindowRect(window.MessageSearch());
    DebugWindow::KeptPlaces places;
    places.keyFound = true;
    places.rects[0] = ui::WindowRect{10, 20, 510, 420};
    // The kept rectangle is only 1 by 1: its corner moves the dialog, and its size must be
    // ignored.
    places.rects[1] = ui::WindowRect{30, 40, 31, 41};
    window.PlaceAtStart(places, 768, 640);
    EXPECT_EQ(Edges(windows.GetWindowRect(window.Window())), Edges(*places.rects[0]));
    // Each tab's page is 492 by 368 from (4, 4): a list fills it; a variable tab's header of 22
    // takes its top and the tree the rest.
    for (int32_t t = 0; t < kDebugTabCount; ++t) {
      const auto tab = static_cast<DebugTab>(t);
      const ui::WindowRect list = windows.GetWindowRect(window.View(tab));
      // The two variable tabs have a header above their tree, so they are checked in two parts:
      // the header from 4 to 26 and the tree from 26 to 372.
      if (tab != DebugTab::kGlobals && tab != DebugTab::kLocals) {
        EXPECT_EQ(Edges(list), (std::array<int32_t, 4>{4, 4, 4 + 492, 4 + 368})) << "tab " << t;
        continue;
      }
      EXPECT_EQ(Edges(windows.GetWindowRect(window.Header(tab))),
                (std::array<int32_t, 4>{4, 4, 4 + 492, 4 + 22}))
          << "tab " << t;
      EXPECT_EQ(Edges(list), (std::array<int32_t, 4>{4, 4 + 22, 4 + 492, 4 + 368})) << "tab " << t;
    }
    const ui::WindowRect moved = windows.GetWindowRect(window.MessageSearch());
    EXPECT_EQ(Edges(moved), (std::array<int32_t, 4>{30, 40, 30 + search.right - search.left,
                                                    40 + search.bottom - search.top}));

    // WM_GETFONT answers the font's handle as a number, which GetFontSpec can then look up.
    font = static_cast<uintptr_t>(
        windows.SendMessage(window.View(DebugTab::kGlobals), ui::WM_GETFONT, 0, 0));
    const std::optional<ui::FontSpec> spec = windows.GetFontSpec(font);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->face, "Terminal");
    EXPECT_EQ(spec->height, 13);
    EXPECT_EQ(spec->weight, 400);
    EXPECT_FALSE(spec->italic || spec->underline || spec->strikeOut);
    const ui::Hwnd tabStrip = windows.GetDlgItem(window.Window(), DebugWindow::kTabId);
    // All of them must give the same handle, so the window makes one font and shares it.
    for (const ui::Hwnd shown : {tabStrip, window.View(DebugTab::kLocals), window.Editor()})
      EXPECT_EQ(windows.SendMessage(shown, ui::WM_GETFONT, 0, 0), static_cast<intptr_t>(font));
    // An answer of 0 means that no font was set and the control uses the system's own.
    for (const DebugTab plain : {DebugTab::kMessages, DebugTab::kBreakpoints, DebugTab::kRoute})
      EXPECT_EQ(windows.SendMessage(window.View(plain), ui::WM_GETFONT, 0, 0), 0);
  }
  // The handle is unknown once the block above has destroyed the window, so opening and closing
  // the debugger leaves no font behind.
  EXPECT_FALSE(windows.GetFontSpec(font).has_value()) << "the window lets its font go";
}
