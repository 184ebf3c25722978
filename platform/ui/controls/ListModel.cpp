/*
 * Holds the rows, columns, selection and scroll position of a list control and answers its
 * messages. Handle serves rows and keys, then passes on to HandleColumns, HandleView and finally
 * ControlState. State changes of existing rows run through SetState, which keeps the
 * single-selection and focus rules and notifies the parent. Geometry comes from top_, scrollX_ and
 * place_, which the rectangle and hit-test methods share. The FromWidget methods bring in what the
 * user did and report it to the parent.
 */
#include "platform/ui/controls/ListModel.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

namespace {

// Cell returns a reference, so a missing cell needs an empty string that outlives the call.
const std::string kNoText;

// A new row of a list with check boxes starts unchecked (state image 1).
constexpr uint32_t kUnchecked = 0x1000u;

}  // namespace

ListModel::ListModel(WindowSystem& system, Hwnd window, uint32_t) : ControlState(system, window) {}

// Rows may hold fewer cells than there are columns; a cell that was never set reads as empty.
const std::string& ListModel::Cell(size_t row, size_t column) const {
  if (row >= rows_.size() || column >= rows_[row].cells.size()) return kNoText;
  return rows_[row].cells[column];
}

// The style is read from the window at each call, so a later style change takes effect at once.
bool ListModel::SingleSelection() const {
  return (System().GetStyle(Window()) & LVS_SINGLESEL) != 0;
}

bool ListModel::ValidColumn(intptr_t column) const {
  // Column 0 is valid even without columns, so a row's own text can be read and set before the
  // first column exists.
  return column >= 0 && static_cast<size_t>(column) < std::max<size_t>(1, columns_.size());
}

void ListModel::LayoutChanged(bool appended) {
  // layout_ moves with each call, reshape_ only when the change was not a plain append. A reader
  // that finds layout_ moved but reshape_ unchanged knows that rows were only added at the end.
  ++layout_;
  if (!appended) ++reshape_;
  Changed();
}

// ---- Rows ------------------------------------------------------------------------------------

