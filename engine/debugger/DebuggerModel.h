#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/debugger/BreakpointList.h"
#include "engine/debugger/DebugStepper.h"
#include "engine/debugger/HardwareTab.h"
#include "engine/debugger/MessageLog.h"
#include "engine/debugger/ProfilerTable.h"
#include "engine/debugger/SystemInfoTab.h"
#include "engine/debugger/VariableViews.h"
#include "engine/script/ScriptDebugger.h"

class SkipMap;
struct Statement;

// The debugger's tabs, in the tab strip's order.
enum class DebugTab : int32_t {
  kMessages = 0,
  kSystemMessages = 1,
  kGlobals = 2,
  kLocals = 3,
  kCallStack = 4,
  kBreakpoints = 5,
  kVoices = 6,
  kSkip = 7,
  kProfiler = 8,
  kSystemInfo = 9,
  kHardware = 10,
  kRoute = 11,
};
inline constexpr int32_t kDebugTabCount = 12;

// The commands of the debugger window's menu and keys.
enum class DebugCommand : int32_t {
  kAutoMode = 10051,
  kStepIn = 10030,
  kStepOver = 10031,
  kStepOut = 10032,
  kBreak = 10033,
  kRun = 10034,
  kStop = 10035,
  kProfiling = 10063,
  kMicroTime = 10064,
  kRegisterBreakpoint = 10065,
  kClearProfiler = 10066,
  kHexDisplay = 10094,
  kRefresh = 10096,
  kExport = 10099,
};

using DebugRow = std::vector<std::string>;

// What the debugger knows, in one place guarded for the two threads that use it: the script
// thread logs into it and stops in it (the per-statement hook), the window thread changes the
// step state, the breakpoints and the options and reads rows for its views. The views show the
// model and nothing else; nothing here waits for the window thread. Installed as the
// interpreter's debugger only in debug mode.
class DebuggerModel : public ScriptDebugger {
 public:
  DebuggerModel();
  ~DebuggerModel() override;

  // --- Script thread: the interpreter's entry points ---
  void NotifyEnd() override {}
  void AddSystemMessage(std::string_view name, std::string_view text, int32_t line) override;
  void AddMessage(std::string_view name, std::string_view text, int32_t line,
                  int32_t level) override;
  void AddRouteEntry(const Script& caller) override;
  void AddVoiceEntry(int32_t voiceCharacter, int32_t voiceNumber, int32_t speakerCharacter,
                     std::string_view scriptName, int32_t line) override;
  void UpdateSkipView(const Script* script) override;
  void RecordProfile(std::string_view callee, std::string_view caller,
                     double milliseconds) override;
  bool IsBreakpointHit(const Script& script) override;
  bool IsNeverStopKind(int32_t opcode) override { return IsNeverStopOpcode(opcode); }
  void SetStepState(DebugStepState state) override;
  void OnStatement(Script& script) override;

  // The core statements at which stepping never stops.
  static bool IsNeverStopOpcode(int32_t opcode);
  // The statement's message text: its character entries without line feeds.
  static std::string BuildStatementText(const Statement& statement);

  // --- Start-up (before the script thread runs) ---
  void SetCharacterNames(std::vector<std::string> names);
  // The skip map the skip tab shows (the script thread changes it; rows are made there).
  void SetSkipMap(const SkipMap* map);
  // Called on the script thread when it stops, before it parks (the window shows itself).
  std::function<void()> onPause;
  // Set for runs that nobody watches (headless): a stop never parks the script, which nothing
  // could resume; it is reported here, with where the script stopped ("start.spt line 3", UTF-8),
  // and the script goes on as after Run.
  std::function<void(const std::string& where)> unattendedStop;
  // The headless runners' report of such a stop: a line on stderr naming the program.
  static std::function<void(const std::string& where)> StderrStopReport(std::string program);
  // Run on the parked script thread when the Refresh command is given (presents the frame).
  std::function<void()> presentAgain;
  // Read on the script thread: the values of the system-information tab.
  std::function<SystemInfoValues()> systemInfoSource;
  // Read on the script thread: the memory figures of the hardware tab.
  std::function<HardwareRecord::Memory()> memorySource;
  // The hardware tab's rows from the device's record.
  void SetHardware(const HardwareRecord& record);

  // Script thread: the system-information rows, at most every 500 ms and only while their tab
  // is selected (`force`: whenever the tab is selected).
  void RefreshSystemInfo(bool force);
  // Script thread: the memory rows of the hardware tab from memorySource, at most every 500 ms,
  // whichever tab is shown.
  void RefreshMemoryInfo();
  // Writes the memory rows of the hardware tab.
  void ShowMemory(const HardwareRecord::Memory& memory);
  // Any thread (the window's timer): the script thread refreshes the memory rows at its next
  // statement. The running script leaves its fast path for that one statement only.
  void RequestRefresh() { WantHook(kHookRefresh, true); }

  // --- Window thread ---
  // Runs a menu command; false for an id that is not one of the model's.
  bool ExecuteCommand(DebugCommand command);
  // The debugger window was activated (true) or deactivated; with auto mode it pauses or runs.
  void OnActivate(bool active);
  // Closing the window lets the script run.
  void OnClose();
  // Releases a parked script thread for good (shutdown).
  void Shutdown() { stepper_.Shutdown(); }

