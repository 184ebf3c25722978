/*
 * Keeps the rows of the debugger's tabs and decides at a script statement whether the script stops
 * there. Rows change under mutex_, and Appended or Rewritten then moves the tab's version, which
 * RowsSince compares with the version a view already shows to send only what is needed.
 * OnStatement asks the stepper and then the breakpoints, and StopHere refreshes the stop's rows
 * before it parks the script thread. Work on the script thread's own data goes through
 * ChangeOnScriptThread, which posts it to the runtime's door and lets a parked thread serve it at
 * once. Values of the variable tabs live in variables_, so only their versions are kept here.
 */
#include "engine/debugger/DebuggerModel.h"

#include <cstdio>
#include <iterator>

#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/TextLineHost.h"
#include "engine/text/SkipMap.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"

namespace {

std::string Number(int64_t value) {
  return std::to_string(value);
}

// "%4d / %4d"
std::string CountPair(int64_t a, int64_t b) {
  // Two 64-bit numbers of at most 20 characters, three for the separator and the end mark need 44
  // bytes, so nothing is cut.
  char text[48];
  std::snprintf(text, sizeof text, "%4lld / %4lld", static_cast<long long>(a),
                static_cast<long long>(b));
  return text;
}

// Folds only A to Z, whatever the locale: 'Q' (81) becomes 'q' (113). The lengths are compared
// first, so the loop can index both texts with one counter.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

DebuggerModel::DebuggerModel() {
  // Version 0 is no version: a view that shows nothing yet asks with it.
  for (auto& version : versions_) version.store(1, std::memory_order_relaxed);
  // A view's first request carries version 0, and 1 is greater than 0, so RowsSince treats the tab
  // as rewritten and sends it from the first row.
  rewritten_.fill(1);
  // Run and Abort decide nothing at a statement; every other state needs the hook.
  stepper_.stateChanged = [this](DebugStepState state) {
    WantHook(kHookStepping, state != DebugStepState::Run && state != DebugStepState::Abort);
  };
}

DebuggerModel::~DebuggerModel() {
  // The stepper's callback uses this object, so the stepper is shut down here, while the other
  // members still exist.
  stepper_.Shutdown();
}

void DebuggerModel::AddSystemMessage(std::string_view name, std::string_view text, int32_t line) {
  std::lock_guard lock(mutex_);
  // Lines come in counted from 0 and are shown from 1. Widening before the addition keeps the
  // largest 32-bit line from overflowing.
  systemMessages_.push_back({std::string(name), Number(int64_t{line} + 1), std::string(text)});
  Appended(DebugTab::kSystemMessages);
}

void DebuggerModel::AddMessage(std::string_view name, std::string_view text, int32_t line,
                               int32_t level) {
  std::lock_guard lock(mutex_);
  messages_.AddMessage(name, text, line, level);
  Appended(DebugTab::kMessages);
}

void DebuggerModel::AddRouteEntry(const Script& caller) {
  const Script* target = Runtime().pendingScript;
  std::lock_guard lock(mutex_);
  // The size is read before the row goes in, so the first entry is numbered 1. Without a pending
  // script the target's cell stays empty.
  routes_.push_back({Number(static_cast<int64_t>(routes_.size()) + 1),
                     target ? target->name : std::string(), caller.name,
                     Number(caller.CurrentLine())});
  Appended(DebugTab::kRoute);
}

// Takes no lock itself: AddVoiceEntry calls it with mutex_ held. An index outside the list, such
// as -1, gives an empty name.
std::string DebuggerModel::CharacterName(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= characterNames_.size()) return {};
  return characterNames_[static_cast<size_t>(index)];
}

void DebuggerModel::AddVoiceEntry(int32_t voiceCharacter, int32_t voiceNumber,
                                  int32_t speakerCharacter, std::string_view scriptName,
                                  int32_t line) {
  std::lock_guard lock(mutex_);
  // The names are copied into the row as they are now, so a later SetCharacterNames leaves the
  // rows already listed unchanged.
  voices_.push_back({CharacterName(voiceCharacter), Number(voiceNumber), Number(voiceCharacter),
                     CharacterName(speakerCharacter), Number(speakerCharacter),
                     std::string(scriptName), Number(int64_t{line} + 1)});
  Appended(DebugTab::kVoices);
}