intptr_t ListModel::InsertRow(const ListItemRecord* record) {
  // A row is created through its column 0; the texts of further columns follow with LVM_SETITEM.
  if (record == nullptr || record->subItem != 0) return -1;
  // With 5 rows, item 9 becomes 5 and appends, and item -1 becomes 0.
  const size_t at = std::clamp<intptr_t>(record->item, 0, static_cast<intptr_t>(rows_.size()));
  Row row;
  row.cells.emplace_back((record->mask & LVIF_TEXT) != 0 && record->text != nullptr ? record->text
                                                                                    : "");
  if ((record->mask & LVIF_PARAM) != 0) row.param = record->param;
  if ((record->mask & LVIF_IMAGE) != 0) row.image = record->image;
  // The check box default comes before the caller's state, so a stateMask that covers the image
  // bits can override it. The state is written directly, not by SetState, so an insertion sends no
  // LVN_ITEMCHANGED.
  if ((exStyle_ & LVS_EX_CHECKBOXES) != 0) row.state = kUnchecked;
  if ((record->mask & LVIF_STATE) != 0) {
    row.state = (row.state & ~record->stateMask) | (record->state & record->stateMask);
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  // The size already includes the new row: at 5 of now 6 rows is an append.
  LayoutChanged(/*appended=*/at + 1 == rows_.size());
  return static_cast<intptr_t>(at);
}

intptr_t ListModel::DeleteRow(uintptr_t row) {
  if (!ValidRow(static_cast<intptr_t>(row))) return 0;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  // Fewer rows lower the last possible top. With 10 rows, a page of 4 and top 6, a deletion leaves
  // 9 rows and moves top to 5.
  SetTop(top_);
  LayoutChanged();
  return 1;
}

intptr_t ListModel::GetItem(ListItemRecord* record) const {
  if (record == nullptr || !ValidRow(record->item) || !ValidColumn(record->subItem)) return 0;
  const Row& row = rows_[static_cast<size_t>(record->item)];
  if ((record->mask & LVIF_TEXT) != 0) {
    CopyText(Cell(static_cast<size_t>(record->item), static_cast<size_t>(record->subItem)),
             record->text, record->textMax);
  }
  // Param, image and state belong to the whole row and are answered for any valid column.
  if ((record->mask & LVIF_PARAM) != 0) record->param = row.param;
  if ((record->mask & LVIF_IMAGE) != 0) record->image = row.image;
  if ((record->mask & LVIF_STATE) != 0) record->state = row.state & record->stateMask;
  return 1;
}

intptr_t ListModel::SetItem(const ListItemRecord* record) {
  if (record == nullptr || !ValidRow(record->item) || !ValidColumn(record->subItem)) return 0;
  Row& row = rows_[static_cast<size_t>(record->item)];
  if ((record->mask & LVIF_TEXT) != 0) {
    const auto column = static_cast<size_t>(record->subItem);
    // The row grows on demand: setting column 3 of a row with one cell adds two empty cells in
    // between.
    if (row.cells.size() <= column) row.cells.resize(column + 1);
    row.cells[column] = record->text != nullptr ? record->text : "";
  }
  // Only column 0 can change the row's param, image and state; for other columns these fields are
  // ignored.
  if (record->subItem == 0) {
    if ((record->mask & LVIF_PARAM) != 0) row.param = record->param;
    if ((record->mask & LVIF_IMAGE) != 0) row.image = record->image;
    if ((record->mask & LVIF_STATE) != 0) {
      // State goes last because SetState notifies the parent, which then finds the new text, param
      // and image in place.
      SetState(static_cast<size_t>(record->item), record->state, record->stateMask);
    }
  }
  Changed();
  return 1;
}

// Bits outside the mask are kept: 0x2001 with state 0x2 and mask 0x3 becomes 0x2002. The row must
// be in range, which the callers check first.
void ListModel::SetState(size_t row, uint32_t state, uint32_t mask) {
  const uint32_t old = rows_[row].state;
  const uint32_t now = (old & ~mask) | (state & mask);
  // Without a change there is no notification, so repeating a state is harmless.
  if (now == old) return;
  // One selected row at most in a single-selection list.
  if ((now & LVIS_SELECTED) != 0 && (old & LVIS_SELECTED) == 0 && SingleSelection()) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      // The recursion clears a bit and so cannot enter these loops again. The row losing the
      // selection is reported before the one gaining it.
      if (i != row && (rows_[i].state & LVIS_SELECTED) != 0) SetState(i, 0, LVIS_SELECTED);
    }
  }
  // One focused row at most.
  if ((now & LVIS_FOCUSED) != 0 && (old & LVIS_FOCUSED) == 0) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (i != row && (rows_[i].state & LVIS_FOCUSED) != 0) SetState(i, 0, LVIS_FOCUSED);
    }
  }
  // Stored before the notification, so a parent that queries the row from its handler sees the
  // state it is told about.
  rows_[row].state = now;
  Changed();
  ListNotify notify;
  notify.item = static_cast<int32_t>(row);
  notify.newState = now;
  notify.oldState = old;
  notify.changed = LVIF_STATE;
  notify.param = rows_[row].param;
  Notify(notify.header, LVN_ITEMCHANGED);
}

intptr_t ListModel::SetItemState(intptr_t row, const ListItemRecord* record) {
  if (record == nullptr) return 0;
  // Row -1 means all rows, each with its own notification. Selecting all in a single-selection
  // list leaves just the last row selected, since each row takes the selection from the one
  // before.
  if (row == -1) {
    for (size_t i = 0; i < rows_.size(); ++i) SetState(i, record->state, record->stateMask);
    return 1;
  }
  if (!ValidRow(row)) return 0;
  SetState(static_cast<size_t>(row), record->state, record->stateMask);
  return 1;
}

// ---- Columns ---------------------------------------------------------------------------------

intptr_t ListModel::InsertColumn(uintptr_t index, const ListColumnRecord* record) {
  if (record == nullptr) return -1;
  // An index past the end appends the column.
  index = std::min(index, columns_.size());
  Column column;
  if ((record->mask & LVCF_TEXT) != 0 && record->text != nullptr) column.text = record->text;
  if ((record->mask & LVCF_WIDTH) != 0) column.width = record->width;
  if ((record->mask & LVCF_FMT) != 0) column.format = record->format;
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(index), std::move(column));
  // Cells move right with the columns after the new one (a new first column keeps the rows'
  // own texts in column 0).
  if (index > 0) {
    for (Row& row : rows_) {
      // Inserting at 1 turns cells a, b, c into a, empty, b, c. A row too short to reach the index
      // has nothing to move, and its missing cells read as empty anyway.
      if (row.cells.size() > index)
        row.cells.insert(row.cells.begin() + static_cast<std::ptrdiff_t>(index), "");
    }
  }
  LayoutChanged();
  return static_cast<intptr_t>(index);
}

