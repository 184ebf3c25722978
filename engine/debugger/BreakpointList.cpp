/*
 * Keeps the breakpoints as rows of cell text and decides whether a statement about to run hits
 * one. SetCell and Add fill the rows, IsBreakpointHit matches them and advances their counts, and
 * ResetHitBreakCounts rewinds a count that was reached. Ids from NewId let RowOf find a row again
 * after others were removed.
 */
#include "engine/debugger/BreakpointList.h"

#include <charconv>

#include "engine/debugger/DebuggerTexts.h"

const std::string& BreakpointList::AddRowText() {
  return DebuggerTextOf(DebuggerText::kAddRow);
}

bool BreakpointList::IsBreakpointHit(std::string_view script, int32_t storedLine, bool& counted) {
  const int64_t shown = int64_t{storedLine} + 1;
  for (Breakpoint& b : rows_) {
    if (b.script != script || b.shownLine != shown) continue;
    if (b.stopCount.empty() || b.currentCount.empty()) return true;
    // With stop count "3" and current count "0", two passes write "1" and "2"; the third writes
    // "3" and fires.
    const int64_t next = int64_t{LeadingNumber(b.currentCount)} + 1;
    b.currentCount = std::to_string(next);
    counted = true;
    if (b.currentCount == b.stopCount) return true;
  }
  return false;
}

bool BreakpointList::ResetHitBreakCounts() {
  bool reset = false;
  for (Breakpoint& b : rows_) {
    if (b.stopCount.empty() || b.currentCount != b.stopCount) continue;
    b.currentCount = "0";
    reset = true;
  }
  return reset;
}

void BreakpointList::SetCell(size_t row, int column, std::string text) {
  if (row > rows_.size() || column < 0 || column >= kColumnCount) return;
  // The column was checked above, so a refused write adds no row.
  if (row == rows_.size()) rows_.push_back(Breakpoint{AddRowText(), "", "", "", 0, NewId()});
  Breakpoint& b = rows_[row];
  switch (column) {
    case kScript:
      b.script = std::move(text);
      break;
    case kLine:
      // Read before the move below empties the text.
      b.shownLine = LeadingNumber(text);
      b.line = std::move(text);
      break;
    case kStopCount:
      b.stopCount = std::move(text);
      break;
    default:
      b.currentCount = std::move(text);
      break;
  }
}

std::optional<size_t> BreakpointList::RowOf(uint64_t id) const {
  if (id == kAddRowId) return rows_.size();
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].id == id) return row;
  }
  return std::nullopt;
}

bool BreakpointList::Remove(size_t row) {
  if (row >= rows_.size()) return false;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

void BreakpointList::Add(std::string script, int32_t storedLine) {
  const int32_t shown = storedLine + 1;
  rows_.push_back(Breakpoint{std::move(script), std::to_string(shown), "", "", shown, NewId()});
}

int32_t BreakpointList::LeadingNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  if (start < text.size() && text[start] == '+') ++start;
  int32_t value = 0;
  // from_chars accepts neither blanks nor a plus sign, hence the skipping: " +12abc" gives 12,
  // "abc" gives 0.
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}
