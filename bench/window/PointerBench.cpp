// A script polling the pointer in a loop, on a real X display (its own Xvfb when none is set):
// `Input.GetMousePos` and `Button.Poll` against a statement that reads a variable ten times, the
// game's window shown full screen-sized with its presenter, the pointer outside it (the case
// that once asked the X server at every call). Counters:
//  - "vs_ten_reads": the cost of one call (its loop's time less an empty loop's) over the cost
//    of `x = a + a + a + a + a + a + a + a + a + a` (the same way), both sides alternated after
//    a warm-up (SideBySide);
//  - "x_requests_per_call": the requests this process sent to the X server while the calls ran
//    (every thread's, the window thread's included), per call: the server's sequence numbers
//    before and after;
//  - "plain_loop_ns": a loop of the processor's alone (PlainLoopNanoseconds) before and after the
//    timed rounds, the mean: how fast the processor ran this thread meanwhile. The figures above
//    move with it between processes (and within one): a process whose plain loop runs slower runs
//    every side slower, not all alike, so that "vs_ten_reads" moves too (by how much depends on
//    where the code lies). Compare figures of runs whose plain loops ran alike.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/SideBySide.h"
#include "engine/commands/ButtonScript.h"
#include "engine/commands/InputCommand.h"
#include "engine/commands/InputDevices.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "platform/input/InputState.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "platform/ui/qt/QtXcb.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/WindowControl.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace ui = kvr::ui;

namespace {

constexpr int32_t kLoops = 20000;

// The window thread's side, made by main before the benchmarks run on a thread of their own.
ui::QtWindowHost* gHost = nullptr;
ui::WindowSystem* gWindows = nullptr;
ui::FramePresenter* gPresenter = nullptr;

intptr_t GameWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// The requests sent on the display connection so far: the sequence number of a request of its
// own (whose answer is let go), less that one.
uint32_t RequestsSoFar(xcb_connection_t* connection) {
  const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
  xcb_discard_reply(connection, cookie.sequence);
  return cookie.sequence;
}

// The game's window shown with a presented picture, the pointer outside it, the input and button
// commands, and the loops.
struct Game {
  WindowControl mainWindow;
  input::InputState state;
  InputQueues queues;
  MemoryScriptSource source;
  xcb_connection_t* connection = nullptr;

  Game() {
    gWindows->RegisterClass("game", &GameWindowProc);
    (void)mainWindow.Create(0, Rect(0, 0, 640, 480), ui::WS_CAPTION | ui::WS_VISIBLE, 0, "game",
                            "game");
    gWindows->SetClientPresenter(mainWindow.GetHwnd(), gPresenter);
    const std::vector<uint32_t> picture(640 * 480, 0xFF203040u);
    gPresenter->Present(picture.data(), 640, 480, 640 * 4);
    gWindows->RunOnWindowThread([this] {
      connection = ui::xcb::Connection();
      // Well away from the window, which stands at the screen's corner.
      QCursor::setPos(1200, 900);
      return intptr_t{0};
    });
    state.SetForegroundWindow(mainWindow.GetHwnd());
    ScriptRuntime& rt = Runtime();
    rt.ResetAll();
    rt.source = &source;
    InitCommandTable();
    InputDevices& devices = TheInputDevices();
    devices.mainWindow = &mainWindow;
    devices.state = &state;
    devices.queues = &queues;
    InstallInputCommand();
    InstallButtonScript();
    rt.runningFlag = true;
    Add("mouse.spt", "Input.GetMousePos(x, y)");
    Add("poll.spt", "Button.Poll(bs)");
    Add("reads.spt", "x = a + a + a + a + a + a + a + a + a + a");
    Add("empty.spt", "");
  }
  ~Game() {
    Runtime().ResetAll();
    TheInputDevices() = InputDevices();
    gWindows->DestroyWindow(mainWindow.GetHwnd());
  }

