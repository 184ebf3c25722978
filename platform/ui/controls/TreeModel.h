#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A tree view ("SysTreeView32"): items in sibling lists under parents, each with a text, a
// value, a state (selected, expanded, state image) and two image indices. Handles are never
// reused, so a handle kept after its item was deleted names no item. The selection (the caret
// item) changes with TVN_SELCHANGING and TVN_SELCHANGED, whoever changes it (a collapse that
// hides it selects the collapsed item). Layout without a display: rows of visible items
// kItemHeight high from the top, indented kIndent per level; the display's widget reports where
// it draws them (PlaceFromWidget, ScrollFromWidget), and rectangles and hit tests then follow it.
//
// A paint of the control on the display sends the window WM_PAINT with wParam a device context
// (gdi::DeviceContext*) over a transparent picture of the control's size, after the display has
// drawn the tree: what a subclass procedure draws into it shows over the tree, as an owner's
// painting after the control's own.
class TreeModel : public ControlState {
 public:
  static constexpr int32_t kItemHeight = 16;
  static constexpr int32_t kIndent = 19;

  // Where the rows lie in the control's coordinates: the first visible row's top, the left
  // edge of a top-level item's text, each row `rowHeight` high and each level `indent` further
  // right.
  struct RowsPlace {
    int32_t top = 0;
    int32_t textLeft = 0;
    int32_t rowHeight = kItemHeight;
    int32_t indent = kIndent;
    bool operator==(const RowsPlace&) const = default;
  };

  struct Node {
    TreeHandle parent = 0;
    TreeHandle firstChild = 0;
    TreeHandle lastChild = 0;
    TreeHandle next = 0;
    TreeHandle prev = 0;
    std::string text;  // Shift-JIS
    intptr_t param = 0;
    uint32_t state = 0;
    int32_t image = 0;
    int32_t selectedImage = 0;
  };

  TreeModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  const Node* Find(TreeHandle item) const;
  TreeHandle FirstRoot() const { return firstRoot_; }
  TreeHandle Caret() const { return caret_; }
  // The first visible row.
  TreeHandle Top() const { return top_; }
  // The rows' height set with TVM_SETITEMHEIGHT; 0: the display's own.
  int32_t ItemHeight() const { return itemHeight_; }
  TreeHandle Editing() const { return editing_; }
  size_t Count() const { return nodes_.size(); }
  // Bumped when items are added, removed or reordered.
  uint64_t Layout() const { return layout_; }
  // The index of an item among its parent's children (0 for the first).
  int32_t SiblingIndex(TreeHandle item) const;
  TreeHandle ChildAt(TreeHandle parent, int32_t index) const;
  int32_t ChildCount(TreeHandle parent) const;

  // What the user did in the display's widget.
  void SelectFromWidget(TreeHandle item);
  void ExpandFromWidget(TreeHandle item, bool expanded);
  void CheckFromWidget(TreeHandle item, bool checked);
  void ClickFromWidget(int32_t code);
  // The label editor closed: `text` is null when it was cancelled.
  void EndEditFromWidget(const std::string* text);
  // Where the widget draws the rows.
  void PlaceFromWidget(RowsPlace place);
  // The widget shows `top` as its first row and `rowsPerPage` rows wholly.
  void ScrollFromWidget(TreeHandle top, int32_t rowsPerPage);

 private:
  // A key that reached the control: the parent hears of it (WM_NOTIFY).
  void AnnounceKey(uint32_t key);
  Node* FindMutable(TreeHandle item);
  TreeHandle Insert(const TreeInsertRecord* record);
  void Link(TreeHandle item, TreeHandle parent, TreeHandle after);
  void Unlink(TreeHandle item);
  bool Delete(TreeHandle item);
  void DeleteSubtree(TreeHandle item);
  intptr_t GetItem(TreeItemRecord* record) const;
  intptr_t SetItem(const TreeItemRecord* record);
  TreeHandle Next(uint32_t code, TreeHandle item) const;
  TreeHandle NextVisible(TreeHandle item) const;
  TreeHandle PrevVisible(TreeHandle item) const;
  TreeHandle LastVisible() const;
  bool IsVisible(TreeHandle item) const;
  int32_t Depth(TreeHandle item) const;
  intptr_t Expand(uint32_t code, TreeHandle item);
  intptr_t Select(TreeHandle item, uint32_t action);
  intptr_t ItemRect(bool textOnly, TreeItemRect* rect) const;
  intptr_t HitTest(TreeHitTest* test) const;
  intptr_t SortChildren(TreeHandle parent, TreeCompare compare, intptr_t param);
  intptr_t EnsureVisible(TreeHandle item);
  intptr_t BeginEdit(TreeHandle item);
  intptr_t EndEdit(bool cancel);
  intptr_t HandleView(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void FillRecord(TreeHandle item, TreeItemRecord& record) const;
  int32_t VisibleRows() const;
  void LayoutChanged();
  // Where the rows lie: as the widget reported, else from the top at the rows' height.
  RowsPlace Place() const;

  std::unordered_map<TreeHandle, Node> nodes_;
  TreeHandle firstRoot_ = 0;
  TreeHandle lastRoot_ = 0;
  TreeHandle nextHandle_ = 1;
  TreeHandle caret_ = 0;
  TreeHandle top_ = 0;  // the first visible row; 0 while the tree is empty
  TreeHandle editing_ = 0;
  std::string editText_;
  std::array<intptr_t, 3> imageLists_{};
  uint32_t style_;
  uint64_t layout_ = 0;
  int32_t itemHeight_ = 0;
  // What the widget reported; nothing without a display.
  std::optional<RowsPlace> place_;
  int32_t widgetRowsPerPage_ = -1;
};

}  // namespace kvr::ui
