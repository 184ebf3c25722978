#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/debugger/DebugListView.h"
#include "engine/debugger/DebuggerModel.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/UiTypes.h"

namespace gdi {
class DeviceContext;
struct Font;
}  // namespace gdi

namespace kvr::ui {
class WindowSystem;
struct NotifyHeader;
}  // namespace kvr::ui

// The debugger window ("デバックウインドウ"): a modeless dialog with the debugger's menu, a tab
// strip of twelve tabs along its bottom and one view per tab, an in-place editor for variable
// values and breakpoint cells, and the two search dialogs. It shows the DebuggerModel and nothing
// else: a 100 ms timer brings the shown tab up to date when the model's version of it has changed
// (only the rows that changed are written, so the views keep their scroll position and
// selection), and the user's commands go to the model. Window thread only, except ShowSoon.
//
// The variable tabs (globals and locals) are a header of four columns over a tree: the tree's
// items follow the rows of the model's VariableTree (a category row's item carries its caption,
// the other items no text), and the window paints the four columns over each row after the tree
// has drawn itself, from the texts it took with the rows. What the user opens, closes and selects
// in the tree is written back to the VariableTree, which keeps it from stop to stop.
class DebugWindow {
 public:
  static constexpr int32_t kTemplateId = 115;
  static constexpr int32_t kMessageSearchTemplateId = 144;
  static constexpr int32_t kVariableSearchTemplateId = 145;
  static constexpr int32_t kTabId = 1000;
  static constexpr int32_t kFirstViewId = 1100;  // + the tab's index
  static constexpr int32_t kEditorId = 1200;
  static constexpr int32_t kFirstHeaderId = 1300;  // + the tab's index
  static constexpr uint32_t kRefreshTimerId = 1;
  static constexpr uint32_t kRefreshMs = 100;
  // Posted to the window by ShowSoon.
  static constexpr uint32_t kShowMessage = kvr::ui::WM_USER + 1;
  // Posted when the rows of the edited list moved on screen: the editor follows its cell.
  static constexpr uint32_t kPlaceEditorMessage = kvr::ui::WM_USER + 2;

  DebugWindow(kvr::ui::WindowSystem& system, DebuggerModel& model);
  ~DebugWindow();
  DebugWindow(const DebugWindow&) = delete;
  DebugWindow& operator=(const DebugWindow&) = delete;

  // Builds the hidden window and its dialogs, owned by the game window; false when the window
  // layer cannot make them.
  [[nodiscard]] bool Create(kvr::ui::Hwnd owner);
  kvr::ui::Hwnd Window() const { return dialog_; }
  // A tab's view: a report list, or the tree of a variable tab.
  kvr::ui::Hwnd View(DebugTab tab) const { return views_[static_cast<size_t>(tab)]; }
  // The header over a variable tab's tree; 0 for the other tabs.
  kvr::ui::Hwnd Header(DebugTab tab) const;
  // What a variable tab's paint draws for an item of its tree: the texts (Shift-JIS) of the
  // columns name, declaration place, type and value; a category row has only its name. Empty
  // texts for an item the tab does not show.
  std::array<std::string, 4> VariableCells(DebugTab tab, kvr::ui::TreeHandle item) const;
  kvr::ui::Hwnd Editor() const { return editor_; }
  kvr::ui::Hwnd MessageSearch() const { return messageSearch_; }
  kvr::ui::Hwnd VariableSearch() const { return variableSearch_; }
  // Every dialog of the debugger, for the message loop's dialog routing.
  std::array<kvr::ui::Hwnd, 3> Dialogs() const {
    return {dialog_, messageSearch_, variableSearch_};
  }

