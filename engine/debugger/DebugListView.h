#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/debugger/DebuggerModel.h"
#include "platform/ui/UiTypes.h"

namespace kvr::ui {
class WindowSystem;
}

// One report list of the debugger window and the rows it shows. New rows are written over the
// shown ones cell by cell (only the cells that differ) and added or taken away at the end, so the
// list keeps its selection while the script runs, and its scroll position unless it follows
// its new rows. Window thread.
class DebugListView {
 public:
  enum class Follow {
    kStay,    // the scroll position stays
    kEnd,     // scrolls to new rows while the last row is in view
    kAlways,  // scrolls to the last row whenever rows are added
  };

  DebugListView() = default;
  DebugListView(kvr::ui::WindowSystem& system, kvr::ui::Hwnd list, Follow follow);

  kvr::ui::Hwnd Window() const { return list_; }
  // The model version the rows were shown at (0: none yet, or to be shown again in full).
  uint64_t Version() const { return version_; }
  size_t ShownCount() const { return shown_.size(); }
  void Invalidate() { version_ = 0; }

  // Shows `rows` in place of the shown rows from row `first` on; the list's rows are then those
  // of the model at `version`.
  void Show(uint64_t version, size_t first, std::vector<DebugRow> rows);

  int32_t SelectedRow() const;
  // Selects a row (-1: none) and scrolls it into view.
  void SelectRow(int32_t row);
  std::string Cell(int32_t row, int32_t column) const;
  // Whether the last row is in view (an empty list is at its end).
  bool AtEnd() const;

 private:
  void SetCell(int32_t row, int32_t column, const std::string& text);
  void AddRow(int32_t row, const DebugRow& cells);
  void ShowRow(size_t row, const DebugRow& cells);

  kvr::ui::WindowSystem* system_ = nullptr;
  kvr::ui::Hwnd list_ = 0;
  Follow follow_ = Follow::kStay;
  uint64_t version_ = 0;
  std::vector<DebugRow> shown_;
};