intptr_t ListModel::DeleteColumn(uintptr_t index) {
  if (index >= columns_.size()) return 0;
  columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(index));
  for (Row& row : rows_) {
    // A row keeps at least one cell, its text for column 0. Deleting column 0 turns a, b into b
    // but leaves a row with only a as it is.
    if (row.cells.size() > index && (index > 0 || row.cells.size() > 1)) {
      row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  LayoutChanged();
  return 1;
}

intptr_t ListModel::GetColumn(uintptr_t index, ListColumnRecord* record) const {
  if (index >= columns_.size() || record == nullptr) return 0;
  const Column& column = columns_[index];
  if ((record->mask & LVCF_TEXT) != 0) CopyText(column.text, record->text, record->textMax);
  if ((record->mask & LVCF_WIDTH) != 0) record->width = column.width;
  if ((record->mask & LVCF_FMT) != 0) record->format = column.format;
  return 1;
}

intptr_t ListModel::SetColumn(uintptr_t index, const ListColumnRecord* record) {
  if (index >= columns_.size() || record == nullptr) return 0;
  Column& column = columns_[index];
  // Null text with LVCF_TEXT set empties the title; fields outside the mask stay.
  if ((record->mask & LVCF_TEXT) != 0) column.text = record->text != nullptr ? record->text : "";
  if ((record->mask & LVCF_WIDTH) != 0) column.width = record->width;
  if ((record->mask & LVCF_FMT) != 0) column.format = record->format;
  LayoutChanged();
  return 1;
}

intptr_t ListModel::HandleColumns(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case LVM_INSERTCOLUMN:
      return InsertColumn(wParam, reinterpret_cast<const ListColumnRecord*>(lParam));
    case LVM_DELETECOLUMN:
      return DeleteColumn(wParam);
    case LVM_GETCOLUMN:
      return GetColumn(wParam, reinterpret_cast<ListColumnRecord*>(lParam));
    case LVM_SETCOLUMN:
      return SetColumn(wParam, reinterpret_cast<const ListColumnRecord*>(lParam));
    case LVM_GETCOLUMNWIDTH:
      return wParam < columns_.size() ? columns_[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= columns_.size()) return 0;
      columns_[wParam].width = static_cast<int32_t>(lParam);
      LayoutChanged();
      return 1;
    case LVM_GETCOLUMNCOUNT:
      return static_cast<intptr_t>(columns_.size());
    default:
      return HandleView(message, wParam, lParam);
  }
}

// ---- View ------------------------------------------------------------------------------------

int32_t ListModel::RowsPerPage() const {
  // A page size reported by the widget wins. Until there is one, it is worked out from the client
  // height: 200 high, rows from 20 and 18 per row give 10. A partly visible row does not count,
  // and a row height of 0 is taken as 1 to keep the division valid.
  if (widgetRowsPerPage_ > 0) return widgetRowsPerPage_;
  return std::max(0, (ClientHeight() - place_.top) / std::max(1, place_.rowHeight));
}

int32_t ListModel::RowTop(int32_t row) const {
  // Rows above top_ get a position above the row area. With rows from 20, height 18 and top_ 5,
  // row 7 lies at 56.
  return place_.top + (row - top_) * place_.rowHeight;
}

int32_t ListModel::TotalWidth() const {
  int32_t width = 0;
  for (const Column& column : columns_) width += column.width;
  return width;
}

void ListModel::SetTop(int64_t top) {
  // The last top still fills a page: 30 rows at 10 a page allow 0 to 20, and a list shorter than a
  // page allows only 0. The 64-bit type leaves room for large scroll distances. Callers ask for
  // the redraw themselves.
  const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(rows_.size()) - RowsPerPage());
  top_ = static_cast<int32_t>(std::clamp<int64_t>(top, 0, last));
}