DebugRow DebuggerModel::SkipRow(size_t entry, std::optional<int32_t> line) const {
  const SkipMapEntry& e = skipMap_->entries[entry];
  const int64_t count = static_cast<int64_t>(e.lines.size());
  const int64_t read = e.CountRead();
  int64_t position = 0;
  if (line) {
    if (auto index = e.FindLineIndex(*line)) position = static_cast<int64_t>(*index) + 1;
  }
  char lineText[24] = "";
  if (line) std::snprintf(lineText, sizeof lineText, "%4lld", static_cast<long long>(*line) + 1);
  return {e.sourceName,
          e.scriptName,
          read == count ? "true" : "false",
          CountPair(read, count),
          CountPair(position, count),
          lineText};
}

// Without a script all rows are made again and the selection is dropped. With one, only the first
// entry whose script name matches is remade and selected.
void DebuggerModel::UpdateSkipView(const Script* script) {
  std::lock_guard lock(mutex_);
  if (skipMap_ == nullptr) return;
  if (script == nullptr) {
    skipRows_.clear();
    for (size_t i = 0; i < skipMap_->entries.size(); ++i)
      skipRows_.push_back(SkipRow(i, std::nullopt));
    selectedSkipRow_.reset();
    Rewritten(DebugTab::kSkip);
    return;
  }
  if (script->name.empty()) return;
  const auto& entries = skipMap_->entries;
  // Row i belongs to entry i. SetSkipMap stores a new map before its rows are made, so for a
  // moment there may be fewer rows than entries, and both sizes bound the loop.
  for (size_t i = 0; i < entries.size() && i < skipRows_.size(); ++i) {
    if (!SameIgnoringAsciiCase(entries[i].scriptName, script->name)) continue;
    DebugRow row = SkipRow(i, script->CurrentLine());
    // When neither the row nor the selection changes, the version stays, and the view has nothing
    // to fetch.
    if (row == skipRows_[i] && selectedSkipRow_ == i) return;
    skipRows_[i] = std::move(row);
    selectedSkipRow_ = i;
    // The row may lie anywhere in the list, so Appended would not do: a view that asks only for
    // added rows would keep the old text.
    Rewritten(DebugTab::kSkip);
    return;
  }
}

void DebuggerModel::RecordProfile(std::string_view callee, std::string_view caller,
                                  double milliseconds) {
  std::lock_guard lock(mutex_);
  // ExecuteCommand only sets this flag; the table is emptied here, with the next sample. The
  // exchange takes and resets the request in one step. The sample that finds it set is not
  // recorded.
  if (clearProfiler_.exchange(false)) {
    profiler_.Clear();
  } else if (!profiler_.RecordProfile(callee, caller, milliseconds, os::TickCount())) {
    return;  // only the call count behind the rows moved
  }
  Rewritten(DebugTab::kProfiler);
}

bool DebuggerModel::IsBreakpointHit(const Script& script) {
  std::lock_guard lock(mutex_);
  bool counted = false;
  const bool hit = breakpoints_.IsBreakpointHit(script.name, script.CurrentLine(), counted);
  // A passing count changes a cell even when the breakpoint does not stop the script, so the tab's
  // version depends on counted and not on hit.
  if (counted) Rewritten(DebugTab::kBreakpoints);
  return hit;
}

// Both ends of the ranges belong to them: 0x0C is never stopped at, while 0x0D can be. OnStatement
// carries a stop past these statements.
bool DebuggerModel::IsNeverStopOpcode(int32_t opcode) {
  return opcode == 0x00 || (opcode >= 0x07 && opcode <= 0x0C) ||
         (opcode >= 0x15 && opcode <= 0x17) || opcode == 0x3B;
}

