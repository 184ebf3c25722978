#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/base/Rect.h"
#include "pmx47/window/WindowControl.h"

using HTREEITEM = kvr::ui::TreeHandle;

class TreeView;
class TreeItem;

// Called for each item just before it is removed, and for each item of a walk (setting *stop
// ends the walk).
using TreeItemDeleter = void (*)(TreeItem item, void* context);
using TreeItemVisitor = void (*)(TreeItem item, void* context, bool* stop);

// Base of TreeItem and of the tree-wide properties: bound to a tree, it reads the tree's window
// afresh on every call and answers harmlessly without one.
class TreeProperty {
 public:
  virtual ~TreeProperty() = default;
  virtual void Attach(TreeView* tree) { tree_ = tree; }
  TreeView* Tree() const { return tree_; }

 protected:
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  TreeView* tree_ = nullptr;
  HWND hwnd_ = 0;
};

// Base of the eighteen item properties: bound to a tree and an item.
class TreeItemProperty {
 public:
  virtual ~TreeItemProperty() = default;
  virtual void Attach(TreeView* tree, TreeItem* item) {
    tree_ = tree;
    item_ = item;
  }

 protected:
  // The tree holds a window and the item has a handle or stands for the top level.
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // TVM_GETITEM or TVM_SETITEM of the item with the record's mask.
  bool GetRecord(kvr::ui::TreeItemRecord& record);
  bool SetRecord(kvr::ui::TreeItemRecord& record);
  // The item related by a TVGN_ code, bound to the same tree (null handle when none).
  TreeItem Related(uint32_t code);

  TreeView* tree_ = nullptr;
  HWND hwnd_ = 0;
  TreeItem* item_ = nullptr;
  HTREEITEM handle_ = 0;
};

class TreeState : public TreeItemProperty {
 public:
  uint32_t Get();
  bool Set(uint32_t state);
};
class TreeSelect : public TreeItemProperty {
 public:
  bool Get();
  // True selects the item; false leaves the tree without a selection.
  bool Set(bool selected);
};
class TreeEdit : public TreeItemProperty {
 public:
  // True starts editing the label; false ends the edit, keeping what was typed.
  bool Set(bool editing);
};
class TreeExpand : public TreeItemProperty {
 public:
  bool Get();
  bool Set(bool expanded);
};
// Reads as checked unless the state image is the unchecked one (index 1).
class TreeCheck : public TreeItemProperty {
 public:
  bool Get();
  bool Set(bool checked);
};
class TreeFullRect : public TreeItemProperty {
 public:
  Rect Get();
};
class TreeTextRect : public TreeItemProperty {
 public:
  Rect Get();
};
class TreeText : public TreeItemProperty {
 public:
  std::string Get();
  bool Set(const char* text);

 private:
  std::string text_;
};
class TreeUser : public TreeItemProperty {
 public:
  intptr_t Get();
  bool Set(intptr_t value);
};

// The neighbours of an item: TVGN_ code fixed per class.
class TreeRelation : public TreeItemProperty {
 public:
  explicit TreeRelation(uint32_t code) : code_(code) {}
  TreeItem Get();

 private:
  uint32_t code_;
};
class TreeParent : public TreeRelation {
 public:
  TreeParent() : TreeRelation(kvr::ui::TVGN_PARENT) {}
};
class TreeNext : public TreeRelation {
 public:
  TreeNext() : TreeRelation(kvr::ui::TVGN_NEXT) {}
};
class TreePrev : public TreeRelation {
 public:
  TreePrev() : TreeRelation(kvr::ui::TVGN_PREVIOUS) {}
};
class TreeNextVisible : public TreeRelation {
 public:
  TreeNextVisible() : TreeRelation(kvr::ui::TVGN_NEXTVISIBLE) {}
};
class TreePrevVisible : public TreeRelation {
 public:
  TreePrevVisible() : TreeRelation(kvr::ui::TVGN_PREVIOUSVISIBLE) {}
};
class TreeChildCount : public TreeItemProperty {
 public:
  int32_t Get();
};
class TreeChild : public TreeRelation {
 public:
  TreeChild() : TreeRelation(kvr::ui::TVGN_CHILD) {}
  void Attach(TreeView* tree, TreeItem* item) override;
  // The index-th child; unbound unless 0 <= index < count.
  TreeItem GetAt(int32_t index);

