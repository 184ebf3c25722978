// The step machine on the interpreter: a script thread runs assembled scripts in debug mode
// while the test thread, as the debugger window would, sets breakpoints, waits for the script
// to stop and steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/debugger/DebuggerModel.h"
#include "engine/script/ScriptDoor.h"
#include "platform/os/Clock.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

// Stored lines are the source lines from 0; the debugger shows them one higher (the shown lines
// are in the comments). The parameter lists (shown line 1) and PushResults never stop.
constexpr const char* kMain =
    "global int total, n\n"
    "n = 0\n"                  // 2
    "again:\n"                 //
    "call(\"sub.spt\")()\n"    // 4
    "PushResults\n"            // 5
    "PushResults\n"            // 6
    "n += 1\n"                 // 7
    "if (n < 3) goto again\n"  // 8
    "total += 100\n"           // 9
    "return\n";                // 10

constexpr const char* kSub =
    "global int total, n\n"
    "total += 1\n"  // 2
    "total += 2\n"  // 3
    "return\n";     // 4

// A script that loops until the test ends it, and one that stops itself.
constexpr const char* kEndless =
    "global int total, n\n"
    "again:\n"
    "n += 1\n"  // 3
    "goto again\n";
constexpr const char* kBreaks =
    "global int total, n\n"
    "n = 5\n"       // 2
    "BreakPoint\n"  // 3
    "n = 6\n"       // 4
    "return\n";
// Stops itself, then loops for ever (the compiled-statement loop runs the loop).
constexpr const char* kIdle =
    "global int total, n\n"
    "BreakPoint\n"  // 2
    "again:\n"
    "n += 1\n"       // 4
    "goto again\n";  // 5

// A caller that runs without the debugger's hook until the called script stops itself; what
// comes after the call must stop where the step or the breakpoint says.
constexpr const char* kCaller =
    "global int total, n\n"
    "n = 0\n"                  // 2
    "call(\"stops.spt\")()\n"  // 3
    "n += 1\n"                 // 4
    "n += 2\n"                 // 5
    "total = n\n"              // 6
    "return\n";                // 7
constexpr const char* kStops =
    "global int total, n\n"
    "BreakPoint\n"  // 2
    "total += 1\n"  // 3
    "return\n";     // 4
// Calls the script that stops itself, then loops for ever.
constexpr const char* kWaits =
    "global int total, n\n"
    "call(\"stops.spt\")()\n"  // 2
    "again:\n"
    "n += 1\n"       // 4
    "goto again\n";  // 5

class StepMachineTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    testimage::Declarations globals;
    globals[0].push_back({"total"});
    globals[0].push_back({"n"});
    SetGlobals(globals);
    Add("main.spt", kMain);
    Add("sub.spt", kSub);
    Add("endless.spt", kEndless);
    Add("breaks.spt", kBreaks);
    Add("idle.spt", kIdle);
    Add("caller.spt", kCaller);
    Add("stops.spt", kStops);
    Add("waits.spt", kWaits);
    Runtime().debugMode = true;
    Runtime().debugStepEnabled = true;
    model = std::make_unique<DebuggerModel>();
    Runtime().debugger = model.get();
  }
  void TearDown() override {
    model->Shutdown();
    Runtime().runningFlag = false;
    if (thread.joinable()) thread.join();
    os::SetCurrentClock(nullptr);
    ScriptTest::TearDown();
  }

  void Add(const std::string& name, const std::string& text) {
    kvr::tools::AsmOptions options;
    options.fileName = name;
    options.debugMode = true;
    kvr::tools::AsmError error;
    const auto out = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
    ASSERT_TRUE(out) << error.Format();
    source.files[name] = kvr::tools::ScriptImageFile::Script(out->script, true);
  }

  void Start(const std::string& name) {
    finished = false;
    seenParks = model->Stepper().ParkCount();
    Runtime().runningFlag = true;
    thread = std::thread([this, name] {
      // The thread that runs scripts serves requests to them, as the engine's script thread does.
      const ScriptDoor::Serving serving(Runtime().door);
      result = RunScript(name);
      finished = true;
    });
  }
  void Finish() {
    if (thread.joinable()) thread.join();
  }
  // Runs the command (none: nothing) and waits until the script stops again or ends; answers
  // where it stopped, "script:shown line", or "end".
  std::string Next(std::optional<DebugCommand> command) {
    // Parks already seen do not count: the script may have stopped before the test looked.
    const uint64_t parks = seenParks;
    if (command) {
      EXPECT_TRUE(model->ExecuteCommand(*command));
    }
    EXPECT_TRUE(WaitUntil([&] {
      return finished.load() ||
             (model->Stepper().IsParked() && model->Stepper().ParkCount() > parks);
    }));
    seenParks = model->Stepper().ParkCount();
    if (finished) return "end";
    const auto rows = model->Rows(DebugTab::kCallStack);
    if (rows.empty()) return "no call stack";
    return rows.back()[0] + ":" + rows.back()[1];
  }
  // The loops' counter as the script thread reads it between two statements (0 while no
  // script runs).
  int32_t LoopTurns() {
    return Runtime()
        .door.Ask<int32_t>([this] { return GlobalInt(1); }, std::chrono::seconds(1))
        .value_or(0);
  }
  void AddBreakpoint(const std::string& script, const std::string& line,
                     const std::string& stop = "", const std::string& current = "") {
    const size_t row = model->Rows(DebugTab::kBreakpoints).size() - 1;  // the add row
    model->SetBreakpointCell(row, BreakpointList::kScript, script);
    model->SetBreakpointCell(row, BreakpointList::kLine, line);
    model->SetBreakpointCell(row, BreakpointList::kStopCount, stop);
    model->SetBreakpointCell(row, BreakpointList::kCurrentCount, current);
  }

  os::ManualClock clock{1'000'000'000};  // installed by the tests that move it
  std::unique_ptr<DebuggerModel> model;
  std::thread thread;
  std::atomic<bool> finished{false};
  uint64_t seenParks = 0;
  ExecuteResult result = ExecuteResult::Return;
};

struct BreakAt {
  const char* script;
  const char* line;
  const char* stop;
  const char* current;
};
struct Step {
  std::optional<DebugCommand> command;
  const char* where;
};
struct StepCase {
  const char* name;
  std::vector<BreakAt> breakpoints;
  std::vector<Step> steps;  // the first has no command: where the run first stops
};

using C = DebugCommand;

