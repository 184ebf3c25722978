#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/script/ArgumentValue.h"
#include "engine/script/CallStack.h"
#include "engine/script/ScriptDoor.h"
#include "engine/script/ScriptFormat.h"
#include "engine/script/ScriptTable.h"
#include "engine/script/StateStack.h"
#include "engine/script/VariableTable.h"
#include "platform/os/Clock.h"

class Command;
class ScriptMessageBoxHost;
class Script;
class ScriptDebugger;
class ScriptSource;
class ShellHost;

// The interpreter's shared state: the global variable table, the script table, the call stack,
// the result queue, the command table, the run-state flags that the window thread and the
// debugger set, and the services the interpreter calls out to. One instance, reached through
// Runtime(). Flags written by other threads are atomic; everything else is script-thread state.
class ScriptRuntime {
 public:
  static constexpr size_t kMaxCallDepth = CallStack::kMaxDepth;

  ScriptRuntime();
  ~ScriptRuntime();

  VariableTable globals;
  ScriptTable scripts;
  CallStack callStack;
  StateStack stateStack;
  std::array<Command*, spt::kCommandClassCount> commandTable{};
  // The global command that InitCommandTable installs. While it is the class-0 command, the run
  // loop computes int-form If and Expression statements itself (with that command's results).
  Command* stockGlobalCommand = nullptr;
  // Whether scripts run their compiled forms: expressions and arguments compiled at load, and
  // (with the stock global command) the statements the run loop runs itself. Off, everything
  // goes through the evaluator and the command table; both give the same results.
  bool compiledForms = true;

  // Run state shared with the window thread and the debugger.
  std::atomic<bool> runningFlag{false};
  std::atomic<bool> uninterruptible{false};
  std::atomic<bool> debugStepEnabled{false};
  std::atomic<bool> closeRequest{false};
  std::atomic<bool> quitRequest{false};
  std::atomic<bool> displayChangePending{false};
  std::atomic<bool> quitConfirmShowing{false};
  // The end was asked for from outside the scripts (a signal, a limit of the run); it holds for
  // a run that has not started yet.
  std::atomic<bool> endRequested{false};
  std::atomic<int32_t> pendingMenuCommand{-1};   // the menu bar's and the engine's ids
  std::atomic<int32_t> pendingPopupCommand{-1};  // pop-up ids, 0x4000 to 0x7FFF
  std::atomic<bool> profilerEnabled{false};
  // What other threads ask of the script thread (changes of the values it owns, functions to
  // run between two statements); the run loop looks at it with the flags.
  ScriptDoor door;

  bool quitConfirmPosted = false;
  Script* exitFunctionScript = nullptr;
  bool endNotified = false;
  bool menuCommandRunning = false;
  bool popupCommandRunning = false;
  // A menu-bar or pop-up choice whose item has no function: kept for the menu and pop-up
  // statements to read, off the pending word, so that the run loop's check stays cheap until a
  // script reads it. A newer choice that the run loop serves takes its place.
  int32_t unservedMenuCommand = -1;
  int32_t unservedPopupCommand = -1;

  // Script switch: the target and its start position, where the main loop goes on once every
  // run has unwound, and the arguments bound to the target (alive while it runs).
  Script* pendingScript = nullptr;
  int32_t pendingPosition = 0;
  std::vector<ArgumentValue> switchArguments;

  // Configuration.
  bool debugMode = false;             // from the global data file
  bool startupComplete = false;       // continue is offered only after start-up
  bool continueAfterError = false;    // start-up debug option 1
  std::string exitFunctionName;       // engine text; empty: ask before quitting
  std::filesystem::path errorFolder;  // the folder that holds "Debug/err.txt"

  // Menu and pop-up items: the script tied to a window command id, or null.
  std::function<Script*(int32_t id)> menuScriptFor;
  std::function<Script*(int32_t id)> popupScriptFor;

  // Services; never null (null forms are installed by default).
  ScriptMessageBoxHost* boxes = nullptr;
  ShellHost* shell = nullptr;
  ScriptDebugger* debugger = nullptr;
  ScriptSource* source = nullptr;

  // Installs the command of one class (the others answer Unhandled).
  void SetCommand(int commandClass, Command* command);

