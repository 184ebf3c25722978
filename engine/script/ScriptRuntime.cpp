/*
 * Sets up the interpreter's shared state and settles how a run ends. ResetAll puts everything on
 * null services and the unhandled command, after which commands and direct statements are
 * installed. StartRunning, StartEndFunction, RequestEnd and ConfirmQuit change the running flag
 * under one mutex, so an end asked for on another thread is neither lost by a late start nor able
 * to stop the end function.
 */
#include "engine/script/ScriptRuntime.h"

#include <utility>

#include "engine/script/Command.h"
#include "engine/script/FunctionCommand.h"
#include "engine/script/GlobalCommand.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/ShellHost.h"
#include "engine/script/StatementState.h"

namespace {

// Answers every data-file request with "not found".
class NoScriptSource : public ScriptSource {
 public:
  bool LoadDataFile(const std::string&, std::vector<uint8_t>&) override { return false; }
};

}  // namespace

struct ScriptRuntime::Defaults {
  ScriptedMessageBoxHost boxes;
  NullShellHost shell;
  ScriptDebugger debugger;
  NoScriptSource source;
  UnhandledCommand unhandled;
};

// defaults_ has to exist first: noCommand_ and the services and commands that ResetAll installs
// point into it.
ScriptRuntime::ScriptRuntime()
    : defaults_(std::make_unique<Defaults>()), noCommand_(&defaults_->unhandled) {
  ResetAll();
}

ScriptRuntime::~ScriptRuntime() {
  // Scripts go before the globals they may reference and before the services they may call.
  scripts.Clear();
  globals.Clear();
}

void ScriptRuntime::SetCommand(int commandClass, Command* command) {
  if (commandClass < 0 || commandClass >= spt::kCommandClassCount) return;
  // Null puts the class back to unhandled, so the entry stays callable.
  commandTable[commandClass] = command ? command : &defaults_->unhandled;
}

void ScriptRuntime::SetDirectStatement(DirectStatement statement) {
  if (statement.run == nullptr || statement.types.size() > Script::kMaxDirectArguments) return;
  // Leaves one entry per opcode, so the lookup can stop at its first match. Pointers that
  // FindDirectStatement gave out earlier may dangle after this.
  std::erase_if(directStatements,
                [&](const DirectStatement& d) { return d.opcode == statement.opcode; });
  directStatements.push_back(std::move(statement));
}

const ScriptRuntime::DirectStatement* ScriptRuntime::FindDirectStatement(int32_t opcode) const {
  for (const DirectStatement& d : directStatements) {
    // The class is the opcode shifted right by 8: 0x1105 belongs to class 17. Once another command
    // holds that class, the direct form is ignored.
    if (d.opcode == opcode) return Serves(opcode, d.command) ? &d : nullptr;
  }
  return nullptr;
}

void ScriptRuntime::RequestEnd() {
  {
    std::lock_guard lock(endMutex_);
    // A run that starts after the request reads it; one already running stops on the flag.
    endRequested = true;
    // While the end function runs, the request is recorded without stopping it.
    if (!endFunctionRunning_) runningFlag = false;
  }
  std::lock_guard lock(watcherMutex_);
  if (endWatcher_) endWatcher_();
}

void ScriptRuntime::ConfirmQuit() {
  std::lock_guard lock(endMutex_);
  if (endRequested) return;
  if (confirmQuitHook) confirmQuitHook();
  runningFlag = false;
}

void ScriptRuntime::StartRunning() {
  std::lock_guard lock(endMutex_);
  // A request made before the start keeps the flag off, so the script chain ends before its first
  // statement.
  runningFlag = !endRequested;
}

void ScriptRuntime::StartEndFunction() {
  std::lock_guard lock(endMutex_);
  endFunctionRunning_ = true;
  runningFlag = true;
}

void ScriptRuntime::SetEndWatcher(std::function<void()> watcher) {
  std::lock_guard lock(watcherMutex_);
  endWatcher_ = std::move(watcher);
  // RequestEnd sets endRequested before it takes this lock, so a request is seen either here or by
  // RequestEnd with the new watcher, possibly by both.
  if (endWatcher_ && endRequested) endWatcher_();
}

void ScriptRuntime::ResetAll() {
  scripts.Clear();
  globals.Clear();
  callStack.clear();
  stateStack.Clear();
  stateStack.current = StateRecord{};
  // This also drops what InitCommandTable installed, so that has to be called again before scripts
  // can use those commands.
  commandTable.fill(&defaults_->unhandled);
  directStatements.clear();
  runningFlag = false;
  uninterruptible = false;
  debugStepEnabled = false;
  closeRequest = false;
  quitRequest = false;
  displayChangePending = false;
  quitConfirmShowing = false;
  {
    std::lock_guard lock(endMutex_);
    endRequested = false;
    endFunctionRunning_ = false;
  }
  {
    std::lock_guard lock(watcherMutex_);
    endWatcher_ = nullptr;
  }
  pendingMenuCommand = -1;
  door.Reopen();
  pendingPopupCommand = -1;
  profilerEnabled = false;
  confirmQuitHook = nullptr;
  quitConfirmPosted = false;
  exitFunctionScript = nullptr;
  endNotified = false;
  menuCommandRunning = false;
  popupCommandRunning = false;
  unservedMenuCommand = -1;
  unservedPopupCommand = -1;
  DropPendingSwitch();
  compiledForms = true;
  switchArguments.clear();
  debugMode = false;
  startupComplete = false;
  continueAfterError = false;
  exitFunctionName.clear();
  errorFolder = ".";
  menuScriptFor = nullptr;
  popupScriptFor = nullptr;
  boxes = &defaults_->boxes;
  shell = &defaults_->shell;
  debugger = &defaults_->debugger;
  source = &defaults_->source;
  Statements().Reset();
}

void ScriptRuntime::DropPendingSwitch() {
  pendingScript = nullptr;
  pendingPosition = 0;
}

ScriptRuntime gScriptRuntime;
StateStack& gResultQueue = gScriptRuntime.stateStack;

void InitCommandTable() {
  // The table keeps bare pointers, so the commands are static and outlive this call.
  static GlobalCommand global;
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Global), &global);
  Runtime().stockGlobalCommand = &global;
  static FunctionCommand function;
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Function), &function);
}
