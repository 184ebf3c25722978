// System and timer statements from assembled scripts: the lock counter, folders, display
// switches, the date, debug output, slots, the window, timers under the manual clock, and the
// dialogs asked of the window thread (served, or refused when nothing serves them).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/commands/DataMessages.h"
#include "platform/os/Clock.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/WindowControl.h"
#include "tests/engine/commands/DataScriptTest.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace ui = kvr::ui;

// Tests that need a set time put a ManualClock of their own in as the current clock. TearDown
// takes that pointer out before the base teardown runs, so the next test does not start on a clock
// that is gone.
class SystemCommandTest : public DataScriptTest {
 protected:
  void TearDown() override {
    os::SetCurrentClock(nullptr);
    DataScriptTest::TearDown();
  }
};

// `n` is the script's own counter, handed to each statement. Two locks and one unlock leave it at
// 1, still locked; an unlock at 0 stays at 0. UnlockSystem without a counter releases at once and
// leaves `n` at 2, and a second argument of 1 releases while `n` still reads 1. A lock without a
// counter sets the flag and leaves `n` at 0.
TEST_F(SystemCommandTest, LocksNestThroughTheirCounter) {
  struct Case {
    const char* statements;
    bool locked;
    int32_t counter;
  } const cases[] = {
      {"System.LockSystem(n)\nSystem.LockSystem(n)\nSystem.UnlockSystem(n)", true, 1},
      {"System.LockSystem(n)\nSystem.UnlockSystem(n)", false, 0},
      {"System.UnlockSystem(n)", false, 0},
      {"System.LockSystem(n)\nSystem.LockSystem(n)\nSystem.UnlockSystem()", false, 2},
      {"System.LockSystem()\nSystem.LockSystem(n)\nSystem.UnlockSystem args(n, 1)", false, 1},
      {"System.LockSystem()", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    // The globals and the lock flag belong to the one runtime that all rows share, so without both
    // resets a row would start with the counter and lock of the row before it.
    Runtime().globals.Reset();
    Runtime().uninterruptible = false;
    Run(std::string(c.statements) + "\nreturn 0\n");
    EXPECT_EQ(Runtime().uninterruptible.load(), c.locked);
    EXPECT_EQ(*Find<spt::ValueType::Int>("n", 0), c.counter);
  }
}

// Kind 2 answers the drive's root, not the game's folder on that drive, which is why the two CD
// paths differ here. A kind without a folder, such as 9, answers an empty text.
TEST_F(SystemCommandTest, FoldersByKind) {
  system.dataFolders.screenshotFolder = "/game/shot";
  system.dataFolders.cdDriveRoot = "/media/cd/";
  system.dataFolders.cdRoot = "/media/cd/GAME";
  system.commandLine = "kvr /game";
  RunRows({{R"(sa[0] = string(System.GetFolder(0))
sa[1] = string(System.GetFolder(1))
sa[2] = string(System.GetFolder(2))
sa[3] = string(System.GetFolder(4))
sa[4] = string(System.GetFolder(9))
s = string(System.GetCommandLineText())
return)",
            "sa[1]=C:\\WINDOWS sa[2]=/media/cd/ sa[3]=/game/shot sa[4]="}});
  // The test folder's path is known only at run time, so kind 0 is compared here and not in the
  // row's expected text.
  EXPECT_EQ(*Find<spt::ValueType::String>("sa", 0), folder.string());
  EXPECT_EQ(*Find<spt::ValueType::String>("s", 0), "kvr /game");
  // Without an assignment around it, the statement leaves its answer in the state's resultString,
  // where the test reads it.
  RunSource("System.GetFolder(3)\n");
  EXPECT_EQ(Runtime().stateStack.current.resultString, system.dataFolders.userDataFolder);
}