TEST_F(StepMachineTest, StepsAndBreakpointsStopWhereExpected) {
  const std::vector<StepCase> cases = {
      {"step in enters the call, skips never-stop statements, leaves at the caller",
       {{"main.spt", "4", "", ""}},
       {{{}, "main.spt:4"},
        {C::kStepIn, "sub.spt:2"},
        {C::kStepIn, "sub.spt:3"},
        {C::kStepIn, "sub.spt:4"},
        {C::kStepIn, "main.spt:7"},
        {C::kRun, "main.spt:4"},
        {C::kRun, "main.spt:4"},
        {C::kRun, "end"}}},
      {"step over stops when the same statement comes round again",
       {{"main.spt", "4", "", ""}},
       {{{}, "main.spt:4"},
        {C::kStepOver, "main.spt:4"},
        {C::kStepOver, "main.spt:4"},
        {C::kStepOver, "end"}}},
      {"step out stops at the caller's next stoppable statement",
       {{"sub.spt", "3", "", ""}},
       {{{}, "sub.spt:3"},
        {C::kStepOut, "main.spt:7"},
        {C::kRun, "sub.spt:3"},
        {C::kStepOut, "main.spt:7"},
        {C::kRun, "sub.spt:3"},
        {C::kRun, "end"}}},
      {"step out of the outermost script runs on to a breakpoint",
       {{"main.spt", "2", "", ""}, {"sub.spt", "4", "", ""}},
       {{{}, "main.spt:2"},
        {C::kStepOut, "sub.spt:4"},
        {C::kRun, "sub.spt:4"},
        {C::kRun, "sub.spt:4"},
        {C::kRun, "end"}}},
      {"a breakpoint on a never-stop statement stops at the next stoppable one",
       {{"main.spt", "5", "", ""}},
       {{{}, "main.spt:7"}, {C::kRun, "main.spt:7"}, {C::kRun, "main.spt:7"}, {C::kRun, "end"}}},
      {"a stop count with an empty current count stops on every pass",
       {{"main.spt", "7", "3", ""}},
       {{{}, "main.spt:7"}, {C::kRun, "main.spt:7"}, {C::kRun, "main.spt:7"}, {C::kRun, "end"}}},
      {"a count of 2 from 0 stops on the second pass, then counts from 0 again",
       {{"main.spt", "7", "2", "0"}},
       {{{}, "main.spt:7"}, {C::kRun, "end"}}},
      {"after a step a fired count fires again once Run set it back",
       {{"main.spt", "7", "1", "0"}},
       {{{}, "main.spt:7"},
        {C::kStepIn, "main.spt:8"},
        {C::kRun, "main.spt:7"},
        {C::kRun, "main.spt:7"},
        {C::kRun, "end"}}},
      {"a breakpoint in other letter case never hits", {{"MAIN.SPT", "4", "", ""}}, {{{}, "end"}}},
      {"a line cell that is not a number never hits", {{"main.spt", "x", "", ""}}, {{{}, "end"}}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    model = std::make_unique<DebuggerModel>();
    Runtime().debugger = model.get();
    Runtime().globals.Reset();
    for (const BreakAt& b : c.breakpoints) AddBreakpoint(b.script, b.line, b.stop, b.current);
    Start("main.spt");
    for (const Step& step : c.steps) EXPECT_EQ(Next(step.command), step.where);
    Finish();
    EXPECT_EQ(result, ExecuteResult::Return);
    EXPECT_EQ(GlobalInt(0), 3 * 3 + 100) << "every statement ran once per pass";
  }
}

// The caller runs its statements without the hook while nothing needs it; once the called
// script stopped, the caller's statements after the call are each looked at again.
TEST_F(StepMachineTest, StepsAndBreakpointsStopRightAfterACalledScriptReturns) {
  struct Action {
    std::optional<DebugCommand> command;
    const char* breakAt;  // a breakpoint set on this line of the caller before the command
    const char* where;
  };
  const std::vector<std::pair<const char*, std::vector<Action>>> cases = {
      {"step out of the callee stops at the caller's next statement",
       {{{}, nullptr, "stops.spt:3"},
        {C::kStepOut, nullptr, "caller.spt:4"},
        {C::kRun, nullptr, "end"}}},
      {"step in from the callee's return stops at the caller's next statement",
       {{{}, nullptr, "stops.spt:3"},
        {C::kStepIn, nullptr, "stops.spt:4"},
        {C::kStepIn, nullptr, "caller.spt:4"},
        {C::kStepIn, nullptr, "caller.spt:5"},
        {C::kRun, nullptr, "end"}}},
      {"a breakpoint on the caller's next line set in the callee fires",
       {{{}, nullptr, "stops.spt:3"}, {C::kRun, "4", "caller.spt:4"}, {C::kRun, nullptr, "end"}}},
      {"a breakpoint further on in the caller set in the callee fires",
       {{{}, nullptr, "stops.spt:3"}, {C::kRun, "6", "caller.spt:6"}, {C::kRun, nullptr, "end"}}},
  };
  for (const auto& [name, actions] : cases) {
    SCOPED_TRACE(name);
    model = std::make_unique<DebuggerModel>();
    Runtime().debugger = model.get();
    Runtime().globals.Reset();
    Start("caller.spt");
    for (const Action& a : actions) {
      if (a.breakAt != nullptr) AddBreakpoint("caller.spt", a.breakAt);
      EXPECT_EQ(Next(a.command), a.where);
    }
    Finish();
    EXPECT_EQ(GlobalInt(0), 3) << "every statement ran once";
  }
}

TEST_F(StepMachineTest, CountedBreakpointShowsItsCountAndRunResetsIt) {
  AddBreakpoint("main.spt", "7", "2", "0");
  Start("main.spt");
  EXPECT_EQ(Next({}), "main.spt:7");
  EXPECT_EQ(GlobalInt(1), 1) << "second pass";
  EXPECT_EQ(model->Rows(DebugTab::kBreakpoints)[0][BreakpointList::kCurrentCount], "2");
  EXPECT_EQ(Next(C::kRun), "end");
  EXPECT_EQ(model->Rows(DebugTab::kBreakpoints)[0][BreakpointList::kCurrentCount], "1");
}

// A counted breakpoint that fired keeps its count through any number of steps; only Run sets it
// back to 0, so that it fires again on its next pass.
TEST_F(StepMachineTest, StepsLeaveAFiredCountAndRunSetsItBack) {
  struct Action {
    std::optional<DebugCommand> command;
    const char* where;
    const char* count;  // the current count afterwards
  };
  const std::vector<std::pair<const char*, std::vector<Action>>> cases = {
      {"step in",
       {{{}, "main.spt:7", "1"},
        {C::kStepIn, "main.spt:8", "1"},
        {C::kStepIn, "main.spt:4", "1"},
        {C::kRun, "main.spt:7", "1"},
        {C::kRun, "main.spt:7", "1"},
        {C::kRun, "end", "0"}}},
      {"step over and step out",
       {{{}, "main.spt:7", "1"},
        {C::kStepOver, "main.spt:7", "1"},
        {C::kStepIn, "main.spt:8", "1"},
        {C::kStepIn, "main.spt:4", "1"},
        {C::kStepIn, "sub.spt:2", "1"},
        {C::kStepOut, "main.spt:7", "1"},
        {C::kRun, "end", "0"}}},
  };
  for (const auto& [name, actions] : cases) {
    SCOPED_TRACE(name);
    model = std::make_unique<DebuggerModel>();
    Runtime().debugger = model.get();
    Runtime().globals.Reset();
    AddBreakpoint("main.spt", "7", "1", "0");
    Start("main.spt");
    for (const Action& a : actions) {
      EXPECT_EQ(Next(a.command), a.where);
      EXPECT_EQ(model->Rows(DebugTab::kBreakpoints)[0][BreakpointList::kCurrentCount], a.count)
          << "at " << a.where;
    }
    Finish();
    EXPECT_EQ(GlobalInt(0), 3 * 3 + 100) << "every statement ran once per pass";
  }
}

TEST_F(StepMachineTest, CallStackKeepsTheRowsOfEveryStop) {
  AddBreakpoint("sub.spt", "3");
  Start("main.spt");
  ASSERT_EQ(Next({}), "sub.spt:3");
  const std::vector<DebugRow> first = {{"main.spt", "4", "call(\"sub.spt\")()", ""},
                                       {"sub.spt", "3", "total += 2", ""}};
  EXPECT_EQ(model->Rows(DebugTab::kCallStack), first);
  // A later stop adds its rows after those of the earlier one.
  ASSERT_EQ(Next(C::kStepOut), "main.spt:7");
  std::vector<DebugRow> both = first;
  both.push_back({"main.spt", "7", "n += 1", ""});
  EXPECT_EQ(model->Rows(DebugTab::kCallStack), both);
  // Registering a breakpoint while stopped takes the top of the call stack.
  model->ExecuteCommand(C::kRegisterBreakpoint);
  EXPECT_TRUE(WaitUntil([&] { return model->Rows(DebugTab::kBreakpoints).size() == 3; }));
  EXPECT_EQ(model->Rows(DebugTab::kBreakpoints)[1], (DebugRow{"main.spt", "7", "", ""}));
  EXPECT_EQ(Next(C::kRun), "sub.spt:3");
  EXPECT_EQ(Next(C::kRun), "main.spt:7");
  EXPECT_EQ(model->Rows(DebugTab::kCallStack).size(), 3u + 2u + 1u);
}

// Registering a breakpoint works in any state and takes the statement the top script is at
// when it is asked: before any stop, while the script runs on after a stop elsewhere, and
// while it is stopped. The script then stops there.
TEST_F(StepMachineTest, RegisteringABreakpointTakesTheStatementTheScriptIsAtNow) {
  struct Case {
    const char* name;
    const char* script;
    const char* firstStop;            // where the script stops before the command (null: it runs)
    bool runFirst;                    // Run after that stop, and register while it runs
    std::vector<std::string> places;  // where the breakpoint may be set
  };
  const std::vector<Case> cases = {
      {"before any stop, while the loop runs",
       "endless.spt",
       nullptr,
       false,
       {"endless.spt:3", "endless.spt:4"}},
      {"running on in the caller after a stop in the called script",
       "waits.spt",
       "stops.spt:3",
       true,
       {"waits.spt:4", "waits.spt:5"}},
      {"stopped", "idle.spt", "idle.spt:4", false, {"idle.spt:4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = std::make_unique<DebuggerModel>();
    Runtime().debugger = model.get();
    Runtime().globals.Reset();
    Start(c.script);
    if (c.firstStop != nullptr) {
      ASSERT_EQ(Next({}), c.firstStop);
    }
    if (c.runFirst) {
      ASSERT_TRUE(model->ExecuteCommand(C::kRun));
    }
    if (c.firstStop == nullptr || c.runFirst) {
      ASSERT_TRUE(WaitUntil([&] { return LoopTurns() > 0; })) << "the loop runs";
    }
    ASSERT_TRUE(model->ExecuteCommand(C::kRegisterBreakpoint));
    ASSERT_TRUE(WaitUntil([&] { return model->Rows(DebugTab::kBreakpoints).size() == 2; }));
    const DebugRow row = model->Rows(DebugTab::kBreakpoints)[0];
    const std::string place = row[0] + ":" + row[1];
    EXPECT_NE(std::find(c.places.begin(), c.places.end(), place), c.places.end()) << place;
    // A stopped script comes round to it after Run; a running one reaches it on its own.
    const bool stopped = c.firstStop != nullptr && !c.runFirst;
    EXPECT_EQ(Next(stopped ? std::optional(C::kRun) : std::nullopt), place);
    Runtime().runningFlag = false;
    model->Shutdown();
    Finish();
  }
}

TEST_F(StepMachineTest, BreakStopsARunningScriptAndStopEndsTheRun) {
  Start("endless.spt");
  // Commands that need a stopped script do nothing while it runs.
  model->ExecuteCommand(C::kStepIn);
  model->ExecuteCommand(C::kStop);
  EXPECT_TRUE(Runtime().runningFlag);
  // The loop is two statements; Break stops at whichever comes next, a step at the other.
  const std::string first = Next(C::kBreak);
  ASSERT_TRUE(first == "endless.spt:3" || first == "endless.spt:4") << first;
  EXPECT_EQ(Next(C::kStepIn), first == "endless.spt:3" ? "endless.spt:4" : "endless.spt:3");
  EXPECT_EQ(Next(C::kStop), "end");
  Finish();
  EXPECT_EQ(result, ExecuteResult::Stop);
  EXPECT_EQ(model->Stepper().State(), DebugStepState::Abort);
}

TEST_F(StepMachineTest, BreakStatementStopsAtTheNextStatement) {
  Start("breaks.spt");
  EXPECT_EQ(Next({}), "breaks.spt:4");
  EXPECT_EQ(GlobalInt(1), 5);
  EXPECT_EQ(Next(C::kRun), "end");
  EXPECT_EQ(GlobalInt(1), 6);
}

// A run that nobody watches (headless) never parks: the stop is reported where it falls and the
// script runs to its end, with the step machine back in Run.
TEST_F(StepMachineTest, AnUnattendedStopIsReportedAndTheScriptGoesOn) {
  std::vector<std::string> reports;  // the script thread's; read once it has ended
  model->unattendedStop = [&](const std::string& where) { reports.push_back(where); };
  Start("breaks.spt");
  ASSERT_TRUE(WaitUntil([&] { return finished.load(); })) << "the script parked at its stop";
  Finish();
  EXPECT_EQ(reports, std::vector<std::string>{"breaks.spt line 4"});
  EXPECT_EQ(GlobalInt(1), 6);
  EXPECT_EQ(model->Stepper().ParkCount(), 0u);
  EXPECT_EQ(model->Stepper().State(), DebugStepState::Run);
  EXPECT_EQ(model->HookNeeds(), 0u) << "nothing needs the hook after the stop";
}

// While nothing needs the debugger's hook the script's loop runs without it. Each thing that
// needs the hook, done while the loop runs, reaches the script: else it would loop for ever.
TEST_F(StepMachineTest, WhatNeedsTheHookReachesARunningScript) {
  os::SetCurrentClock(&clock);
  std::thread::id memoryThread;
  struct Case {
    const char* name;
    std::function<std::string()> act;  // answers what the running script did
    const char* expected;
  };
  // A stop in the loop, at either of its statements.
  const auto inLoop = [](const std::string& where) {
    return where == "idle.spt:4" || where == "idle.spt:5";
  };
  const std::vector<Case> cases = {
      {"a breakpoint set while it runs stops it there",
       [&] {
         AddBreakpoint("idle.spt", "5");
         return Next({});
       },
       "idle.spt:5"},
      {"a pause request stops it",
       [&] {
         const std::string where = Next(C::kBreak);
         return inLoop(where) ? "in the loop" : where;
       },
       "in the loop"},
      {"steps from a pause stop it again",
       [&] {
         const std::string paused = Next(C::kBreak);
         const int32_t turns = GlobalInt(1);
         const std::string over = Next(C::kStepOver);
         const std::string overText =
             over == paused ? "over " + std::to_string(GlobalInt(1) - turns) + " turn" : over;
         const std::string in = Next(C::kStepIn);
         return overText + ", in " + (in != paused && inLoop(in) ? "to the other" : in);
       },
       "over 1 turn, in to the other"},
      {"a refresh request refreshes the memory rows, on the script thread, and is done once",
       [&] {
         clock.AdvanceMilliseconds(500);
         model->RequestRefresh();
         EXPECT_TRUE(WaitUntil([&] { return model->Rows(DebugTab::kHardware)[6][2] == "2"; }))
             << "the second figure is shown";
         EXPECT_TRUE(WaitUntil([&] { return model->HookNeeds() == 0; }));
         return std::string(memoryThread == thread.get_id() ? "by the script" : "elsewhere");
       },
       "by the script"},
      {"the system-information tab is refreshed while it runs",
       [&] {
         model->SelectTab(DebugTab::kSystemInfo);
         clock.AdvanceMilliseconds(500);
         // Selecting the tab refreshes it once, and the clock may refresh it again just before
         // or after: the row shows the second refresh or a later one.
         EXPECT_TRUE(WaitUntil([&] {
           return std::atoi(model->Rows(DebugTab::kSystemInfo)[8][1].c_str()) >= 2;
         })) << "the backlog size row shows a second refresh";
         return std::string(model->Stepper().IsParked() ? "stopped" : "running");
       },
       "running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = std::make_unique<DebuggerModel>();
    // Read on the script thread: once at once when the tab is selected, and inside the hook,
    // which the script's loop calls now and then while the tab is shown. The first refresh also
    // leaves the tab: the script then goes on from inside its loop without the hook, and the
    // test acts after that.
    std::atomic<int32_t> refreshes{0};
    // Read on the script thread by the refresh the first statements make, and by each request.
    uint64_t memoryRefreshes = 0;
    model->SetHardware({});
    model->memorySource = [&] {
      memoryThread = std::this_thread::get_id();
      return HardwareRecord::Memory{std::nullopt, 100, ++memoryRefreshes};
    };
    // The count goes up only once the first refresh has left the tab: a test that has seen it
    // select the tab again knows that the leaving is behind it.
    model->systemInfoSource = [&] {
      if (refreshes.load() == 0) model->SelectTab(DebugTab::kMessages);
      SystemInfoValues values;
      values.backlogSize = refreshes.fetch_add(1) + 1;
      return values;
    };
    Runtime().debugger = model.get();
    Start("idle.spt");
    ASSERT_EQ(Next({}), "idle.spt:4") << "the break statement";
    model->SelectTab(DebugTab::kSystemInfo);
    ASSERT_TRUE(model->ExecuteCommand(C::kRun));
    ASSERT_TRUE(WaitUntil([&] { return refreshes.load() > 0; }));
    EXPECT_EQ(model->HookNeeds(), 0u) << "running without the hook";
    EXPECT_EQ(c.act(), c.expected);
    Runtime().runningFlag = false;
    model->Shutdown();
    Finish();
    EXPECT_EQ(result, ExecuteResult::Stop);
  }
}

// The Refresh command presents the frame again on the stopped script thread, which owns the
// drawing device, and leaves it stopped; while the script runs it does nothing.
TEST_F(StepMachineTest, RefreshPresentsOnTheStoppedScriptThread) {
  std::mutex mutex;
  std::vector<std::thread::id> presents;
  model->presentAgain = [&] {
    std::lock_guard lock(mutex);
    presents.push_back(std::this_thread::get_id());
  };
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return presents.size();
  };
  Start("idle.spt");
  ASSERT_EQ(Next({}), "idle.spt:4");
  EXPECT_TRUE(model->ExecuteCommand(C::kRefresh));
  ASSERT_TRUE(WaitUntil([&] { return count() == 1; }));
  EXPECT_TRUE(model->Stepper().IsParked());
  EXPECT_EQ(model->Stepper().ParkCount(), seenParks) << "still the same stop";
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(presents[0], thread.get_id());
  }
  ASSERT_TRUE(model->ExecuteCommand(C::kRun));
  EXPECT_TRUE(WaitUntil([&] { return !model->Stepper().IsParked(); }));
  EXPECT_TRUE(model->ExecuteCommand(C::kRefresh));
  EXPECT_EQ(count(), 1u) << "nothing to present while it runs";
  Runtime().runningFlag = false;
  Finish();
}

// A stopped script is let go when the program shuts down, and when the game's window is closed
// or the run ends from elsewhere.
TEST_F(StepMachineTest, StoppedScriptIsReleasedByShutdownCloseAndTheRunEnding) {
  const std::vector<std::function<void()>> releases = {
      [this] { model->Shutdown(); },
      [] { Runtime().closeRequest = true; },
      [] { Runtime().runningFlag = false; },
  };
  for (size_t i = 0; i < releases.size(); ++i) {
    SCOPED_TRACE(i);
    model = std::make_unique<DebuggerModel>();
    Runtime().debugger = model.get();
    Runtime().closeRequest = false;
    Start("breaks.spt");
    ASSERT_EQ(Next({}), "breaks.spt:4");
    releases[i]();
    EXPECT_TRUE(WaitUntil([&] { return !model->Stepper().IsParked(); }));
    // Without a window nobody answers the close request's question: end the run here.
    Runtime().runningFlag = false;
    EXPECT_TRUE(WaitUntil([&] { return finished.load(); }));
    Finish();
  }
}

}  // namespace

namespace {

// The window asks for an edit; the stopped script thread carries it out, and the script goes
// on with the value. Once the script has gone on, an edit of the stop's row changes nothing.
TEST_F(StepMachineTest, IntEditedWhileStoppedIsWhatTheScriptReads) {
  AddBreakpoint("main.spt", "9");  // total += 100, after three calls of sub
  Start("main.spt");
  ASSERT_EQ(Next({}), "main.spt:9");
  using W = VariableViews::Which;
  // The row of "total" in the "Int" category, and its text.
  const auto total = [&] {
    return model->Variables().With(W::kGlobals, [](VariableTree& tree, bool stopped) {
      EXPECT_TRUE(stopped);
      for (const VariableRow& row : tree.Top()[3].children)
        if (row.info->label == "total") return std::pair(row.id, row.info->displayText);
      return std::pair(uint64_t{0}, std::string());
    });
  };
  const uint64_t id = total().first;
  EXPECT_EQ(total().second, "9");
  model->EditVariable(W::kGlobals, id, "1000");
  EXPECT_TRUE(WaitUntil([&] { return total().second == "1000"; }));
  EXPECT_EQ(Next(DebugCommand::kRun), "end");
  EXPECT_EQ(GlobalInt(0), 1100);
  model->EditVariable(W::kGlobals, id, "5");
  EXPECT_EQ(GlobalInt(0), 1100) << "not stopped";
}

}  // namespace
