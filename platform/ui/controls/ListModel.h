#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A list view ("SysListView32") in report form: columns, rows of cells, a state per row
// (selected, focused, check box), the first row shown and the extended styles. State changes
// are announced with LVN_ITEMCHANGED, whoever makes them; the rows moving on screen by the
// user's or the display's doing with LVN_ENDSCROLL. Layout without a display: rows are
// kRowHeight high below a header of kHeaderHeight; the display's widget reports its own.
class ListModel : public ControlState {
 public:
  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kHeaderHeight = 20;

  struct Column {
    std::string text;  // Shift-JIS
    int32_t width = 0;
    int32_t format = 0;
  };
  struct Row {
    std::vector<std::string> cells;  // cell 0 is the row's text
    intptr_t param = 0;
    uint32_t state = 0;
    int32_t image = 0;
  };
  // Where the rows are drawn, in the control's coordinates: the left edge of the first column
  // (left of the rows' area when the view is scrolled sideways), the top edge of the top row
  // (under the frame and the header) and the height of a row.
  struct RowsPlace {
    int32_t left = 0;
    int32_t top = kHeaderHeight;
    int32_t rowHeight = kRowHeight;
    bool operator==(const RowsPlace&) const = default;
  };

  ListModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  const std::vector<Column>& Columns() const { return columns_; }
  const std::vector<Row>& Rows() const { return rows_; }
  const std::string& Cell(size_t row, size_t column) const;
  int32_t TopIndex() const { return top_; }
  uint32_t ExStyle() const { return exStyle_; }
  bool SingleSelection() const;
  // Bumped when rows or columns are added, removed or reordered.
  uint64_t Layout() const { return layout_; }
  // Bumped by the same changes except rows added at the end: while it stays, the rows shown
  // before are where they were.
  uint64_t Reshape() const { return reshape_; }

  // The colours of a row as the parent asks for them by custom drawing (kDefaultColor where it
  // keeps the list's own); false when the parent takes no part.
  bool RowColors(size_t row, uint32_t& text, uint32_t& back);

  // What the user did in the display's widget.
  void SelectFromWidget(const std::vector<int32_t>& selected, int32_t focused);
  void CheckFromWidget(int32_t row, bool checked);
  void ClickFromWidget(int32_t row, int32_t column, int32_t code);
  void ColumnClickFromWidget(int32_t column);
  void ColumnWidthFromWidget(int32_t column, int32_t width);
  // The widget shows `rowsPerPage` whole rows from row `top` on (its rows need not be
  // kRowHeight high: the page it reports is the page).
  void ScrollFromWidget(int32_t top, int32_t rowsPerPage);
  // The widget draws the rows there.
  void PlaceFromWidget(RowsPlace place);

 private:
  // A key that reached the control: the parent hears of it (WM_NOTIFY).
  void AnnounceKey(uint32_t key);
  bool ValidRow(intptr_t row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }
  bool ValidColumn(intptr_t column) const;
  intptr_t InsertRow(const ListItemRecord* record);
  intptr_t DeleteRow(uintptr_t row);
  intptr_t GetItem(ListItemRecord* record) const;
  intptr_t SetItem(const ListItemRecord* record);
  intptr_t SetItemState(intptr_t row, const ListItemRecord* record);
  void SetState(size_t row, uint32_t state, uint32_t mask);
  intptr_t InsertColumn(uintptr_t index, const ListColumnRecord* record);
  intptr_t DeleteColumn(uintptr_t index);
  intptr_t GetColumn(uintptr_t index, ListColumnRecord* record) const;
  intptr_t SetColumn(uintptr_t index, const ListColumnRecord* record);
  intptr_t HandleColumns(uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t HandleView(uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t ItemRect(uintptr_t row, WindowRect* rect) const;
  intptr_t SubItemRect(uintptr_t row, WindowRect* rect) const;
  // The top edge of a row on screen.
  int32_t RowTop(int32_t row) const;
  // The parent hears that the rows moved on screen.
  void AnnounceMove();
  intptr_t Sort(intptr_t value, ListCompare compare);
  intptr_t Find(intptr_t start, const ListFindRecord* find) const;
  intptr_t HitTest(ListHitTest* test) const;
  int32_t RowsPerPage() const;
  int32_t TotalWidth() const;
  void SetTop(int64_t top);
  void LayoutChanged(bool appended = false);

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  uint32_t exStyle_ = 0;
  int32_t top_ = 0;
  int32_t scrollX_ = 0;
  std::array<intptr_t, 3> imageLists_{};
  uint64_t layout_ = 0;
  uint64_t reshape_ = 0;
  int32_t widgetRowsPerPage_ = 0;  // 0: none reported, the layout above decides
  RowsPlace place_;
};

}  // namespace kvr::ui
