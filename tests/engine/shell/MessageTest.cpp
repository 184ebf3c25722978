#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/script/BoxRequest.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Message.h"
#include "engine/shell/ShellServices.h"
#include "platform/ui/BoxResponder.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/InputQueues.h"
#include "tests/support/WaitUntil.h"

namespace ui = kvr::ui;

namespace {

// Records what the window procedure asks of the engine.
class FakeServices : public ShellServices {
 public:
  void StartUp() override { calls.push_back("StartUp"); }
  bool Aborted() const override { return aborted; }
  void StartScriptThread() override {
    calls.push_back("StartScriptThread");
    if (onStart) onStart();
  }
  void StopScriptThread() override {
    calls.push_back("StopScriptThread");
    if (onStop) onStop();
  }
  void ShutDown() override { calls.push_back("ShutDown"); }
  void FatalExit() override { calls.push_back("FatalExit"); }
  bool IsWindowed() const override { return windowed; }
  bool ToggleFullScreen() override {
    calls.push_back("ToggleFullScreen");
    return toggleWorks;
  }
  void ResetDevice() override { ++resets; }
  void RestoreWindowFrame() override { calls.push_back("RestoreWindowFrame"); }
  void RearmMovieFrameRestore() override { calls.push_back("RearmMovieFrameRestore"); }
  void StopMovie() override { calls.push_back("StopMovie"); }
  void OpenSlotDialog(bool save) override {
    calls.push_back(save ? "Save" : "Load");
    if (onModal) onModal();
  }
  void OpenSettings() override { calls.push_back("Settings"); }
  uint32_t MainMenuBar() const override { return menuBar; }

  std::vector<std::string> calls;
  bool aborted = false;
  bool windowed = true;
  bool toggleWorks = true;
  std::atomic<int> resets{0};
  uint32_t menuBar = 0;
  std::function<void()> onStart;
  std::function<void()> onStop;
  std::function<void()> onModal;  // while a dialog of the engine is open
};

// A window host whose pop-up menus report when they are open.
class PopupHost : public ui::NullWindowHost {
 public:
  uint32_t TrackPopupMenu(ui::Hwnd, ui::Hmenu, ui::ClientPoint) override {
    if (onPopup) onPopup();
    return 0;
  }
  std::function<void()> onPopup;
};

class MessageTest : public ::testing::Test {
 protected:
  MessageTest() : system_(host_), message_(services_, input_, Flags()) {
    ui::WindowSystem::SetCurrent(&system_);
    system_.RegisterClass("main", &Message::Procedure);
    system_.SetBoxResponder([this](const ui::BoxRequest& box) { return responder_.Respond(box); });
  }
  ~MessageTest() override { ui::WindowSystem::SetCurrent(nullptr); }

  ShellFlags Flags() {
    ShellFlags flags;
    flags.closeRequest = &closeRequest_;
    flags.pendingMenuCommand = &pendingMenu_;
    flags.pendingPopupCommand = &pendingPopup_;
    flags.saveLoadMode = &saveLoadMode_;
    flags.quitConfirmed = [this] { quitConfirmed_(); };
    return flags;
  }

  ui::Hwnd Create() {
    ui::WindowCreate create;
    create.className = "main";
    create.width = 640;
    create.height = 480;
    const ui::Hwnd window = system_.CreateWindow(create);
    EXPECT_NE(window, 0u);
    return window;
  }

  // Serves everything that is waiting on the window thread.
  void Pump() { system_.Pump(); }

  PopupHost host_;
  ui::WindowSystem system_;
  ui::BoxResponder responder_{ui::IDYES};
  FakeServices services_;
  InputQueues input_;
  std::atomic<bool> running_{true};
  std::atomic<bool> closeRequest_{false};
  std::atomic<int32_t> pendingMenu_{-1};
  std::atomic<int32_t> pendingPopup_{-1};
  std::atomic<bool> saveLoadMode_{false};
  // What the quit box's yes does: the engine's runtime stops its scripts.
  std::function<void()> quitConfirmed_ = [this] { running_ = false; };
  Message message_;
};

TEST_F(MessageTest, CreationStartsUpThenTheScriptThread) {
  Create();
  EXPECT_TRUE(services_.calls.empty());  // request 0 is posted, not run inside creation
  Pump();
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"StartUp", "StartScriptThread"}));
  EXPECT_FALSE(message_.waitOnStop);
}