  // What the engine's registry key kept of the last run: whether the key exists, and the
  // rectangles of the window and its message and variable search dialogs (whole ones on the
  // desktop only).
  struct KeptPlaces {
    bool keyFound = false;
    std::array<std::optional<kvr::ui::WindowRect>, 3> rects;
  };
  // The window's rectangle at start-up (`created`: as it was made). The kept rectangle when there
  // is one. Without the key, (646, 0) and 634 by 766. With the key but no kept rectangle, the
  // place as made and, on a desktop 768 or 1024 pixels high, the game window's width by 215 or
  // 352, so that it fits under the game; other desktops keep the size as made. The rectangles are
  // whole windows, frame and menu bar included, as the desktop shows them.
  static kvr::ui::WindowRect StartRect(const kvr::ui::WindowRect& created, const KeptPlaces& kept,
                                       int32_t desktopHeight, int32_t gameWidth);
  // Places the window by StartRect, and the search dialogs at their kept places (their size
  // stays).
  void PlaceAtStart(const KeptPlaces& kept, int32_t desktopHeight, int32_t gameWidth);

  // Shows the window in front with its current tab up to date (Alt+2 in the game).
  void Show();
  // Any thread (the script thread when it stops): the window shows itself soon.
  void ShowSoon();
  // Shows a tab as a click on it would.
  void SelectTab(DebugTab tab);
  // Brings the shown tab up to date now (the timer does so when something changed).
  void Refresh();

  // The command of a debugger key: F5 Run, F6 StepIn (StepOut with Shift), F7 StepOver, F8
  // Break; nothing for other keys.
  static std::optional<DebugCommand> CommandOfKey(uint32_t key, bool shift);
  // The window's accelerator table: the step keys with every set of modifiers, so that they
  // work whatever has the focus in the window.
  static std::vector<kvr::ui::AcceleratorKey> StepKeys();

  // What a variable tab's tree shows of one row, as its paint draws it.
  struct ShownCells {
    std::array<std::string, 4> cells;
    uint64_t id = 0;        // the row's number in its VariableTree
    bool record = false;    // a variable, element or member row, not a category
    bool editable = false;  // its value may be edited in place
  };
  // One row taken from the VariableTree under its lock, to be shown.
  struct ShownRow {
    ShownCells shown;
    bool expanded = false;
    std::vector<ShownRow> children;
  };
  static std::vector<ShownRow> Snapshot(const std::vector<VariableRow>& rows);