std::string DebuggerModel::BuildStatementText(const Statement& statement) {
  // The newlines are dropped so that the statement stays on one line in its call stack cell.
  std::string text = RecordingTextLineHost::PlainText(statement);
  std::erase(text, '\n');
  return text;
}

// Paused and Run are the states that can be set from here; a request for another state is ignored.
void DebuggerModel::SetStepState(DebugStepState state) {
  if (state == DebugStepState::Paused) {
    stepper_.Pause();
  } else if (state == DebugStepState::Run) {
    stepper_.Run();
  }
}

void DebuggerModel::OnStatement(Script& script) {
  if ((HookNeeds() & kHookRefresh) != 0) {
    // The request is cleared before the refresh, so one made while the rows are refreshed stays
    // set for the next statement.
    WantHook(kHookRefresh, false);
    RefreshNowAndThen();
  } else if (--statementsUntilRefresh_ == 0) {
    RefreshNowAndThen();
  }
  const StatementPosition position{&script, script.current};
  const size_t depth = Runtime().callStack.size();
  // The stepper is asked first. If it stops here, or is already Paused with its stop pending, the
  // breakpoints are not looked up and their counts do not move.
  bool stop = stepper_.ShouldStop(position, depth);
  if (!stop && (HookNeeds() & kHookBreakpoints) != 0 &&
      stepper_.State() != DebugStepState::Paused && IsBreakpointHit(script)) {
    // The stop is recorded in the stepper because the test below may put it off; a local flag
    // would be lost with this statement.
    stepper_.Pause();
    stop = true;
  }
  // A stop that falls on a never-stop statement stays pending until the next statement.
  if (!stop || script.AtEnd() || IsNeverStopOpcode(script.CurrentStatement().opcode)) return;
  StopHere(position, depth);
}

// The rows refreshed by the clock: each limits itself to one refresh every 500 ms.
void DebuggerModel::RefreshNowAndThen() {
  constexpr uint32_t kStatementsPerClockRead = 1024;
  // OnStatement decrements before it compares: after 1023 statements the counter is 1, and the
  // 1024th brings it to 0 and reads the clock. A requested refresh also starts the count afresh.
  statementsUntilRefresh_ = kStatementsPerClockRead;
  RefreshMemoryInfo();
  RefreshSystemInfo(/*force=*/false);
}

std::function<void(const std::string&)> DebuggerModel::StderrStopReport(std::string program) {
  // The returned function owns the program's name, so it can outlive the caller's string.
  return [program = std::move(program)](const std::string& where) {
    std::fprintf(stderr, "%s: the debugger stops at %s; a headless run goes on\n", program.c_str(),
                 where.c_str());
  };
}

void DebuggerModel::StopHere(StatementPosition position, size_t depth) {
  if (unattendedStop) {
    // A run without a user must not park, as nobody would resume it. The stepper is set running
    // before the report, or the next statement would stop again.
    stepper_.Run();
    unattendedStop(os::Cp932ToUtf8Lossy(position.script->name) + " line " +
                   Number(int64_t{position.script->CurrentLine()} + 1));
    return;
  }
  ScriptRuntime& rt = Runtime();
  // An empty call stack has no top script, so null is passed in place of the locals' owner.
  variables_.RefreshAtStop(rt.globals, rt.callStack.empty() ? nullptr : rt.callStack.back(),
                           HexDisplay());
  VariablesChanged();
  RefreshCallStack();
  RefreshSystemInfo(/*force=*/true);
  // Comes after the refreshes, so that whoever reads the rows on this call finds those of the
  // present stop.
  if (onPause) onPause();
  // A run that ends or a close request (the user closes the game while it is stopped) lets the
  // script go on, so that the run loop can act on it.
  stepper_.Park(position, depth, [this, &rt] {
    // Posted work is carried out before the flags are read, so a change that ends the run is
    // noticed in the same pass.
    ServeDoorWhileStopped();
    return !rt.runningFlag.load(std::memory_order_relaxed) ||
           rt.closeRequest.load(std::memory_order_relaxed) ||
           rt.quitRequest.load(std::memory_order_relaxed);
  });
  variables_.Resumed();
}

