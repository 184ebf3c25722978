#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One breakpoint as the breakpoint tab shows it: all four cells are text the user edits. The
// line is the line as shown (stored line + 1); a breakpoint with both counts set stops on the
// stop-count-th pass after its current count was last "0", one with either count empty stops on
// every pass.
struct Breakpoint {
  std::string script;
  std::string line;
  std::string stopCount;
  std::string currentCount;
  int32_t shownLine = 0;  // `line` read as a number (0 when it is not one)
  uint64_t id = 0;        // the list's number for it, never given to another breakpoint
};

// The breakpoints in their tab's order. Not locked: the debugger model guards it.
class BreakpointList {
 public:
  // The caption (Shift-JIS) of the row through which the user adds a breakpoint; the view shows
  // it after the breakpoints.
  static const std::string& AddRowText();
  enum Column { kScript = 0, kLine = 1, kStopCount = 2, kCurrentCount = 3, kColumnCount = 4 };
  // The id that stands for the add row.
  static constexpr uint64_t kAddRowId = 0;

  size_t Size() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }
  const std::vector<Breakpoint>& Rows() const { return rows_; }

  // Whether a breakpoint of `script` (case-sensitive) at `storedLine` fires; counts the pass of
  // counted breakpoints (`counted` then says so). The first breakpoint at the place decides.
  bool IsBreakpointHit(std::string_view script, int32_t storedLine, bool& counted);
  // Every counted breakpoint that has just fired (current count equal to the stop count) counts
  // from "0" again; true when one did.
  bool ResetHitBreakCounts();

  // Writes a cell. Row Size() is the add row: writing there makes a new breakpoint whose script
  // cell reads the add row's caption until it is written.
  void SetCell(size_t row, int column, std::string text);
  // The row of the breakpoint with the id (Size() for kAddRowId); none when it was removed.
  std::optional<size_t> RowOf(uint64_t id) const;
  // Removes a breakpoint; the add row (and rows past it) cannot be removed.
  bool Remove(size_t row);
  // Appends a breakpoint at the script and stored line (counts empty).
  void Add(std::string script, int32_t storedLine);

  // The number at the start of a cell ("12abc" is 12); 0 when there is none or it does not fit.
  static int32_t LeadingNumber(std::string_view text);

 private:
  uint64_t NewId() { return ++lastId_; }

  std::vector<Breakpoint> rows_;
  uint64_t lastId_ = kAddRowId;
};
