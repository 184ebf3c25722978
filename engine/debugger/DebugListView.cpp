/*
 * Brings a list control in line with a new set of rows while sending it as few changes as
 * possible. Show compares the incoming rows with shown_, the copy of what the control displays,
 * and ShowRow passes on only the cells that differ or a whole new row. shown_ must match the
 * control after each Show, because both the next comparison and Cell rely on it.
 */
#include "engine/debugger/DebugListView.h"

#include <algorithm>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

DebugListView::DebugListView(ui::WindowSystem& system, ui::Hwnd list, Follow follow)
    : system_(&system), list_(list), follow_(follow) {}

void DebugListView::Show(uint64_t version, size_t first, std::vector<DebugRow> rows) {
  version_ = version;
  // A start past the shown rows would leave a gap, so it is pulled back to their end.
  first = std::min(first, shown_.size());
  const size_t before = shown_.size();
  // Asked before any row is added, since new rows would push the end out of view.
  const bool wasAtEnd = follow_ == Follow::kEnd && AtEnd();
  // With 5 rows shown, first 3 and one new row, count is 4: row 3 is rewritten and row 4 is
  // deleted.
  const size_t count = first + rows.size();
  for (size_t r = first; r < count; ++r) ShowRow(r, rows[r - first]);
  // Rows past the new end go, last first, so the rows before them keep their place.
  for (size_t r = shown_.size(); r > count; --r)
    (void)system_->SendMessage(list_, ui::LVM_DELETEITEM, r - 1, 0);
  // Cut only now, because ShowRow above still compares with the old cells.
  shown_.resize(first);
  std::move(rows.begin(), rows.end(), std::back_inserter(shown_));
  const bool follow = follow_ == Follow::kAlways ? shown_.size() > before : wasAtEnd;
  if (follow && !shown_.empty())
    (void)system_->SendMessage(list_, ui::LVM_ENSUREVISIBLE, shown_.size() - 1, 0);
}

void DebugListView::ShowRow(size_t row, const DebugRow& cells) {
  const auto r = static_cast<int32_t>(row);
  if (row >= shown_.size()) {
    AddRow(r, cells);
    return;
  }
  const DebugRow& old = shown_[row];
  // Runs over the longer of both rows, so cells the new row lacks are written as empty text.
  for (size_t c = 0; c < std::max(old.size(), cells.size()); ++c) {
    const std::string& text = c < cells.size() ? cells[c] : std::string();
    if (c >= old.size() || old[c] != text) SetCell(r, static_cast<int32_t>(c), text);
  }
}

void DebugListView::AddRow(int32_t row, const DebugRow& cells) {
  ui::ListItemRecord item;
  item.mask = ui::LVIF_TEXT | ui::LVIF_PARAM;
  item.item = row;
  item.text = const_cast<char*>(cells.empty() ? "" : cells[0].c_str());
  item.param = row;
  (void)system_->SendMessage(list_, ui::LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item));
  for (size_t c = 1; c < cells.size(); ++c) SetCell(row, static_cast<int32_t>(c), cells[c]);
}

void DebugListView::SetCell(int32_t row, int32_t column, const std::string& text) {
  ui::ListItemRecord item;
  item.mask = ui::LVIF_TEXT;
  item.item = row;
  item.subItem = column;
  item.text = const_cast<char*>(text.c_str());
  (void)system_->SendMessage(list_, ui::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&item));
}

// Answered from the kept copy without asking the control; a row or column out of range gives an
// empty text.
std::string DebugListView::Cell(int32_t row, int32_t column) const {
  if (row < 0 || static_cast<size_t>(row) >= shown_.size()) return {};
  const DebugRow& cells = shown_[static_cast<size_t>(row)];
  return column >= 0 && static_cast<size_t>(column) < cells.size()
             ? cells[static_cast<size_t>(column)]
             : std::string();
}

int32_t DebugListView::SelectedRow() const {
  const auto count = static_cast<int32_t>(system_->SendMessage(list_, ui::LVM_GETITEMCOUNT, 0, 0));
  for (int32_t r = 0; r < count; ++r) {
    if (system_->SendMessage(list_, ui::LVM_GETITEMSTATE, static_cast<uintptr_t>(r),
                             ui::LVIS_SELECTED) != 0)
      return r;
  }
  return -1;
}

void DebugListView::SelectRow(int32_t row) {
  // The state bits stay zero while the mask names them, so sending this to index -1 clears
  // selection and focus on all items.
  ui::ListItemRecord state;
  state.stateMask = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
  (void)system_->SendMessage(list_, ui::LVM_SETITEMSTATE, static_cast<uintptr_t>(-1),
                             reinterpret_cast<intptr_t>(&state));
  if (row < 0) return;
  state.state = state.stateMask;
  (void)system_->SendMessage(list_, ui::LVM_SETITEMSTATE, static_cast<uintptr_t>(row),
                             reinterpret_cast<intptr_t>(&state));
  (void)system_->SendMessage(list_, ui::LVM_ENSUREVISIBLE, static_cast<uintptr_t>(row), 0);
}

bool DebugListView::AtEnd() const {
  const intptr_t count = system_->SendMessage(list_, ui::LVM_GETITEMCOUNT, 0, 0);
  const intptr_t top = system_->SendMessage(list_, ui::LVM_GETTOPINDEX, 0, 0);
  const intptr_t perPage = system_->SendMessage(list_, ui::LVM_GETCOUNTPERPAGE, 0, 0);
  // With top row 5 and 10 rows a page, 15 rows are at the end and 16 are not.
  return top + perPage >= count;
}
