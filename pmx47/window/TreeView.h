#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/TreeItem.h"
#include "pmx47/window/WindowControl.h"

class TreeRoot : public TreeProperty {
 public:
  // The top level: marked top-level even when the tree is empty and the handle null.
  TreeItem Get();
};
class TreeSelectItem : public TreeProperty {
 public:
  TreeItem Get();
};
class TreeFirstVisible : public TreeProperty {
 public:
  TreeItem Get();
};
class TreeCount : public TreeProperty {
 public:
  int32_t Get();
};
class TreeVisibleCount : public TreeProperty {
 public:
  int32_t Get();
};
class TreeImageList : public TreeProperty {
 public:
  intptr_t Get();
  bool Set(intptr_t imageList);
};

// A tree view control ("SysTreeView32"). Its items live in the control; TreeItem values reach
// them by handle. The debugger's trees are driven from the script thread too: every operation
// is a message to the control, which the window layer serves on the window thread.
class TreeView : public WindowControl {
 public:
  TreeView();
  ~TreeView() override;

  // Creates a "SysTreeView32" control; the class name given is ignored.
  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  // Removes every item, through the default deleter when one is set.
  void DeleteAll();
  // Records a notification of this tree; always answers false.
  bool OnNotify(uintptr_t wParam, const kvr::ui::NotifyHeader* header);

  const kvr::ui::TreeNotify* lastNotify = nullptr;
  const kvr::ui::TreeDispInfo* lastDispInfo = nullptr;
  const kvr::ui::KeyNotify* lastKeyDown = nullptr;
  int32_t lastCode = 0;
  TreeItemDeleter defaultDeleter = nullptr;
  TreeItemVisitor defaultVisitor = nullptr;

  TreeRoot root;
  TreeSelectItem selectItem;
  TreeFirstVisible firstVisible;
  TreeCount count;
  TreeVisibleCount visibleCount;
  TreeImageList imageList;
};