// Rows of earlier stops stay: each stop adds the stack it stopped with, outermost first.
void DebuggerModel::RefreshCallStack() {
  // The rows are gathered before the lock is taken, which keeps readers waiting only for the
  // insertion.
  std::vector<DebugRow> rows;
  for (const Script* s : Runtime().callStack) {
    if (s == nullptr) continue;
    // A script at its end has no current statement to read, so both of its text cells stay empty.
    const bool at = !s->AtEnd();
    rows.push_back({s->name, Number(int64_t{s->CurrentLine()} + 1),
                    at ? s->CurrentStatement().text : std::string(),
                    at ? BuildStatementText(s->CurrentStatement()) : std::string()});
  }
  std::lock_guard lock(mutex_);
  callStack_.insert(callStack_.end(), std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
  (void)Appended(DebugTab::kCallStack);
}

void DebuggerModel::SelectTab(DebugTab tab) {
  // Stored first, because RefreshSystemInfo returns without doing anything unless this tab is the
  // selected one.
  selectedTab_.store(tab, std::memory_order_relaxed);
  // The system-information rows are refreshed on the script thread by the clock, and once as
  // the tab is shown, so that it never shows values the engine does not have.
  WantHook(kHookNowAndThen, tab == DebugTab::kSystemInfo);
  if (tab == DebugTab::kSystemInfo) ChangeOnScriptThread([this] { RefreshSystemInfo(true); });
}

// Forcing skips the waiting time only; the tab must still be selected and a source must be set.
void DebuggerModel::RefreshSystemInfo(bool force) {
  constexpr uint32_t kRefreshIntervalMs = 500;
  if (SelectedTab() != DebugTab::kSystemInfo || !systemInfoSource) return;
  const uint32_t now = os::TickCount();
  // The unsigned difference stays right when the tick count wraps: from 4294967200 to 300 it is
  // 396 ms, still under the 500.
  if (!force && now - systemInfoRefreshTime_ < kRefreshIntervalMs) return;
  systemInfoRefreshTime_ = now;
  auto rows = SystemInfoTab::Rows(systemInfoSource());
  std::lock_guard lock(mutex_);
  if (rows == systemInfo_) return;  // an unchanged tab is not drawn again
  systemInfo_ = std::move(rows);
  Rewritten(DebugTab::kSystemInfo);
}

void DebuggerModel::SetHardware(const HardwareRecord& record) {
  auto rows = HardwareTab::FillHardwareTab(record);
  std::lock_guard lock(mutex_);
  hardware_ = std::move(rows);
  Rewritten(DebugTab::kHardware);
}

void DebuggerModel::RefreshMemoryInfo() {
  constexpr uint32_t kRefreshIntervalMs = 500;
  if (!memorySource) return;
  const uint32_t now = os::TickCount();
  // No time is stored before the first refresh, so that one goes ahead whatever the clock reads.
  if (memoryRefreshTime_ && now - *memoryRefreshTime_ < kRefreshIntervalMs) return;
  memoryRefreshTime_ = now;
  ShowMemory(memorySource());
}

void DebuggerModel::ShowMemory(const HardwareRecord::Memory& memory) {
  std::lock_guard lock(mutex_);
  // The new values are written into a copy and compared, so unchanged memory figures do not make
  // the tab draw again.
  auto rows = hardware_;
  HardwareTab::SetMemoryRows(rows, memory);
  if (rows == hardware_) return;
  hardware_ = std::move(rows);
  Rewritten(DebugTab::kHardware);
}

void DebuggerModel::SetCharacterNames(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  characterNames_ = std::move(names);
}

// The map is kept as a pointer, so it must live as long as it is set here.
void DebuggerModel::SetSkipMap(const SkipMap* map) {
  {
    // The lock ends with this block because UpdateSkipView takes mutex_ itself.
    std::lock_guard lock(mutex_);
    skipMap_ = map;
  }
  UpdateSkipView(nullptr);
}

bool DebuggerModel::Profiling() const {
  return Runtime().profilerEnabled.load(std::memory_order_relaxed);
}

bool DebuggerModel::ToggleProfiling() {
  const bool on = !Profiling();
  Runtime().profilerEnabled = on;
  return on;
}

// The counts are set back before the stepper runs, as the script may reach a breakpoint as soon as
// it goes on. SetStepState, OnActivate and OnClose run the stepper directly and so keep the
// counts.
void DebuggerModel::RunFromHere() {
  {
    std::lock_guard lock(mutex_);
    if (breakpoints_.ResetHitBreakCounts()) Rewritten(DebugTab::kBreakpoints);
  }
  stepper_.Run();
}

// Returns true when the command was dealt with here and false when the caller has to act on it.
bool DebuggerModel::ExecuteCommand(DebugCommand command) {
  switch (command) {
    case DebugCommand::kRun:
      RunFromHere();
      return true;
    case DebugCommand::kStop:
      (void)stepper_.Stop(Runtime().runningFlag);
      return true;
    // Steps leave the counts alone: a counted breakpoint that fired counts on from its stop
    // count until Run sets it back.
    case DebugCommand::kStepIn:
      (void)stepper_.StepIn();
      return true;
    case DebugCommand::kStepOver:
      (void)stepper_.StepOver();
      return true;
    case DebugCommand::kStepOut:
      (void)stepper_.StepOut();
      return true;
    case DebugCommand::kBreak:
      stepper_.Break();
      return true;
    case DebugCommand::kRefresh:
      // The drawing device is the script thread's: the parked thread presents.
      if (presentAgain) (void)stepper_.RunWhileParked(presentAgain);
      return true;
    case DebugCommand::kRegisterBreakpoint:
      RegisterBreakpoint();
      return true;
    case DebugCommand::kProfiling:
      (void)ToggleProfiling();
      return true;
    case DebugCommand::kMicroTime: {
      std::lock_guard lock(mutex_);
      microTime_ = !microTime_;
      // No profile row changes, but RowsLocked makes their texts by this setting, so all of them
      // must be fetched again.
      Rewritten(DebugTab::kProfiler);
      return true;
    }
    case DebugCommand::kClearProfiler:
      clearProfiler_ = true;
      return true;
    case DebugCommand::kHexDisplay:
      // Switched before the change is posted, because the posted work reads the setting when it
      // runs.
      hexDisplay_ = !hexDisplay_;
      // The texts of a stop are made again in the new form; while the script runs they stay
      // those of the last stop.
      ChangeOnScriptThread([this] { variables_.RemakeTexts(HexDisplay()); });
      VariablesChanged();
      return true;
    case DebugCommand::kAutoMode:
      autoMode_ = !autoMode_;
      return true;
    case DebugCommand::kExport:
      return false;  // the window asks for the file
  }
  return false;
}

void DebuggerModel::OnActivate(bool active) {
  if (!AutoMode()) return;
  if (active) {
    stepper_.Break();
  } else {
    stepper_.Run();
  }
}

void DebuggerModel::OnClose() {
  // Runs in every mode, so that closing the window does not leave the script parked.
  stepper_.Run();
}

// The call stack is the script thread's: the request goes through its door and is carried out
// between two statements or in a wait, and at once by a script stopped here. Without a running
// script there is no top script and nothing is added.
void DebuggerModel::RegisterBreakpoint() {
  ChangeOnScriptThread([this] { AddBreakpointAtTop(); });
}

// The post comes first: a parked thread asked to serve the door before it would find nothing
// there. If the script is not parked, the change waits in the door until the script serves it.
void DebuggerModel::ChangeOnScriptThread(std::function<void()> change) {
  (void)Runtime().door.Post(std::move(change));
  (void)stepper_.RunWhileParked([this] { ServeDoorWhileStopped(); });
}

void DebuggerModel::EditVariable(VariableViews::Which which, uint64_t rowId, std::string text) {
  // The text is moved into the change, which may run after this call has returned.
  ChangeOnScriptThread([this, which, rowId, text = std::move(text)] {
    (void)variables_.EditValue(which, rowId, text, HexDisplay());
  });
}

// A stopped script waits here as it waits in a statement: the changes posted to it are carried
// out, and the variable tabs then show the values as the changes left them.
void DebuggerModel::ServeDoorWhileStopped() {
  ScriptDoor& door = Runtime().door;
  // Returning early when nothing is posted keeps idle passes from remaking the texts and moving
  // the variable tabs' versions. Park's callback and ChangeOnScriptThread both come here, and
  // whichever is second finds the door empty.
  if (!door.Pending()) return;
  door.ServeInWait();
  variables_.RemakeTexts(HexDisplay());
  VariablesChanged();
}

// Must run on the script thread, since the call stack is read without a lock; mutex_ guards only
// the breakpoint list.
void DebuggerModel::AddBreakpointAtTop() {
  const CallStack& stack = Runtime().callStack;
  const Script* top = stack.empty() ? nullptr : stack.back();
  if (top == nullptr) return;
  std::lock_guard lock(mutex_);
  breakpoints_.Add(top->name, top->CurrentLine());
  // Without this need OnStatement does not look at the breakpoints at all.
  WantHook(kHookBreakpoints, true);
  Rewritten(DebugTab::kBreakpoints);
}

void DebuggerModel::SetBreakpointCell(size_t row, int column, std::string text) {
  std::lock_guard lock(mutex_);
  SetCellLocked(row, column, std::move(text));
}

void DebuggerModel::SetBreakpointCellOf(uint64_t id, int column, std::string text) {
  std::lock_guard lock(mutex_);
  // The id is turned into a row under the same lock as the write, so the row cannot shift in
  // between.
  SetCellLocked(breakpoints_.RowOf(id), column, std::move(text));
}

// Needs mutex_ held. An id that has no row arrives as an empty value and changes nothing, not even
// the version.
void DebuggerModel::SetCellLocked(std::optional<size_t> row, int column, std::string text) {
  if (!row) return;
  breakpoints_.SetCell(*row, column, std::move(text));
  // Worked out after the edit, from the list as the edit left it.
  WantHook(kHookBreakpoints, !breakpoints_.Empty());
  Rewritten(DebugTab::kBreakpoints);
}

bool DebuggerModel::RemoveBreakpoint(size_t row) {
  std::lock_guard lock(mutex_);
  const bool removed = breakpoints_.Remove(row);
  // Removing the last breakpoint drops the need, which spares the statements after it the lookup.
  WantHook(kHookBreakpoints, !breakpoints_.Empty());
  if (removed) Rewritten(DebugTab::kBreakpoints);
  return removed;
}

void DebuggerModel::SortMessages(int column) {
  std::lock_guard lock(mutex_);
  messages_.SortMessages(column);
  // Sorting moves rows already shown, so a view has to take the whole list again.
  Rewritten(DebugTab::kMessages);
}

void DebuggerModel::SortProfiler(int column) {
  std::lock_guard lock(mutex_);
  profiler_.SortProfiler(column, MicroTime());
  Rewritten(DebugTab::kProfiler);
}

// Both indices count in the log's present order; after SortMessages the same index may name
// another message.
std::optional<size_t> DebuggerModel::SearchMessages(const MessageLog::Query& query,
                                                    std::optional<size_t> selected) const {
  std::lock_guard lock(mutex_);
  return messages_.Search(query, selected);
}

bool DebuggerModel::ExportMessages(const std::filesystem::path& path, std::string& error) const {
  // Held until the file is written, so the exported rows belong to one state; AddMessage waits
  // meanwhile.
  std::lock_guard lock(mutex_);
  return messages_.ExportMessages(path, error);
}

std::optional<size_t> DebuggerModel::SelectedSkipRow() const {
  std::lock_guard lock(mutex_);
  return selectedSkipRow_;
}

// For changes that leave the rows already shown as they were. Returns the new version: fetch_add
// gives the old one, so a tab at 4 moves to 5 and 5 is returned.
uint64_t DebuggerModel::Appended(DebugTab tab) {
  return versions_[static_cast<size_t>(tab)].fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Remembers the version of the last change to existing rows. Call it with mutex_ held, as
// RowsSince reads rewritten_ under that lock.
void DebuggerModel::Rewritten(DebugTab tab) {
  rewritten_[static_cast<size_t>(tab)] = Appended(tab);
}

// Needs no lock, since it only moves two atomic counters.
void DebuggerModel::VariablesChanged() {
  (void)Appended(DebugTab::kGlobals);
  (void)Appended(DebugTab::kLocals);
}

std::vector<DebugRow> DebuggerModel::Rows(DebugTab tab) const {
  // Versions start at 1, so 0 never matches and all rows are returned.
  return RowsSince(tab, 0, 0).rows;
}

// Say a view shows 5 rows at version 6 and two are appended. The version is 8 and the last
// rewrite, 1, is not above 6, so the rows from index 5 are sent. After a sort, version and rewrite
// are both 9, above the 8 now shown, and everything is sent from 0.
DebuggerModel::RowsUpdate DebuggerModel::RowsSince(DebugTab tab, uint64_t shownVersion,
                                                   size_t shownCount) const {
  std::lock_guard lock(mutex_);
  RowsUpdate update;
  update.version = Version(tab);
  if (update.version == shownVersion) {
    // Nothing changed: starting at the shown count with no rows tells the view to keep what it
    // has.
    update.first = shownCount;
    return update;
  }
  const bool onlyAdded = rewritten_[static_cast<size_t>(tab)] <= shownVersion;
  update.first = onlyAdded ? shownCount : 0;
  update.rows = RowsLocked(tab, update.first);
  if (tab == DebugTab::kBreakpoints) {
    // Breakpoint changes all go through Rewritten, so here the rows start at 0 and the ids pair
    // with them one to one, the add row's id last.
    for (const Breakpoint& b : breakpoints_.Rows()) update.ids.push_back(b.id);
    update.ids.push_back(BreakpointList::kAddRowId);
  }
  return update;
}

// Needs mutex_ held. The variable tabs fall to the default case and give no rows.
std::vector<DebugRow> DebuggerModel::RowsLocked(DebugTab tab, size_t first) const {
  const auto from = [first](const std::vector<DebugRow>& all) {
    // A start past the end gives an empty list, as an iterator beyond the end must not be formed.
    return first >= all.size()
               ? std::vector<DebugRow>()
               : std::vector<DebugRow>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  };
  std::vector<DebugRow> rows;
  switch (tab) {
    case DebugTab::kMessages:
      // Starts at the first wanted message, so the cells of those already shown are not built
      // again only to be cut off.
      for (size_t i = first; i < messages_.Size(); ++i) {
        const auto cells = MessageLog::Cells(messages_.Rows()[i]);
        rows.emplace_back(cells.begin(), cells.end());
      }
      return rows;
    case DebugTab::kSystemMessages:
      return from(systemMessages_);
    case DebugTab::kCallStack:
      return from(callStack_);
    case DebugTab::kBreakpoints:
      for (const auto& b : breakpoints_.Rows())
        rows.push_back({b.script, b.line, b.stopCount, b.currentCount});
      rows.push_back({BreakpointList::AddRowText(), "", "", ""});
      return from(rows);
    case DebugTab::kVoices:
      return from(voices_);
    case DebugTab::kSkip:
      return from(skipRows_);
    case DebugTab::kProfiler:
      for (const auto& r : profiler_.Rows()) rows.push_back(ProfilerTable::Cells(r, MicroTime()));
      return from(rows);
    case DebugTab::kRoute:
      return from(routes_);
    case DebugTab::kSystemInfo:
      return from(systemInfo_);
    case DebugTab::kHardware:
      return from(hardware_);
    default:
      return rows;
  }
}