TEST_F(SystemCommandTest, FlagsAndSwitches) {
  bool windowed = true;
  // The device asks through this callback on each use, so flipping `windowed` below changes the
  // display mode the statements see without installing anything again.
  TheSystemDevices().isWindowed = [&] { return windowed; };
  TheSystemDevices().effectQualityPriority = true;
  // Locked, the run loop leaves the requests for the test to see.
  RunRows({{R"(System.LockSystem()
ok = bool(System.GetEffectQuality())
System.SetEffectQuality(false)
ba[0] = bool(System.GetEffectQuality())
ba[1] = bool(System.IsFullScreen())
ba[2] = bool(System.IsDebugMode())
System.SetFullScreen(false)
ba[3] = bool(System.IsCloseRequested())
System.RequestClose()
ba[3] = bool(System.IsCloseRequested())
i = 5
System.ClearResultInt()
PushResults
i = ResultInt
return)",
            "ok=1 ba[0]=0 ba[1]=0 ba[2]=0 ba[3]=1 i=0"}});
  // SetFullScreen(false) asked for the mode the window was already in, so no change is pending.
  EXPECT_FALSE(Runtime().displayChangePending);
  EXPECT_TRUE(Runtime().closeRequest);
  RunSource("System.LockSystem()\nSystem.SetFullScreen(true)\n");
  EXPECT_TRUE(Runtime().displayChangePending);
  // Nothing took the request while the script was locked. It is cleared by hand so that the next
  // check can show that asking for full screen while already in it raises none.
  Runtime().displayChangePending = false;
  windowed = false;
  RunSource("System.LockSystem()\nSystem.SetFullScreen(true)\nSystem.RequestQuit()\n");
  EXPECT_FALSE(Runtime().displayChangePending);
  EXPECT_TRUE(Runtime().quitRequest);
}

// Records the debugger's messages of both kinds.
class MessageDebugger : public RecordingDebugger {
 public:
  // Keeps text and level as "text@level" and drops the script name and line, so a test can compare
  // whole messages as plain strings.
  void AddMessage(std::string_view, std::string_view text, int32_t, int32_t level) override {
    messages.push_back(std::string(text) + "@" + std::to_string(level));
  }
  std::vector<std::string> messages;
};

// With no arguments the text goes out as it is, so "a%db" keeps its percent sign; with the
// argument 5 it is a format and gives "a5b". The message after SetDebugOutput(false) must not
// arrive at all.
TEST_F(SystemCommandTest, DebugOutputAndStops) {
  MessageDebugger messages;
  Runtime().debugger = &messages;
  Statements().debugOutputEnabled = true;
  RunSource(R"(
System.DebugPrint("a%db")
System.DebugPrint("a%db", 5)
System.SetDebugOutput(false)
System.DebugPrint("dropped")
System.EnableDebugStops()
System.NoOperation()
)");
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"a%db@0", "a5b@0"}));
  EXPECT_FALSE(Statements().debugOutputEnabled);
  EXPECT_TRUE(Runtime().debugStepEnabled);
  RunSource("System.DisableDebugStops()\n");
  EXPECT_FALSE(Runtime().debugStepEnabled);
  // `messages` ends with this test body, so the runtime is pointed back at the fixture's debugger,
  // which lives on through the teardown.
  Runtime().debugger = &debugger;
}

TEST_F(SystemCommandTest, DateAndTimeFillAsManyElementsAsTheArrayHolds) {
  // SystemTime holds the weekday before the day, while the script's array gets the day first:
  // weekday 4 and day 29 come out as a[2]=29 and a[3]=4.
  TheSystemDevices().localTime = [] { return os::SystemTime{2024, 2, 4, 29, 23, 59, 58, 999}; };
  // Passing b[7] starts the filling at that element. Only year, month and day fit in 7 to 9 and
  // the other five values are dropped; `a` has room for all eight, and a[8] stays 0.
  RunRows({{"System.GetDateTime(a)\nSystem.GetDateTime(b[7])\nreturn",
            "a[0]=2024 a[1]=2 a[2]=29 a[3]=4 a[4]=23 a[5]=59 a[6]=58 a[7]=999 a[8]=0 "
            "b[6]=0 b[7]=2024 b[8]=2 b[9]=29"}});
}

// Asking in the wrong mode answers -1 and leaves the slot in place, so the save slot 3 can still
// be read after GetLoadSlot. Reading it in the right mode uses it up, and the second GetSaveSlot
// answers -1.
TEST_F(SystemCommandTest, SlotsAreReadOnceInTheirMode) {
  SlotDialogRequest& slots = TheSystemDevices().slotDialog;
  slots.saveMode = true;
  slots.selectedSlot = 3;
  RunRows({{R"(i = int(System.GetLoadSlot())
j = int(System.GetSaveSlot())
k = int(System.GetSaveSlot())
return)",
            "i=-1 j=3 k=-1"}});
  slots.saveMode = false;
  slots.selectedSlot = 7;
  RunRows({{"i = int(System.GetLoadSlot())\nreturn", "i=7"}});
}