TEST_F(MessageTest, AnotherCopyOfTheGameShutsDownAtOnce) {
  services_.aborted = true;
  const ui::Hwnd window = Create();
  EXPECT_EQ(system_.RunBlockingLoop(), 0);
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"StartUp", "StopScriptThread", "ShutDown"}));
  EXPECT_TRUE(message_.waitOnStop);
  EXPECT_TRUE(system_.IsWindow(window));  // the process ends with the loop; nothing else
}

TEST_F(MessageTest, CloseOnlyRequestsAndTheScriptThreadDecides) {
  const ui::Hwnd window = Create();
  Pump();
  system_.PostMessage(window, ui::WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(closeRequest_);
  EXPECT_TRUE(system_.IsWindow(window));
}

TEST_F(MessageTest, QuitConfirmationAnsweredYesAndNo) {
  const ui::Hwnd window = Create();
  Pump();
  for (const auto answer : {ui::IDNO, ui::IDYES}) {
    responder_.AnswerOnce(answer);
    running_ = true;
    std::atomic<bool> showing{true};
    // The script thread posts the request and polls its flag, as the close hook does.
    std::thread script([&] {
      system_.PostMessage(window, ui::WM_USER, kConfirmQuit, reinterpret_cast<intptr_t>(&showing));
      EXPECT_TRUE(WaitUntil([&] { return !showing.load(); }));
      system_.PostQuitMessage(0);
    });
    system_.RunBlockingLoop();
    script.join();
    EXPECT_EQ(running_.load(), answer == ui::IDNO);
  }
  const auto boxes = responder_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, Message::QuitText());
  EXPECT_EQ(boxes[0].type, ui::MB_YESNO | ui::MB_ICONQUESTION);
  EXPECT_EQ(services_.calls.back(), "StopMovie");
}

// The player answers the quit box yes just as a signal asks for the end. Whichever comes first,
// the scripts stop once and the end function, started once they stopped, runs to its end: the
// yes never clears the running flag after the end function set it. Many rounds, the signal sent
// as the box is answered.
TEST_F(MessageTest, AQuitAnsweredYesAgainstASignalNeverCutsTheEndFunctionShort) {
  ScriptRuntime& rt = Runtime();
  quitConfirmed_ = [&rt] { rt.ConfirmQuit(); };
  const ui::Hwnd window = Create();
  Pump();
  std::atomic<bool> answered{false};
  system_.SetBoxResponder([&answered](const ui::BoxRequest&) {
    answered = true;
    return ui::IDYES;
  });
  const auto spinUntil = [](const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::yield();
    }
    return true;
  };
  constexpr int kRounds = 300;
  int cutShort = 0;
  for (int round = 0; round < kRounds; ++round) {
    rt.ResetAll();
    rt.StartRunning();
    answered = false;
    std::atomic<bool> showing{true};
    std::thread signal([&] {
      EXPECT_TRUE(spinUntil([&] { return answered.load(); }));
      rt.RequestEnd();
    });
    // The script thread: once its scripts stop, the end function starts and runs until the box
    // and the signal are both done.
    std::thread script([&] {
      system_.PostMessage(window, ui::WM_USER, kConfirmQuit, reinterpret_cast<intptr_t>(&showing));
      EXPECT_TRUE(spinUntil([&] { return !rt.runningFlag.load(); }));
      rt.StartEndFunction();
      EXPECT_TRUE(spinUntil([&] { return !showing.load(); }));
      system_.PostQuitMessage(0);
    });
    system_.RunBlockingLoop();
    script.join();
    signal.join();
    if (!rt.runningFlag) ++cutShort;
  }
  EXPECT_EQ(cutShort, 0) << "of " << kRounds << " rounds";
  rt.ResetAll();
}

// Whether the thread waits in the kernel on a futex, as one does that asks for a mutex another
// thread holds.
bool WaitsOnALock(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  in >> number;
  return number == SYS_futex;
}

