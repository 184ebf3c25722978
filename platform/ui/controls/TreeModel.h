#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A tree view ("SysTreeView32"): items in sibling lists under parents, each with a text, a
// value, a state (selected, expanded, state image) and two image indices. Handles are never
// reused, so a handle kept after its item was deleted names no item. The selection (the caret
// item) changes with TVN_SELCHANGING and TVN_SELCHANGED, whoever changes it. Layout without a
// display: rows of visible items kItemHeight high, indented kIndent per level.
class TreeModel : public ControlState {
 public:
  static constexpr int32_t kItemHeight = 16;
  static constexpr int32_t kIndent = 19;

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
};

}  // namespace kvr::ui
