#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/debugger/VariableInfo.h"

class VariableTable;

// One row of a variable tree: a category row (a caption, no record) or a variable, element or
// member row with its record.
struct VariableRow {
  std::string caption;
  std::optional<VariableInfo> info;
  std::vector<VariableRow> children;
  bool expanded = false;
  // The row's own number, given by Build: no other row of any tree of the process has it, so a
  // row found by it is this row wherever opening, closing or sorting has moved it, and never a
  // row of a tree built at a later stop.
  uint64_t id = 0;
};

// A row's place in the tree: the child index at each level from the top.
using RowPath = std::vector<size_t>;

// The variables of one table as the debugger's tree shows them: eleven category rows ("Sprite"
// ... "Point") with one row per variable, per array element and per member of a composite value
// under them. Reference variables get no rows; Timer, Font, File and Input are not shown.
class VariableTree {
 public:
  static constexpr int kCategoryCount = 11;
  static const std::array<const char*, kCategoryCount> kCategoryNames;

  // The eleven empty category rows.
  VariableTree();
  // The rows of every variable of the table (its live values bound by reference).
  void Build(VariableTable& table);

  std::vector<VariableRow>& Top() { return top_; }
  const std::vector<VariableRow>& Top() const { return top_; }
  VariableRow* Find(const RowPath& path);
  const VariableRow* Find(const RowPath& path) const;
  // The row with the number; null when this tree has none.
  VariableRow* FindById(uint64_t id);

  const std::optional<RowPath>& Selection() const { return selection_; }
  // Selects the row and opens the rows above it.
  void Select(const RowPath& path);
  // The same for the row with the number; none for a number no row has.
  void SelectById(uint64_t id);
  void ClearSelection() { selection_.reset(); }

  // Takes over from the tree it replaces: which rows were open, and the selection, found again
  // by declaration place, label and owner (the last such row in display order).
  void KeepViewStateOf(const VariableTree& before);

  // The rows that show, in display order, with their depth (0 for category rows).
  struct VisibleRow {
    RowPath path;
    int depth = 0;
  };
  std::vector<VisibleRow> VisibleRows() const;

  // Orders the rows directly under each category by a column: 0 name, then place; 1 place;
  // 2 type, then name, then place; others leave the order. Stable.
  void SortVariableTree(int column);
  // Three-way comparison of two rows for that column.
  static int CompareRows(const VariableRow& a, const VariableRow& b, int column);

  // The variable search: from the selection, downward the first row after it whose label
  // contains `namePart` and whose place contains `placePart` (empty parts match anything),
  // upward the last such row before it; closed rows are searched too, category rows never.
  // Downward without a selection finds nothing; upward without one searches the whole tree.
  std::optional<RowPath> Search(std::string_view namePart, std::string_view placePart,
                                bool upward) const;

 private:
  // Selects the last row, in display order, of the same place, label and owner.
  void SelectSamePlace(const std::optional<VariableInfo>& info);

  std::vector<VariableRow> top_;
  std::optional<RowPath> selection_;
};
