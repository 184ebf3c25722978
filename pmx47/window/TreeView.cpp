/*
 * Answers questions about a tree view control by sending it messages, and wraps the item handles
 * that come back as TreeItem values. The constructor gives each property a pointer to its tree,
 * and the getters check IsValid() before they send. DeleteAll empties the control while its window
 * exists, and OnNotify keeps the latest notification for others to read.
 */
#include "pmx47/window/TreeView.h"

namespace ui = kvr::ui;

TreeItem TreeRoot::Get() {
  if (!IsValid()) return TreeItem();
  const auto first = static_cast<HTREEITEM>(Send(ui::TVM_GETNEXTITEM, ui::TVGN_ROOT, 0));
  return TreeItem(tree_, first, /*topLevel=*/true);
}

// With no selection the handle is null, and since topLevel is false the item's properties then
// answer as for no item.
TreeItem TreeSelectItem::Get() {
  if (!IsValid()) return TreeItem();
  return TreeItem(tree_, static_cast<HTREEITEM>(Send(ui::TVM_GETNEXTITEM, ui::TVGN_CARET, 0)),
                  false);
}

TreeItem TreeFirstVisible::Get() {
  if (!IsValid()) return TreeItem();
  return TreeItem(
      tree_, static_cast<HTREEITEM>(Send(ui::TVM_GETNEXTITEM, ui::TVGN_FIRSTVISIBLE, 0)), false);
}

int32_t TreeCount::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TVM_GETCOUNT, 0, 0)) : 0;
}

int32_t TreeVisibleCount::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TVM_GETVISIBLECOUNT, 0, 0)) : 0;
}

intptr_t TreeImageList::Get() {
  return IsValid() ? Send(ui::TVM_GETIMAGELIST, ui::TVSIL_NORMAL, 0) : 0;
}

bool TreeImageList::Set(intptr_t list) {
  if (!IsValid()) return false;
  Send(ui::TVM_SETIMAGELIST, ui::TVSIL_NORMAL, list);
  return true;
}

TreeView::TreeView() {
  TreeProperty* all[] = {&root, &selectItem, &firstVisible, &count, &visibleCount, &imageList};
  for (TreeProperty* p : all) p->Attach(this);
}

TreeView::~TreeView() {
  // Must come first: it needs the window, the attached root and defaultDeleter, which the lines
  // below and the base destructor give up.
  DeleteAll();
  TreeProperty* all[] = {&root, &selectItem, &firstVisible, &count, &visibleCount};
  for (TreeProperty* p : all) p->Attach(nullptr);
  defaultDeleter = nullptr;
  defaultVisitor = nullptr;
}

bool TreeView::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle,
                      uint32_t windowExStyle, const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kTreeViewClass,
                               title);
}

void TreeView::DeleteAll() {
  if (GetHwnd() == 0) return;
  if (defaultDeleter != nullptr) {
    root.Get().Delete(defaultDeleter, nullptr, /*includeSelf=*/true, /*thisSubtreeOnly=*/false);
    return;
  }
  // Without a deleter, one message clears the control and no callback runs per item.
  SendMessage(ui::TVM_DELETEITEM, 0, static_cast<intptr_t>(ui::TVI_ROOT));
}

bool TreeView::OnNotify(uintptr_t, const ui::NotifyHeader* header) {
  if (GetHwnd() == 0 || header == nullptr || header->from != GetHwnd()) return false;
  // Set before the range check, so codes outside it show up here while the three stored pointers
  // keep their earlier values.
  lastCode = header->code;
  if (header->code < ui::TVN_SELCHANGING - 11 || header->code > ui::TVN_SELCHANGING) return false;
  switch (header->code) {
    case ui::TVN_KEYDOWN:
      // Only the pointer is kept, so the record can be read only while its sender keeps it alive.
      lastKeyDown = reinterpret_cast<const ui::KeyNotify*>(header);
      break;
    case ui::TVN_ENDLABELEDIT:
    case ui::TVN_BEGINLABELEDIT:
    case ui::TVN_SETDISPINFO:
    case ui::TVN_GETDISPINFO:
      lastDispInfo = reinterpret_cast<const ui::TreeDispInfo*>(header);
      break;
    default:
      lastNotify = reinterpret_cast<const ui::TreeNotify*>(header);
      break;
  }
  return false;
}