  void Add(const std::string& name, const std::string& statement) {
    kvr::tools::AsmOptions options;
    const auto out = kvr::tools::ScriptAssembler::Assemble(
        "button bs\nsprite none\nint i, x, y, a\nButton.AddButton(bs, none, 100, 100)\n"
        "Button.SetButtonSize(bs, 0, 50, 50)\nwhile (i < " +
            std::to_string(kLoops) + ") {\n  " + statement + "\n  i += 1\n}\n",
        options, nullptr);
    if (out) source.files[name] = kvr::tools::ScriptImageFile::Script(out->script, false);
  }
  void Run(const char* name) { (void)RunScriptChain(*Runtime().scripts.Load(name)); }
};

// Each side through a function of its own, so that an instruction count (callgrind's inclusive
// cost of these three) tells the sides apart as the timing does.
[[gnu::noinline]] void RunPolls(Game& game, const char* script) {
  game.Run(script);
}
[[gnu::noinline]] void RunTenReads(Game& game) {
  game.Run("reads.spt");
}
[[gnu::noinline]] void RunEmptyLoop(Game& game) {
  game.Run("empty.spt");
}

// One game for the process: the loop of the window thread ends with its last window.
std::unique_ptr<Game> gGame;

void PollLoop(benchmark::State& state, const char* script) {
  if (gGame == nullptr) gGame = std::make_unique<Game>();
  Game& game = *gGame;
  if (game.connection == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  const auto call = [&] { RunPolls(game, script); };
  const auto empty = [&] { RunEmptyLoop(game); };
  const auto reads = [&] { RunTenReads(game); };
  SideBySide calls, reference;
  for (int i = 0; i < 4; ++i) {
    calls.Round(call, empty);
    reference.Round(reads, empty);
  }
  calls.Restart();
  reference.Restart();
  uint64_t requests = 0;
  int64_t round = 0;
  const double plainBefore = PlainLoopNanoseconds();
  for (auto _ : state) {
    // The two sides' pairs in turn too, so that neither always runs on the other's heels.
    InTurn(
        round++,
        [&] {
          const uint32_t before = RequestsSoFar(game.connection);
          calls.Round(call, empty);
          requests += RequestsSoFar(game.connection) - before - 1;
        },
        [&] { reference.Round(reads, empty); });
  }
  const double plainAfter = PlainLoopNanoseconds();
  const double callCost = calls.EngineSeconds() - calls.ReferenceSeconds();
  const double readsCost = reference.EngineSeconds() - reference.ReferenceSeconds();
  state.counters["vs_ten_reads"] = readsCost > 0 ? callCost / readsCost : 0.0;
  state.counters["x_requests_per_call"] =
      static_cast<double>(requests) / (static_cast<double>(kLoops) * calls.Rounds());
  state.counters["ns_per_call"] = callCost * 1e9 / kLoops;
  state.counters["plain_loop_ns"] = (plainBefore + plainAfter) / 2;
}

void BM_PointerPoll(benchmark::State& state) {
  PollLoop(state, "mouse.spt");
}
void BM_ButtonPoll(benchmark::State& state) {
  PollLoop(state, "poll.spt");
}

BENCHMARK(BM_PointerPoll)->Unit(benchmark::kMillisecond)->Apply(WithMinimum);
BENCHMARK(BM_ButtonPoll)->Unit(benchmark::kMillisecond)->Apply(WithMinimum);

}  // namespace

int main(int argc, char** argv) {
  // An X display of its own when none is set: the same program again under xvfb-run.
  if (std::getenv("DISPLAY") == nullptr) {
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int qtArgc = 1;
  char name[] = "bench";
  char* qtArgv[] = {name, nullptr};
  ui::QtWindowHost host(qtArgc, qtArgv, /*offscreen=*/false);
  ui::WindowSystem windows(host);
  ui::FramePresenter presenter;
  ui::WindowSystem::SetCurrent(&windows);
  host.Attach(windows);
  host.SetPresenter(presenter);
  gHost = &host;
  gWindows = &windows;
  gPresenter = &presenter;
  std::thread benchmarks([&] {
    // The window thread's loop runs once it answers.
    windows.RunOnWindowThread([] { return intptr_t{0}; });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gGame.reset();
    windows.RunOnWindowThread([&] {
      host.Quit(0);
      return intptr_t{0};
    });
  });
  const int code = host.RunLoop(windows);
  // The loop may end with the game's last window, before the benchmarks' thread asks it to quit:
  // that request is let go rather than waited on.
  windows.CancelSends();
  benchmarks.join();
  ui::WindowSystem::SetCurrent(nullptr);
  return code;
}