intptr_t ListModel::ItemRect(uintptr_t row, WindowRect* rect) const {
  if (rect == nullptr || !ValidRow(static_cast<intptr_t>(row))) return 0;
  // The rectangle is input as well as output: its left field names the wanted portion and must be
  // read before the result overwrites it.
  const uint32_t portion = static_cast<uint32_t>(rect->left);
  const int32_t y = RowTop(static_cast<int32_t>(row));
  const int32_t left = place_.left - scrollX_;
  const int32_t firstWidth = columns_.empty() ? TotalWidth() : columns_[0].width;
  int32_t right = left + TotalWidth();
  // The icon portion is an empty strip at the row's left edge. With columns of 100 and 60, the
  // label is 100 wide and the full bounds 160.
  if (portion == LVIR_ICON) right = left;
  if (portion == LVIR_LABEL) right = left + firstWidth;
  // The selection covers the first column unless full-row selection is on.
  if (portion == LVIR_SELECTBOUNDS && (exStyle_ & LVS_EX_FULLROWSELECT) == 0) {
    right = left + firstWidth;
  }
  *rect = {left, y, right, y + place_.rowHeight};
  return 1;
}

// A cell: its column's part of the row (the label portion and the bounds are the same here).
intptr_t ListModel::SubItemRect(uintptr_t row, WindowRect* rect) const {
  if (rect == nullptr || !ValidRow(static_cast<intptr_t>(row))) return 0;
  // On entry the top field holds the column index, counted from 0; it is read before the result
  // replaces it.
  const int32_t column = rect->top;
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return 0;
  int32_t left = place_.left - scrollX_;
  for (int32_t c = 0; c < column; ++c) left += columns_[static_cast<size_t>(c)].width;
  const int32_t y = RowTop(static_cast<int32_t>(row));
  *rect = {left, y, left + columns_[static_cast<size_t>(column)].width, y + place_.rowHeight};
  return 1;
}