// The signal raised at the worst moment of the quit box's yes: after the answer has found no end
// asked for, before it stops the scripts. Either the signal waits for the answer to be over, or
// it ends the scripts and the end function starts there and then; the yes must not stop the end
// function in either case.
TEST_F(MessageTest, ASignalRaisedAsTheQuitAnswerActsLetsTheEndFunctionRun) {
  ScriptRuntime& rt = Runtime();
  rt.ResetAll();
  rt.StartRunning();
  quitConfirmed_ = [&rt] { rt.ConfirmQuit(); };
  const ui::Hwnd window = Create();
  Pump();
  system_.SetBoxResponder([](const ui::BoxRequest&) { return ui::IDYES; });
  std::thread signal;
  std::thread script;
  std::atomic<pid_t> signalThread{0};
  std::atomic<bool> endFunctionStarted{false};
  std::atomic<bool> raised{false};
  rt.confirmQuitHook = [&] {
    raised = true;
    signal = std::thread([&] {
      signalThread = gettid();
      rt.RequestEnd();
    });
    // The script thread: once its scripts stop, the end function starts.
    script = std::thread([&] {
      EXPECT_TRUE(WaitUntil([&] { return !rt.runningFlag.load(); }));
      rt.StartEndFunction();
      endFunctionStarted = true;
    });
    EXPECT_TRUE(WaitUntil([&] {
      return endFunctionStarted.load() || (signalThread != 0 && WaitsOnALock(signalThread));
    }));
  };
  std::atomic<bool> showing{true};
  system_.PostMessage(window, ui::WM_USER, kConfirmQuit, reinterpret_cast<intptr_t>(&showing));
  std::thread closer([&] {
    EXPECT_TRUE(WaitUntil([&] { return !showing.load(); }));
    system_.PostQuitMessage(0);
  });
  system_.RunBlockingLoop();
  closer.join();
  ASSERT_TRUE(raised.load());
  signal.join();
  script.join();
  EXPECT_TRUE(rt.endRequested.load());
  EXPECT_TRUE(rt.runningFlag.load()) << "the quit answer stopped the end function";
  rt.ResetAll();
}

TEST_F(MessageTest, ScriptBoxRequestsAnswerTheirRecordBeforeTheBusyFlagClears) {
  const ui::Hwnd window = Create();
  Pump();
  struct Case {
    uint32_t code;
    uint32_t recordType;
    uint32_t shownType;  // a notice is an information box whatever its record says
    int32_t answer;
  };
  const Case cases[] = {
      {kAskMessage, ui::MB_YESNO | ui::MB_ICONQUESTION, ui::MB_YESNO | ui::MB_ICONQUESTION,
       ui::IDNO},
      {kShowMessage, ui::MB_YESNO, ui::MB_ICONINFORMATION, ui::IDOK},
  };
  for (const Case& c : cases) {
    BoxRequest record;
    record.number = 1;
    record.caption = "caption";
    record.text = "text";
    record.type = c.recordType;
    bool busyWhenAnswered = false;
    system_.SetBoxResponder([&](const ui::BoxRequest& box) {
      busyWhenAnswered = message_.showMessageBusy || message_.askMessageBusy;
      EXPECT_TRUE(input_.InputBlocked());
      return responder_.Respond(box);
    });
    responder_.AnswerOnce(ui::IDNO);
    system_.PostMessage(window, ui::WM_USER, c.code, reinterpret_cast<intptr_t>(&record));
    Pump();
    ASSERT_TRUE(record.IsDone());
    EXPECT_EQ(record.Answer(), c.answer);
    EXPECT_TRUE(busyWhenAnswered);
    EXPECT_EQ(responder_.Boxes().back().type, c.shownType);
    EXPECT_FALSE(message_.askMessageBusy || message_.showMessageBusy);
    EXPECT_FALSE(input_.InputBlocked());
  }
}