  TreeChildCount count;
};
class TreeDepth : public TreeItemProperty {
 public:
  int32_t Get();
};
// The items on this item's level.
class TreeItemCount : public TreeItemProperty {
 public:
  int32_t Get();
};
class TreeImageSelect : public TreeItemProperty {
 public:
  int32_t Get();
  bool Set(int32_t index);
};
class TreeImageNoSelect : public TreeItemProperty {
 public:
  int32_t Get();
  bool Set(int32_t index);
};
class TreeImage : public TreeItemProperty {
 public:
  void Attach(TreeView* tree, TreeItem* item) override;
  // Both indices; -1 for the second means the same as the first.
  bool Set(int32_t selected, int32_t notSelected);

  TreeImageSelect selected;
  TreeImageNoSelect notSelected;
};

// One item of a tree, bound to (tree, item handle), passed and copied by value. A copy binds its
// properties to itself, so a returned item can be used at once. An item from TreeRoot stands
// for the whole top level: with a null handle (an empty tree) it still takes children.
class TreeItem : public TreeProperty {
 public:
  TreeItem();
  TreeItem(TreeView* tree, HTREEITEM handle, bool topLevel);
  TreeItem(const TreeItem& other);
  TreeItem& operator=(const TreeItem& other);

  void Attach(TreeView* tree) override;
  // Takes the other item's handle and top-level flag and binds to its tree.
  void Assign(TreeItem other);
  HTREEITEM GetHandle() const { return handle_; }
  bool IsTopLevel() const { return topLevel_; }

  TreeItem AddChild(const char* text, intptr_t user);
  bool AddChildAndMove(const char* text, intptr_t user);
  // Removes the item's subtree children first, handing each item to the deleter just before it
  // goes (a null deleter means the tree's default one); see the class notes in TreeItem.cpp.
  bool Delete(TreeItemDeleter deleter, void* context, bool includeSelf, bool thisSubtreeOnly);
  bool Enumerate(TreeItemVisitor visitor, bool recursive, void* context, bool* stop,
                 bool parentsFirst);
  bool MoveNext() { return MoveTo(next.Get()); }
  bool MovePrev() { return MoveTo(prev.Get()); }
  bool MoveNextVisible() { return MoveTo(nextVisible.Get()); }
  bool MovePrevVisible() { return MoveTo(prevVisible.Get()); }
  bool MoveChild() { return MoveTo(child.Get()); }
  bool MoveParent() { return MoveTo(parent.Get()); }
  bool ToggleExpand();
  bool EnsureVisible();
  bool CancelEdit();
  bool SortChildren();
  bool SortSiblings(kvr::ui::TreeCompare compare, intptr_t lParam);

 private:
  void BindProperties();
  bool MoveTo(const TreeItem& other);
  bool DeleteSubtree(TreeItemDeleter deleter, void* context);
  // Visits the descendants of `item` (not the item); false once the walk is stopped.
  bool WalkChildren(TreeItem& item, TreeItemVisitor visitor, void* context, bool* stop,
                    bool parentsFirst);
  bool WalkItem(TreeItem& item, TreeItemVisitor visitor, void* context, bool* stop,
                bool parentsFirst);

  HTREEITEM spare_ = 0;
  bool topLevel_ = false;
  HTREEITEM handle_ = 0;

 public:
  TreeState state;
  TreeSelect select;
  TreeEdit edit;
  TreeExpand expand;
  TreeCheck check;
  TreeFullRect fullRect;
  TreeTextRect textRect;
  TreeText text;
  TreeUser user;
  TreeParent parent;
  TreeChild child;
  TreeNext next;
  TreePrev prev;
  TreeNextVisible nextVisible;
  TreePrevVisible prevVisible;
  TreeDepth depth;
  TreeItemCount itemCount;
  TreeImage image;

  friend class TreeItemProperty;
};