intptr_t ListModel::Sort(intptr_t value, ListCompare compare) {
  if (compare == nullptr) return 0;
  // The rows stay in place while the comparison runs (it may ask this list about its rows);
  // the order found is applied afterwards.
  std::vector<size_t> order(rows_.size());
  // Row indices are sorted instead of rows: params 30, 10, 20 in ascending order give 1, 2, 0.
  // Equal rows keep their order. The comparison must not add or remove rows, as the indices refer
  // to the rows at the start.
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return compare(rows_[a].param, rows_[b].param, value) < 0;
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  // Whole rows move, so cells, selection and check state stay with their param. top_ is kept, so
  // other rows may come into view.
  for (size_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
  LayoutChanged();
  return 1;
}

intptr_t ListModel::Find(intptr_t start, const ListFindRecord* find) const {
  if (find == nullptr) return -1;
  // The search begins after `start` and does not wrap: -1 begins at row 0, 2 at row 3.
  const size_t first = start < 0 ? 0 : static_cast<size_t>(start) + 1;
  for (size_t i = first; i < rows_.size(); ++i) {
    // A row must meet each condition whose flag is set; with neither flag the first row looked at
    // matches.
    if ((find->flags & LVFI_PARAM) != 0 && rows_[i].param != find->param) continue;
    if ((find->flags & LVFI_STRING) != 0 &&
        (find->text == nullptr || !os::SjisEqualsNoCase(Cell(i, 0), find->text))) {
      continue;
    }
    return static_cast<intptr_t>(i);
  }
  return -1;
}

intptr_t ListModel::HitTest(ListHitTest* test) const {
  if (test == nullptr) return -1;
  // Both results start at -1 and item is filled in last, so a miss leaves both at -1.
  test->item = -1;
  test->subItem = -1;
  // Needed because integer division rounds toward zero: with rows from 20 and height 18, y = 15
  // would otherwise count as the top row.
  if (test->y < place_.top) return -1;
  const int32_t row = top_ + (test->y - place_.top) / std::max(1, place_.rowHeight);
  if (!ValidRow(row)) return -1;
  int32_t left = place_.left - scrollX_;
  for (size_t c = 0; c < columns_.size(); ++c) {
    // The right edge is excluded, so a shared border belongs to the column on its right and a
    // column of width 0 is never hit.
    if (test->x >= left && test->x < left + columns_[c].width)
      test->subItem = static_cast<int32_t>(c);
    left += columns_[c].width;
  }
  if (test->subItem < 0) return -1;
  test->item = row;
  return row;
}

intptr_t ListModel::HandleView(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case LVM_GETTOPINDEX:
      return top_;
    case LVM_GETCOUNTPERPAGE:
      return RowsPerPage();
    case LVM_ENSUREVISIBLE: {
      const auto row = static_cast<intptr_t>(wParam);
      if (!ValidRow(row)) return 0;
      if (row < top_) SetTop(row);
      // Scrolls just far enough to make the row the last one visible: with top 0 and a page of 10,
      // row 12 gives top 3.
      if (row >= top_ + RowsPerPage()) SetTop(row - RowsPerPage() + 1);
      Changed();
      return 1;
    }
    case LVM_SCROLL: {
      const auto dx = static_cast<int32_t>(static_cast<intptr_t>(wParam));
      // A distance in pixels: 1 moves one row, kRowHeight + 1 moves two and 0 none. Negative
      // distances are rounded on their absolute value, so both directions behave alike.
      const auto dy = static_cast<int64_t>(lParam);
      // Horizontal scrolling ends where the last column meets the right edge; columns that fit the
      // client width do not scroll at all.
      scrollX_ = std::clamp(scrollX_ + dx, 0, std::max(0, TotalWidth() - ClientWidth()));
      // Whole rows: a part of a row scrolls by one.
      const int64_t rows =
          dy >= 0 ? (dy + kRowHeight - 1) / kRowHeight : -((-dy + kRowHeight - 1) / kRowHeight);
      SetTop(top_ + rows);
      Changed();
      return 1;
    }
    case LVM_GETITEMPOSITION: {
      auto* point = reinterpret_cast<int32_t*>(lParam);
      if (point == nullptr || !ValidRow(static_cast<intptr_t>(wParam))) return 0;
      point[0] = place_.left - scrollX_;
      point[1] = RowTop(static_cast<int32_t>(wParam));
      return 1;
    }
    case LVM_GETITEMRECT:
      return ItemRect(wParam, reinterpret_cast<WindowRect*>(lParam));
    case LVM_GETSUBITEMRECT:
      return SubItemRect(wParam, reinterpret_cast<WindowRect*>(lParam));
    case LVM_SORTITEMS:
      return Sort(static_cast<intptr_t>(wParam), reinterpret_cast<ListCompare>(lParam));
    case LVM_FINDITEM:
      return Find(static_cast<intptr_t>(wParam), reinterpret_cast<const ListFindRecord*>(lParam));
    case LVM_HITTEST:
      return HitTest(reinterpret_cast<ListHitTest*>(lParam));
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const uint32_t old = exStyle_;
      // A mask of 0 replaces the whole style; otherwise only the masked bits change. The previous
      // style is the answer.
      const auto mask = wParam == 0 ? ~0u : static_cast<uint32_t>(wParam);
      exStyle_ = (exStyle_ & ~mask) | (static_cast<uint32_t>(lParam) & mask);
      Changed();
      return static_cast<intptr_t>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<intptr_t>(exStyle_);
    case LVM_SETIMAGELIST:
      if (wParam >= imageLists_.size()) return 0;
      // Stores the new value and answers the one it replaces.
      return std::exchange(imageLists_[wParam], lParam);
    case LVM_GETIMAGELIST:
      return wParam < imageLists_.size() ? imageLists_[wParam] : 0;
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

intptr_t ListModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case LVM_GETITEMCOUNT:
      return static_cast<intptr_t>(rows_.size());
    case WM_KEYDOWN:
      // A key sets the flag as in ControlState, but the list also tells its parent with
      // LVN_KEYDOWN.
      inputReachedControl = true;
      AnnounceKey(static_cast<uint32_t>(wParam));
      return 0;
    case LVM_INSERTITEM:
      return InsertRow(reinterpret_cast<const ListItemRecord*>(lParam));
    case LVM_DELETEITEM:
      return DeleteRow(wParam);
    case LVM_DELETEALLITEMS:
      rows_.clear();
      top_ = 0;
      LayoutChanged();
      return 1;
    case LVM_GETITEM:
      return GetItem(reinterpret_cast<ListItemRecord*>(lParam));
    case LVM_SETITEM:
      return SetItem(reinterpret_cast<const ListItemRecord*>(lParam));
    case LVM_GETITEMSTATE:
      return ValidRow(static_cast<intptr_t>(wParam))
                 ? static_cast<intptr_t>(rows_[wParam].state & static_cast<uint32_t>(lParam))
                 : 0;
    case LVM_SETITEMSTATE:
      return SetItemState(static_cast<intptr_t>(wParam),
                          reinterpret_cast<const ListItemRecord*>(lParam));
    default:
      return HandleColumns(message, wParam, lParam);
  }
}