TEST_F(MessageTest, SentRequestsWaitAndShutdownCancelsThem) {
  const ui::Hwnd window = Create();
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::thread script;
  services_.onStart = [&] {
    script = std::thread([&] {
      // The script thread keeps asking for device resets until it is told to stop.
      while (!stop) {
        system_.SendMessage(window, ui::WM_USER, kResetDevice, 0);
        ++answered;
      }
    });
  };
  services_.onStop = [&] {
    stop = true;
    script.join();  // would hang if a send stayed blocked
  };
  Pump();
  while (answered < 3) Pump();
  EXPECT_GE(services_.resets.load(), 3);
  system_.PostMessage(window, ui::WM_CLOSE, 0, 0);
  system_.SendMessage(window, ui::WM_DESTROY, 0, 0);  // what the script thread's end posts
  EXPECT_TRUE(system_.SendsCancelled());
  EXPECT_EQ(services_.calls.back(), "ShutDown");
}

TEST_F(MessageTest, InputReachesTheQueues) {
  const ui::Hwnd window = Create();
  Pump();
  system_.PostMessage(window, ui::WM_KEYDOWN, 0x41, 0);
  system_.PostMessage(window, ui::WM_KEYUP, 0x41, 0);
  system_.PostMessage(window, ui::WM_MOUSEWHEEL, uintptr_t{120} << 16, 0);
  system_.PostMessage(window, ui::WM_MOUSEMOVE, 0, ui::MakeLParam(-3, -7));
  system_.PostMessage(window, ui::WM_LBUTTONDOWN, 0, 0);
  system_.PostMessage(window, ui::WM_LBUTTONUP, 0, 0);
  Pump();
  int32_t code = 0;
  std::vector<int32_t> presses;
  while (input_.PopKeyPress(code)) presses.push_back(code);
  EXPECT_EQ(presses, (std::vector<int32_t>{0x41, -1, 1}));
  std::vector<int32_t> releases;
  while (input_.PopKeyRelease(code)) releases.push_back(code);
  EXPECT_EQ(releases, (std::vector<int32_t>{0x41, -1, 1}));
  EXPECT_EQ(input_.TakeMouseEvents(), (std::vector<int32_t>{0x41, -1, 1}));
  EXPECT_TRUE(input_.wheelUp);
  EXPECT_EQ(input_.mouseX.load(), -3);
  EXPECT_EQ(input_.mouseY.load(), -7);
  EXPECT_EQ(system_.GetCapture(), 0u);
}

TEST_F(MessageTest, AMenuClickOnlyUnblocksAndCommandsBecomePending) {
  const ui::Hwnd window = Create();
  Pump();
  system_.PostMessage(window, ui::WM_INITMENU, 0, 0);
  system_.PostMessage(window, ui::WM_MENUSELECT, 3, 1);
  system_.PostMessage(window, ui::WM_LBUTTONUP, 0, 0);
  Pump();
  EXPECT_EQ(pendingMenu_.load(), -2);
  EXPECT_FALSE(input_.InputBlocked());
  EXPECT_EQ(input_.KeyReleaseCount(), 0u);  // the release that unblocks queues nothing
  system_.PostMessage(window, ui::WM_COMMAND, 100, 0);
  system_.PostMessage(window, ui::WM_COMMAND, 0x4000 + 65, 0);
  Pump();
  EXPECT_EQ(pendingMenu_.load(), 100);
  EXPECT_EQ(pendingPopup_.load(), 0x4000 + 65);
  EXPECT_TRUE(saveLoadMode_);
  EXPECT_EQ(services_.calls.back(), "Save");
  system_.PostMessage(window, ui::WM_COMMAND, 5, 0);
  Pump();
  EXPECT_TRUE(closeRequest_);
  // A script's menu item moved off an engine id (0x8000 + 2) is a menu choice, and not the
  // settings command.
  const size_t calls = services_.calls.size();
  system_.PostMessage(window, ui::WM_COMMAND, 0x8000 + 2, 0);
  Pump();
  EXPECT_EQ(pendingMenu_.load(), 0x8000 + 2);
  EXPECT_EQ(pendingPopup_.load(), 0x4000 + 65);
  EXPECT_EQ(services_.calls.size(), calls);
}

TEST_F(MessageTest, FullScreenShowsTheMenuBarAtTheTopOnly) {
  services_.windowed = false;
  services_.menuBar = system_.CreateMenu();
  const ui::Hwnd window = Create();
  Pump();
  const struct {
    int32_t y;
    bool shown;
  } moves[] = {{5, true}, {10, true}, {11, false}, {10, false}, {0, true}};
  for (const auto& move : moves) {
    system_.PostMessage(window, ui::WM_MOUSEMOVE, 0, ui::MakeLParam(50, move.y));
    Pump();
    EXPECT_EQ(system_.GetMenu(window) != 0, move.shown) << move.y;
  }
}

