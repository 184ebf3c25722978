// The run flags that the window thread sets while the script thread runs.
#include <gtest/gtest.h>

#include <thread>

#include "engine/script/ShellHost.h"
#include "engine/script/statements/CommandStatements.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace testimage;

// The quit confirmation answered on another thread, as the window thread does.
class ThreadedShell : public NullShellHost {
 public:
  void PostConfirmQuit(std::atomic<bool>& showing) override {
    answerer = std::thread([&showing] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Runtime().runningFlag = false;
      showing = false;
    });
  }
  ~ThreadedShell() override {
    if (answerer.joinable()) answerer.join();
  }
  std::thread answerer;
};

Image EndlessLoop() {
  Image img;
  img.Add(spt::op::Parameters);
  img.Add(spt::op::Expression, {Global(ValueType::Int, 0), Int(1), O(Op::AddAssign)});
  img.Add(spt::op::Jump, {}, {}, /*next=*/-1);
  return img;
}

class ScriptThreadTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Declarations globals;
    globals[0].push_back({"count"});
    SetGlobals(globals);
    AddScript("loop.spt", EndlessLoop());
  }
};

// Tells when the script thread has counted once: it is about to run the loop's jump.
class StartedDebugger : public RecordingDebugger {
 public:
  StartedDebugger() { WantHook(kHookEveryStatement, true); }
  void OnStatement(Script& script) override {
    if (script.current == 2) started = true;
  }
  std::atomic<bool> started{false};
};

TEST_F(ScriptThreadTest, ClearingTheRunningFlagStopsTheScriptThread) {
  StartedDebugger watcher;
  Runtime().debugger = &watcher;
  // Loaded first: in debug mode the loader would expect the debug image layout.
  ASSERT_NE(Runtime().scripts.Load("loop.spt"), nullptr);
  Runtime().debugMode = true;
  Runtime().debugStepEnabled = true;
  ExecuteResult result = ExecuteResult::Return;
  std::thread script([&] { result = RunScript("loop.spt"); });
  // The flag goes off while the script runs, not before it started.
  ASSERT_TRUE(WaitUntil([&] { return watcher.started.load(); }));
  Runtime().runningFlag = false;
  script.join();
  EXPECT_EQ(result, ExecuteResult::Stop);
  EXPECT_GT(GlobalInt(0), 0);
  EXPECT_EQ(watcher.ends, 1);
}

TEST_F(ScriptThreadTest, CloseRequestAsksAndAYesStops) {
  ThreadedShell shell;
  Runtime().shell = &shell;
  ExecuteResult result = ExecuteResult::Return;
  std::thread script([&] { result = RunScript("loop.spt"); });
  Runtime().closeRequest = true;
  script.join();
  EXPECT_EQ(result, ExecuteResult::Stop);
  EXPECT_FALSE(Runtime().quitConfirmShowing);
}

}  // namespace
