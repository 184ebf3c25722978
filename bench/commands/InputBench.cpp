// Statements per second of a tight script loop that polls a key trigger (Input.IsKeyTriggered
// on a held key, the loop's counter and test), and what the run loop's menu and pop-up checks
// cost in it:
//  - "vs_noop": the loop's time with the poll over its time with a no-op statement in its place;
//  - "vs_no_choice": the loop's time after the player chose a menu item that has no function
//    (the choice waits for the script to read it) over its time without any choice. The run
//    loop's check before each statement stays two relaxed loads either way: about 1.0.
// Both sides of a ratio are timed in alternating batches after a warm-up (SideBySide).
#include <benchmark/benchmark.h>

#include "bench/support/SideBySide.h"
#include "engine/commands/InputCommand.h"
#include "engine/commands/InputDevices.h"
#include "engine/commands/MenuComand.h"
#include "engine/commands/MenuTables.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "platform/input/InputState.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/WindowControl.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

constexpr int32_t kLoops = 20000;
// Statements run per loop: the poll, the counter and the loop's test.
constexpr double kStatementsPerLoop = 3.0;

intptr_t GameWindowProc(kvr::ui::Hwnd, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

// A game window in the foreground with a held key, the input and menu commands, and two loops.
struct Game {
  kvr::ui::NullWindowHost host;
  kvr::ui::WindowSystem windows{host};
  WindowControl mainWindow;
  input::InputState state;
  InputQueues queues;
  MenuTables menus;
  MemoryScriptSource source;

  Game() {
    kvr::ui::WindowSystem::SetCurrent(&windows);
    windows.RegisterClass("game", &GameWindowProc);
    (void)mainWindow.Create(0, Rect(0, 0, 640, 480), 0, 0, "game", "game");
    state.SetForegroundWindow(mainWindow.GetHwnd());
    state.SetKeyDown('A', true);
    ScriptRuntime& rt = Runtime();
    rt.ResetAll();
    rt.source = &source;
    InitCommandTable();
    InputDevices& devices = TheInputDevices();
    devices.mainWindow = &mainWindow;
    devices.state = &state;
    devices.queues = &queues;
    devices.menus = &menus;
    InstallInputCommand();
    InstallMenuComand();
    InstallPopupCommand();
    rt.runningFlag = true;
    Add("poll.spt", "Input.IsKeyTriggered(in, 0x41)");
    Add("noop.spt", "Sleep(0)");
  }
  ~Game() {
    Runtime().ResetAll();
    TheInputDevices() = InputDevices();
    kvr::ui::WindowSystem::SetCurrent(nullptr);
  }

  void Add(const std::string& name, const std::string& statement) {
    kvr::tools::AsmOptions options;
    const auto out = kvr::tools::ScriptAssembler::Assemble("input in\nint i\nwhile (i < " +
                                                               std::to_string(kLoops) + ") {\n  " +
                                                               statement + "\n  i += 1\n}\n",
                                                           options, nullptr);
    if (out) source.files[name] = kvr::tools::ScriptImageFile::Script(out->script, false);
  }
  void Run(const char* name) { (void)RunScriptChain(*Runtime().scripts.Load(name)); }
};

void Report(benchmark::State& state, const SideBySide& sides, const char* ratio) {
  state.counters["statements/s"] =
      benchmark::Counter(kStatementsPerLoop * kLoops * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters[ratio] = sides.Cost();
}

void BM_KeyTriggerLoop(benchmark::State& state) {
  Game game;
  SideBySide sides;
  for (int i = 0; i < 4; ++i)
    sides.Round([&] { game.Run("poll.spt"); }, [&] { game.Run("noop.spt"); });
  sides.Restart();
  for (auto _ : state) sides.Round([&] { game.Run("poll.spt"); }, [&] { game.Run("noop.spt"); });
  Report(state, sides, "vs_noop");
}

void BM_KeyTriggerLoopAfterAMenuChoice(benchmark::State& state) {
  Game game;
  ScriptRuntime& rt = Runtime();
  // A choice of a menu item without a function (id 130: menu 2, item 2), made before each batch.
  const auto choose = [&rt] {
    rt.pendingMenuCommand = 130;
    rt.unservedMenuCommand = -1;
  };
  const auto none = [&rt] {
    rt.pendingMenuCommand = -1;
    rt.unservedMenuCommand = -1;
  };
  const auto poll = [&] { game.Run("poll.spt"); };
  SideBySide sides;
  for (int i = 0; i < 4; ++i) sides.Round(poll, poll, choose, none);
  sides.Restart();
  for (auto _ : state) sides.Round(poll, poll, choose, none);
  Report(state, sides, "vs_no_choice");
}

BENCHMARK(BM_KeyTriggerLoop)->Unit(benchmark::kMillisecond)->Apply(WithMinimum);
BENCHMARK(BM_KeyTriggerLoopAfterAMenuChoice)->Unit(benchmark::kMillisecond)->Apply(WithMinimum);

}  // namespace

BENCHMARK_MAIN();