bool ListModel::RowColors(size_t row, uint32_t& text, uint32_t& back) {
  // The defaults are set first, so an early return still leaves both colours defined.
  text = back = kDefaultColor;
  if (row >= rows_.size()) return false;
  CustomDraw draw;
  draw.stage = CDDS_PREPAINT;
  // The parent is first asked whether it wants to draw single rows; only then does it get the row
  // itself. A parent that does not ask for rows costs one message and gives the defaults.
  if ((Notify(draw.header, NM_CUSTOMDRAW) & CDRF_NOTIFYITEMDRAW) == 0) return false;
  draw.stage = CDDS_ITEMPREPAINT;
  draw.item = static_cast<intptr_t>(row);
  draw.itemParam = rows_[row].param;
  // The record starts with the default colours, so one the parent leaves alone stays default.
  draw.textColor = text;
  draw.backColor = back;
  Notify(draw.header, NM_CUSTOMDRAW);
  text = draw.textColor;
  back = draw.backColor;
  return true;
}

// ---- The user ---------------------------------------------------------------------------------

void ListModel::SelectFromWidget(const std::vector<int32_t>& selected, int32_t focused) {
  std::vector<bool> wanted(rows_.size(), false);
  for (int32_t row : selected) {
    // Rows out of range are skipped and duplicates make no difference.
    if (ValidRow(row)) wanted[static_cast<size_t>(row)] = true;
  }
  // Rows leave the selection before others join it, and the parent is told in that order. Rows
  // whose selection is unchanged produce no message.
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!wanted[i]) SetState(i, 0, LVIS_SELECTED);
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (wanted[i]) SetState(i, LVIS_SELECTED, LVIS_SELECTED);
  }
  if (ValidRow(focused)) SetState(static_cast<size_t>(focused), LVIS_FOCUSED, LVIS_FOCUSED);
}

void ListModel::CheckFromWidget(int32_t row, bool checked) {
  // The check mark is a state image: 0x2000 for checked replaces 0x1000 for unchecked. Going
  // through SetState tells the parent with LVN_ITEMCHANGED.
  if (ValidRow(row))
    SetState(static_cast<size_t>(row), checked ? 0x2000u : kUnchecked, LVIS_STATEIMAGEMASK);
}

void ListModel::ClickFromWidget(int32_t row, int32_t column, int32_t code) {
  ItemActivate activate;
  activate.item = row;
  activate.subItem = column;
  // The caller picks the code, so different kinds of click share this path.
  Notify(activate.header, code);
}

void ListModel::ColumnClickFromWidget(int32_t column) {
  ListNotify notify;
  notify.subItem = column;
  Notify(notify.header, LVN_COLUMNCLICK);
}

void ListModel::ColumnWidthFromWidget(int32_t column, int32_t width) {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return;
  // The width is stored first, so the parent already reads the new one when told. An equal width
  // is not announced.
  if (std::exchange(columns_[static_cast<size_t>(column)].width, width) != width) AnnounceMove();
}

void ListModel::PlaceFromWidget(RowsPlace place) {
  // Later rectangles and hit tests use this place; the parent hears of it only when it differs.
  if (std::exchange(place_, place) != place) AnnounceMove();
}

void ListModel::AnnounceMove() {
  ListNotify notify;
  // Scrolling, a new column width and a new place all move cells on screen, and all are reported
  // by this one code.
  Notify(notify.header, LVN_ENDSCROLL);
}

void ListModel::AnnounceKey(uint32_t key) {
  KeyNotify notify;
  notify.key = key;
  Notify(notify.header, LVN_KEYDOWN);
}

void ListModel::ScrollFromWidget(int32_t top, int32_t rowsPerPage) {
  // A page of 0 means no measured size, so RowsPerPage falls back to the client height.
  rowsPerPage = std::max(0, rowsPerPage);
  // A list scrolled to its end that the widget first shows with another page (or resizes)
  // stays at its end.
  const bool keepsEnd = rowsPerPage != widgetRowsPerPage_ && top == top_ &&
                        int64_t{top_} + RowsPerPage() >= static_cast<int64_t>(rows_.size());
  // Set only after keepsEnd is known, because that test needs the old page size.
  widgetRowsPerPage_ = rowsPerPage;
  const int32_t before = top_;
  if (!keepsEnd) {
    SetTop(top);
  } else {
    // With 30 rows, a page of 10 and top 20, a new page of 8 moves top to 22. The widget reported
    // 20, so it needs a redraw to follow.
    SetTop(static_cast<int64_t>(rows_.size()) - RowsPerPage());
    if (top_ != before) Changed();
  }
  if (top_ != before) AnnounceMove();
}

}  // namespace kvr::ui