  // A statement that its command also serves from its arguments' elements alone, for the run loop
  // to call among its fast statements, without the command table's dispatch or the arguments'
  // evaluation: a poll read at every turn of a game's loop. Taken where every argument is an
  // owning variable (local or global) of the listed type, and only while `command` is the one
  // installed for the statement's class. `run` must not wait, move the position or run scripts.
  struct DirectStatement {
    int32_t opcode = 0;
    void (*run)(void* const* elements) = nullptr;
    std::vector<spt::ValueType> types;  // at most Script::kMaxDirectArguments
    const Command* command = nullptr;
  };
  std::vector<DirectStatement> directStatements;
  // Registers (or replaces) the direct form of a statement.
  void SetDirectStatement(DirectStatement statement);
  // The direct form of a statement while its command is installed; null otherwise.
  const DirectStatement* FindDirectStatement(int32_t opcode) const;
  // Whether `command` is the installed command of the opcode's class.
  bool Serves(int32_t opcode, const Command* command) const {
    const uint32_t commandClass = static_cast<uint32_t>(opcode) >> 8;
    return commandClass < spt::kCommandClassCount && commandTable[commandClass] == command;
  }
  // The command of an opcode's class; for an opcode of no class (negative, or beyond the last)
  // the command that answers Unhandled.
  Command& CommandOf(int32_t opcode) const {
    const uint32_t commandClass = static_cast<uint32_t>(opcode) >> 8;
    return commandClass < spt::kCommandClassCount ? *commandTable[commandClass] : *noCommand_;
  }
  // Back to the state after construction: tables and queue emptied, flags cleared, null services
  // and Unhandled commands. For tests and the headless runner.
  void ResetAll();
  // True when the engine is asked to end: the run is over, or a close or quit request waits for
  // the run loop (which acts on it only outside an uninterruptible stretch). A statement that
  // runs for long on its own (a transition) ends early on it, so that the run loop can act.
  bool EndAsked() const {
    return !runningFlag.load(std::memory_order_relaxed) ||
           (!uninterruptible.load(std::memory_order_relaxed) &&
            (closeRequest.load(std::memory_order_relaxed) ||
             quitRequest.load(std::memory_order_relaxed)));
  }
  // Milliseconds of the engine's tick (wrapping): the start value of a Timer.
  int32_t Tick() const { return static_cast<int32_t>(os::TickCount()); }

  // Forgets a switch that nobody follows (one the exit function asked for).
  void DropPendingSwitch();

  // Any thread: ends the run as a confirmed quit does (the scripts stop at their next statement,
  // the end function still runs), also when the scripts have not started yet. An end function
  // that runs already is left to finish. The watcher, if any, hears of it.
  void RequestEnd();
  // Script thread: the scripts start running, unless the end was asked for already.
  void StartRunning();
  // Script thread: the end function starts; the running flag is set for it, and an end asked
  // for from now on lets it finish.
  void StartEndFunction();
  // Window thread: the player answered the quit box yes. The scripts stop as a quit stops them,
  // unless the end was asked for from outside already: that run is ending, and its end function
  // (which may be running by now) must not be cut short. The test and the stop are one step.
  void ConfirmQuit();
  // Test hook: called by ConfirmQuit after it found no end asked for and before it stops the
  // scripts, so that a test can raise a signal there; null in the engine.
  std::function<void()> confirmQuitHook;
  // Any thread: `watcher` is called (on the thread that asks) whenever the end is asked for, and
  // at once when it was asked for already (so an end asked for meanwhile may call it twice);
  // null: none. Not called any more once this returns, so that its owner may go.
  void SetEndWatcher(std::function<void()> watcher);

 private:
  struct Defaults;
  std::unique_ptr<Defaults> defaults_;
  Command* noCommand_ = nullptr;
  // Orders an end asked for against the start of the end function and the quit box's answer.
  // No other lock is taken under it.
  std::mutex endMutex_;
  bool endFunctionRunning_ = false;
  // Guards the watcher, which takes locks of its own (the window system's); never taken together
  // with endMutex_.
  std::mutex watcherMutex_;
  std::function<void()> endWatcher_;
};

// The one runtime object; constructed before main (it needs no other global).
extern ScriptRuntime gScriptRuntime;
inline ScriptRuntime& Runtime() {
  return gScriptRuntime;
}

// Installs the interpreter's own command classes (0 and 17); the others are installed with them
// by InstallCommandClasses (engine/shell/CommandClasses.h).
void InitCommandTable();