TEST_F(SystemCommandTest, TimersUnderTheManualClock) {
  // The clock is set in nanoseconds. 0xFFFFFE00 ms is 512 ms before a 32-bit millisecond tick
  // wraps, so the step to 500 ms lies before the wrap and the step to 999 ms after it.
  os::ManualClock clock(uint64_t{0xFFFFFE00} * 1'000'000);  // the tick wraps during the test
  os::SetCurrentClock(&clock);
  RunSource("Timer.StartTimer(tm)\n");
  struct Step {
    uint64_t advanceMs;
    // Elapsed time is counted from StartTimer, so it is the sum of the advances so far. Progress
    // is maximum * elapsed / duration, cut to a whole number: 255 * 500 / 1000 gives 127 and 255 *
    // 999 / 1000 gives 254. From 1000 ms on it stays at 255.
    int32_t elapsed;
    int32_t progress;  // of 255 over 1000 ms
  } const steps[] = {
      {0, 0, 0}, {500, 500, 127}, {499, 999, 254}, {1, 1000, 255}, {5000, 6000, 255}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.elapsed);
    clock.AdvanceMilliseconds(step.advanceMs);
    // A duration of 0 or below gives the full maximum even at 0 ms elapsed. The negative maximum
    // is not held at its end: the last step leaves -100 * 6000 / 1000 = -600 in `pos`.
    RunSource(R"(i = int(Timer.GetElapsed(tm))
j = int(Timer.GetProgress(tm, 255, 1000))
k = int(Timer.GetProgress(tm, 255, 0))
n = int(Timer.GetProgress(tm, 255, -9))
pos = int(Timer.GetProgress(tm, -100, 1000))
)");
    Expect("i=" + std::to_string(step.elapsed) + " j=" + std::to_string(step.progress) +
           " k=255 n=255");
  }
  // A negative maximum is reached at once and passed after the duration.
  Expect("pos=-600");
}

// The menu commands and dialog requests that reached the main window, served as the window
// thread would: the slot dialog (menu command 100) and the list dialog (request 16) open and
// close with an answer; the rest goes to the default procedure.
std::vector<uintptr_t> gCommands;

// Runs on the thread that pumps, while the script thread waits for the answer. The answer is
// therefore stored between Open and Close, before the request counts as finished. Menu command 100
// opens the slot dialog for saving, 101 for loading.
intptr_t DialogWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_COMMAND) {
    gCommands.push_back(wParam);
    SlotDialogRequest& slots = TheSystemDevices().slotDialog;
    if (wParam == 100 || wParam == 101) {
      slots.saveMode = wParam == 100;
      slots.Open();
      slots.selectedSlot = 4;
      slots.Close();
    }
  }
  if (message == ui::WM_USER && wParam == 16) {
    auto* request = reinterpret_cast<ListDialogRequest*>(lParam);
    request->Open();
    // Chooses the last item, so a list of two answers 1.
    request->chosenIndex = static_cast<int32_t>(request->items.size()) - 1;
    request->Close();
    // The served request ends here, whereas the menu commands above still go on to the default
    // procedure.
    return 0;
  }
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// Gives the tests a real main window on a host without a display. The window is made here but not
// handed to TheSystemDevices(), so each test decides whether the statements can reach it.
class SystemDialogTest : public SystemCommandTest {
 protected:
  void SetUp() override {
    SystemCommandTest::SetUp();
    ui::WindowSystem::SetCurrent(&windows_);
    windows_.RegisterClass("main", &DialogWindowProc);
    ASSERT_TRUE(window_.Create(0, Rect(0, 0, 64, 48), 0, 0, "main", "game"));
    // The list is global and would still hold the commands of an earlier test.
    gCommands.clear();
  }
  void TearDown() override {
    // The window lets go of its handle while the window system is still the current one.
    window_.Detach();
    ui::WindowSystem::SetCurrent(nullptr);
    SystemCommandTest::TearDown();
  }