 private:
  static intptr_t Procedure(kvr::ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
  static intptr_t ViewProcedure(kvr::ui::Hwnd window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);
  static intptr_t SearchProcedure(kvr::ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam);

  void CreateControls();
  void CreateMenu();
  void Layout();
  void Command(uint32_t id);
  bool Notify(const kvr::ui::NotifyHeader& header, intptr_t lParam, intptr_t& answer);
  // A key in one of the lists or the tab strip; true when the debugger took it.
  bool ViewKey(kvr::ui::Hwnd view, uint32_t key, uint32_t modifiers);
  // Whether a key-down or key-up that the debugger did not take ends in the view.
  bool SwallowsKey(kvr::ui::Hwnd view, uint32_t key, uint32_t modifiers) const;
  // The procedure a subclassed view or the tab strip had; null for other windows.
  kvr::ui::WindowProc ReplacedProcedure(kvr::ui::Hwnd window) const;
  void Tick();
  void FollowStop();
  void EnableControls(bool paused);
  void SetChecks();
  void Export();

  int32_t ShownTab() const;
  static bool IsVariableTab(int32_t tab);
  VariableViews::Which WhichOf(int32_t tab) const;
  // The logs of messages, system messages and voices show each new row as it comes, wherever
  // the user had scrolled; the route tab follows its new rows while its last row is in view.
  static DebugListView::Follow FollowOf(DebugTab tab);
  // The tab's rows are shown again in full at the next refresh (the window changed what they
  // look like: a row opened, the order, the selection).
  void Invalidate(int32_t tab);
  int32_t SelectedRow(int32_t tab) const;

  // ---- The variable tabs (DebugWindowTrees.cpp) ----
  struct TreeTab {
    kvr::ui::Hwnd header = 0;
    uint64_t version = 0;  // the model's version the tree shows; 0: to be shown again
    std::unordered_map<kvr::ui::TreeHandle, ShownCells> rows;
    std::unordered_map<uint64_t, kvr::ui::TreeHandle> items;  // by row number
  };
  TreeTab& TreeOf(int32_t tab);
  const TreeTab& TreeOf(int32_t tab) const;
  void CreateVariableTab(int32_t tab);
  // Lays the header and the tree out over the tab's page.
  void LayoutVariableTab(int32_t tab, int32_t left, int32_t top, int32_t width, int32_t height);
  // The tree shows the rows of the model's tree at `version`.
  void ShowVariables(int32_t tab, uint64_t version);
  void ShowRows(int32_t tab, kvr::ui::TreeHandle parent, const std::vector<ShownRow>& rows);
  intptr_t TreeSend(int32_t tab, uint32_t message, uintptr_t wParam, intptr_t lParam) const;
  kvr::ui::TreeHandle NextItem(int32_t tab, uint32_t code, kvr::ui::TreeHandle item = 0) const;
  bool IsOpen(int32_t tab, kvr::ui::TreeHandle item) const;
  // Notifications of a variable tab's tree or header; true when taken.
  bool VariableNotify(int32_t tab, const kvr::ui::NotifyHeader& header, intptr_t lParam);
  // Selects an item (0: none); the tree tells the window, which keeps it.
  void SelectVariable(int32_t tab, kvr::ui::TreeHandle item);
  // Opens (true), closes (false) or toggles a row that has rows under it.
  void OpenVariable(int32_t tab, kvr::ui::TreeHandle item, std::optional<bool> open);
  void VariableDoubleClick(int32_t tab, int32_t x, int32_t y);
  void VariableKey(int32_t tab, uint32_t key);
  // The four columns over the tree's rows, drawn into the tree's paint.
  void PaintVariableTree(int32_t tab, gdi::DeviceContext& dc);
  // Where the value cell of the row with the id lies in the dialog; nothing when the tree does
  // not show the row whole.
  std::optional<kvr::ui::WindowRect> ValueCellOf(int32_t tab, uint64_t id) const;
  void SearchVariables();
  void SearchMessages();

  // The in-place editor over a cell of a tab's view, bound to the record the row shows (a
  // variable row or a breakpoint): whatever moves the rows, Enter stores into that record.
  void OpenEditor(int32_t tab, uint64_t id, int32_t column, const std::string& text);
  void CloseEditor(bool store);
  // Lays the editor over its cell, where its record's row now is; closes it, storing nothing,
  // when the view no longer shows the row in full.
  void PlaceEditor();
  // Where the editor's cell lies in the dialog; nothing when it is not shown in full.
  std::optional<kvr::ui::WindowRect> EditorCell() const;
  // The row of the tab's list that shows the record with the id; -1 when none does.
  int32_t RowOfId(int32_t tab, uint64_t id) const;

  kvr::ui::WindowSystem& system_;
  DebuggerModel& model_;
  kvr::ui::Hwnd dialog_ = 0;
  kvr::ui::Hwnd tabStrip_ = 0;
  kvr::ui::Hwnd editor_ = 0;
  kvr::ui::Hwnd messageSearch_ = 0;
  kvr::ui::Hwnd variableSearch_ = 0;
  kvr::ui::Hmenu menu_ = 0;
  uintptr_t font_ = 0;
  std::array<kvr::ui::Hwnd, kDebugTabCount> views_{};
  std::array<kvr::ui::WindowProc, kDebugTabCount> viewProcs_{};
  kvr::ui::WindowProc tabStripProc_ = nullptr;
  // What each list shows.
  std::array<DebugListView, kDebugTabCount> lists_;
  // The globals' and the locals' trees.
  std::array<TreeTab, 2> trees_;
  // Set while the window writes the model's rows into a tree: what the tree then tells of its
  // selection and open rows is the model's already.
  bool showingRows_ = false;
  std::unique_ptr<gdi::Font> paintFont_;
  // The ids of the records the rows of the breakpoint list shows, in list order.
  std::array<std::vector<uint64_t>, kDebugTabCount> rowIds_;
  bool paused_ = false;
  bool ctrlHeld_ = false;
  // The editor's target: the value of a variable row (tab 2 or 3) or a cell of a breakpoint
  // (tab 5, the add row's id for the add row); no tab while the editor is closed.
  struct EditTarget {
    int32_t tab = -1;
    uint64_t id = 0;
    int32_t column = 0;
  };
  EditTarget editing_;
};