  // Showing the system-information tab asks the script thread for its values at once.
  void SelectTab(DebugTab tab);
  DebugTab SelectedTab() const { return selectedTab_.load(std::memory_order_relaxed); }
  bool AutoMode() const { return autoMode_.load(std::memory_order_relaxed); }
  bool MicroTime() const { return microTime_.load(std::memory_order_relaxed); }
  bool HexDisplay() const { return hexDisplay_.load(std::memory_order_relaxed); }
  bool Profiling() const;

  // Changes whenever a row of the tab changes (never 0), so a view redraws only then.
  uint64_t Version(DebugTab tab) const {
    return versions_[static_cast<size_t>(tab)].load(std::memory_order_acquire);
  }
  // The cells of every row of a list tab (not the variable trees), in the tab's order; the
  // breakpoint tab ends with the add row.
  std::vector<DebugRow> Rows(DebugTab tab) const;
  // What a view of a list tab that shows `shownCount` rows as they were at version
  // `shownVersion` lacks: the rows after those when rows were only added since (the log tabs
  // grow that way), else every row of the tab. Nothing when the version is the same.
  struct RowsUpdate {
    uint64_t version = 0;
    size_t first = 0;  // `rows` replace the view's rows from this one on
    std::vector<DebugRow> rows;
    // The breakpoint tab's: the id of each of its rows at this version (BreakpointList::kAddRowId
    // for the add row). Empty for the other tabs, and when nothing changed.
    std::vector<uint64_t> ids;
  };
  RowsUpdate RowsSince(DebugTab tab, uint64_t shownVersion, size_t shownCount) const;
  // The selected skip row (the script whose line started last).
  std::optional<size_t> SelectedSkipRow() const;

  // Breakpoint editing (the cell editor, Delete). A cell is written by the row it is in now,
  // or by the id of its breakpoint (BreakpointList::kAddRowId: the add row, which makes a new
  // one); the id of one that was removed writes nothing.
  void SetBreakpointCell(size_t row, int column, std::string text);
  void SetBreakpointCellOf(uint64_t id, int column, std::string text);
  bool RemoveBreakpoint(size_t row);
  // Window thread: the script thread stores an edited text into the value of a variable row
  // (the row with the id in the globals or the locals tree), if it is still stopped at the stop
  // the tree shows; the tabs then show the new value.
  void EditVariable(VariableViews::Which which, uint64_t rowId, std::string text);
  void SortMessages(int column);
  void SortProfiler(int column);
  std::optional<size_t> SearchMessages(const MessageLog::Query& query,
                                       std::optional<size_t> selected) const;
  [[nodiscard]] bool ExportMessages(const std::filesystem::path& path, std::string& error) const;

  DebugStepper& Stepper() { return stepper_; }
  const DebugStepper& Stepper() const { return stepper_; }
  VariableViews& Variables() { return variables_; }

 private:
  // Rows were added to the end of a tab (its new version) / rows of a list tab changed
  // otherwise (the lock is held) / the variable trees changed.
  uint64_t Appended(DebugTab tab);
  void Rewritten(DebugTab tab);
  void VariablesChanged();
  void RefreshNowAndThen();
  std::vector<DebugRow> RowsLocked(DebugTab tab, size_t first) const;
  void RefreshCallStack();
  void StopHere(StatementPosition position, size_t depth);
  // Window thread: asks the script thread to add a breakpoint where its top script stands.
  void RegisterBreakpoint();
  // Window thread: the script thread carries the change out through its door, at once when it
  // is stopped here.
  void ChangeOnScriptThread(std::function<void()> change);
  // Script thread.
  void AddBreakpointAtTop();
  void ServeDoorWhileStopped();
  // Writes a breakpoint cell of the row (none: nothing); the lock is held.
  void SetCellLocked(std::optional<size_t> row, int column, std::string text);
  // The Run command: the breakpoints that just fired count again, and the script runs.
  void RunFromHere();
  bool ToggleProfiling();
  std::string CharacterName(int32_t index) const;
  DebugRow SkipRow(size_t entry, std::optional<int32_t> line) const;

  DebugStepper stepper_;
  VariableViews variables_;
  std::atomic<DebugTab> selectedTab_{DebugTab::kMessages};
  std::atomic<bool> autoMode_{false};
  std::atomic<bool> microTime_{false};
  std::atomic<bool> hexDisplay_{false};
  std::atomic<bool> clearProfiler_{false};
  std::array<std::atomic<uint64_t>, kDebugTabCount> versions_;
  // Script thread: hook calls until the clock is read for the system-information refresh.
  uint32_t statementsUntilRefresh_ = 1;
  uint32_t systemInfoRefreshTime_ = 0;
  std::optional<uint32_t> memoryRefreshTime_;

  mutable std::mutex mutex_;  // guards everything below
  // Per list tab: the version at which rows last changed other than by being added.
  std::array<uint64_t, kDebugTabCount> rewritten_;
  MessageLog messages_;
  std::vector<DebugRow> systemMessages_;
  std::vector<DebugRow> voices_;
  std::vector<DebugRow> skipRows_;
  std::optional<size_t> selectedSkipRow_;
  std::vector<DebugRow> routes_;
  std::vector<DebugRow> callStack_;
  std::vector<DebugRow> systemInfo_ = SystemInfoTab::LabelRows();
  std::vector<DebugRow> hardware_;
  BreakpointList breakpoints_;
  ProfilerTable profiler_;
  std::vector<std::string> characterNames_;
  const SkipMap* skipMap_ = nullptr;
};