  // Runs the source on a script thread while this thread, the window thread, serves the
  // window's messages; answers the returned int.
  int32_t RunBesideTheWindow(const std::string& source,
                             const std::function<void()>& eachPump = nullptr) {
    // The script cannot run on this thread: a dialog statement waits for an answer that only Pump
    // can bring. `done` is set after Run returns, so pumping goes on until the script's last
    // statement. `eachPump` lets a test move a clock while the script waits.
    std::atomic<bool> done{false};
    std::thread script([&] {
      Run(source);
      done = true;
    });
    while (!done) {
      windows_.Pump();
      if (eachPump) eachPump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    script.join();
    // Read only after the join, when the script thread can no longer write the state.
    return Runtime().stateStack.current.resultInt;
  }

  ui::NullWindowHost host_;
  // Built on `host_`, so it has to stay declared after it.
  ui::WindowSystem windows_{host_};
  WindowControl window_;
};

TEST_F(SystemDialogTest, DialogsServedByTheWindowThreadAnswerTheStatement) {
  SystemDevices& devices = TheSystemDevices();
  devices.mainWindow = &window_;
  // Slot 4 and list index 1 make 4 * 10 + 1 = 41. GetSaveSlot finds the slot because command 100
  // put the request in save mode.
  EXPECT_EQ(RunBesideTheWindow(R"(
System.OpenSystemDialog(0)
System.OpenSystemDialog(4)
System.OpenSystemDialog(7)
System.OpenSystemDialog(5)
i = int(System.GetSaveSlot())
ListString.AddListString(sl, "one")
ListString.AddListString(sl, "two")
j = int(System.ChooseFromList(sl, "pick"))
return i * 10 + j
)"),
            41);
  // Four calls leave three commands, so one of the four kinds sends none to the window.
  EXPECT_EQ(gCommands, (std::vector<uintptr_t>{404, 800, 100}));
  EXPECT_EQ(devices.listDialog.caption, "pick");
  EXPECT_EQ(devices.listDialog.GetState(), DialogRequest::State::kIdle);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A dialog nobody serves (no window, or a window without it) is refused: the statement goes on
// after a runtime error with the answer "none".
TEST_F(SystemDialogTest, DialogsNobodyServesAreRefused) {
  ContinueAfterErrors();
  // `s` and `ok` start with values a refusal must overwrite, so an empty text and 0 afterwards
  // show that the statement stored its "none" answers. The refused list choice answers -1.
  EXPECT_EQ(RunBesideTheWindow(R"(
s = "before"
ok = true
j = int(System.ChooseFromList(sl, "pick"))
ok = bool(System.ChooseFolder(s, "title", "start"))
System.OpenSystemDialog(6)
return j
)"),
            -1);
  Expect("s= ok=0");
  EXPECT_TRUE(BoxSaid("リスト選択ダイアログを開けません"));
  EXPECT_TRUE(BoxSaid("フォルダ選択ダイアログを開けません"));
  EXPECT_TRUE(BoxSaid("セーブ・ロードダイアログを開けません"));
  EXPECT_EQ(TheSystemDevices().folderDialog.GetState(), DialogRequest::State::kIdle);
}

// A window that never takes a posted dialog does not hold the script for ever: after a while
// of the engine's clock the request is refused as if nothing served it.
TEST_F(SystemDialogTest, ADialogTheWindowNeverTakesIsRefusedInTime) {
  ContinueAfterErrors();
  os::ManualClock clock;
  os::SetCurrentClock(&clock);
  // Here the window exists and gets the message, but DialogWindowProc serves only request 16, so
  // the folder request is never opened and only the time limit can end the wait.
  TheSystemDevices().mainWindow = &window_;
  // Each pump moves the engine's clock on by 500 ms, so the limit is reached after little real
  // time. The returned 5 shows that the script ran on to its end.
  EXPECT_EQ(RunBesideTheWindow(R"(
s = "before"
ok = bool(System.ChooseFolder(s, "title", "start"))
return 5
)",
                               [&] { clock.AdvanceMilliseconds(500); }),
            5);
  Expect("s= ok=0");
  EXPECT_TRUE(BoxSaid("フォルダ選択ダイアログを開けません"));
  EXPECT_EQ(TheSystemDevices().folderDialog.GetState(), DialogRequest::State::kIdle);
}

// In full screen the statement leaves the window as it is and logs one message; windowed, the same
// statement minimises it.
TEST_F(SystemDialogTest, TheWindowIsMinimisedOnlyWhenWindowed) {
  bool windowed = false;
  SystemDevices& devices = TheSystemDevices();
  devices.mainWindow = &window_;
  devices.isWindowed = [&] { return windowed; };
  EXPECT_EQ(Run("System.SY_MW()\nif (bool(System.IsMinimized())) {\n  return 1\n}\nreturn 0\n"), 0);
  ASSERT_EQ(debugger.rows.size(), 1u);
  EXPECT_EQ(debugger.rows[0].text, DataText(DataMessage::MinimizeInFullScreen));
  windowed = true;
  // The first run's returned value and results would otherwise still stand in the state when the
  // next source runs.
  Runtime().stateStack.current = StateRecord{};
  RunSource("System.SY_MW()\nok = bool(System.IsMinimized())\n");
  Expect("ok=1");
  RunSource("System.SetWindowTitle(\"%s %d\", \"game\", 2)\n");
  EXPECT_EQ(window_.caption.Get(), "game 2");
}

// Of 256 statement numbers, 28 system and 3 timer statements have a handler. Adding or removing a
// handler changes these counts.
TEST_F(SystemCommandTest, StatementsWithoutAHandlerAnswerUnhandled) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::System), 256 - 28);
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Timer), 256 - 3);
}

}  // namespace