// Every menu, dialog and box the window opens blocks input while it is open, and the block is
// lifted when it closes.
TEST_F(MessageTest, InputIsBlockedWhileAModalOfTheEngineIsOpen) {
  const ui::Hwnd window = Create();
  Pump();
  const ui::Hmenu popup = system_.CreatePopupMenu();
  ASSERT_TRUE(system_.AppendMenu(popup, "item", 0x4001));
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"the save dialog", [&] { system_.PostMessage(window, ui::WM_COMMAND, 100, 0); }},
      {"the load dialog", [&] { system_.PostMessage(window, ui::WM_COMMAND, 101, 0); }},
      {"a pop-up menu",
       [&] {
         system_.PostMessage(window, ui::WM_USER, kTrackPopup, static_cast<intptr_t>(popup));
       }},
      {"the box of a failed display change",
       [&] {
         services_.toggleWorks = false;
         system_.SendMessage(window, ui::WM_USER, kDisplayChange, 0);
       }},
  };
  std::vector<bool> blocked;
  const auto seen = [&] { blocked.push_back(input_.InputBlocked()); };
  services_.onModal = seen;
  host_.onPopup = seen;
  system_.SetBoxResponder([&](const ui::BoxRequest& box) {
    seen();
    return responder_.Respond(box);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blocked.clear();
    c.open();
    Pump();
    EXPECT_EQ(blocked, std::vector<bool>{true});
    EXPECT_FALSE(input_.InputBlocked());
  }
}

TEST_F(MessageTest, AFailedDisplayChangeShutsDownNormally) {
  const ui::Hwnd window = Create();
  Pump();
  services_.toggleWorks = false;
  system_.SendMessage(window, ui::WM_USER, kDisplayChange, 0);
  EXPECT_EQ(services_.calls.back(), "FatalExit");
  ASSERT_EQ(responder_.Boxes().size(), 1u);
  EXPECT_EQ(responder_.Boxes()[0].type, ui::MB_ICONERROR);
}

// The movie poll, on a timer thread, posts the window-frame restore; the window thread runs it
// when it serves its messages.
TEST_F(MessageTest, APostedWindowFrameRestoreRunsOnTheWindowThread) {
  const ui::Hwnd window = Create();
  Pump();
  std::thread poll(
      [&] { EXPECT_TRUE(system_.PostMessage(window, Message::kRestoreWindowFrameMessage, 0, 0)); });
  poll.join();
  EXPECT_EQ(services_.calls.back(), "StartScriptThread");
  Pump();
  EXPECT_EQ(services_.calls.back(), "RestoreWindowFrame");
}

// Activating the full-screen window at a size other than the display's arms the movie poll's
// frame restore; at the display's size, windowed, or deactivated, nothing happens.
TEST_F(MessageTest, ActivationInFullScreenAtAnotherSizeArmsTheMovieFrameRestore) {
  struct Case {
    bool windowed;
    int32_t width;
    uint32_t active;
    bool armed;
  };
  const Case cases[] = {
      {false, 800, 1, true}, {false, 640, 1, false}, {true, 800, 1, false}, {false, 800, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "windowed " << c.windowed << ", width " << c.width << ", active " << c.active);
    const ui::Hwnd window = Create();
    Pump();
    ASSERT_TRUE(system_.SetClientSize(window, c.width, 480));
    services_.windowed = c.windowed;
    services_.calls.clear();
    system_.SendMessage(window, ui::WM_ACTIVATE, c.active, 0);
    const bool armed =
        std::count(services_.calls.begin(), services_.calls.end(), "RearmMovieFrameRestore") == 1;
    EXPECT_EQ(armed, c.armed);
    EXPECT_EQ(std::count(services_.calls.begin(), services_.calls.end(), "RestoreWindowFrame"), 0);
    system_.DestroyWindow(window);
    Pump();
  }
}

}  // namespace
