#include "platform/ui/controls/TreeModel.h"

#include <algorithm>
#include <utility>

#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

namespace {

constexpr uint32_t kUnchecked = 0x1000u;  // state image 1
constexpr uint32_t kChecked = 0x2000u;    // state image 2

bool IsTopLevel(TreeHandle parent) {
  return parent == 0 || parent == TVI_ROOT;
}

// Texts in the order of a case-insensitive sort: ASCII letters fold, double-byte characters
// compare whole.
bool TextBefore(const std::string& a, const std::string& b) {
  return os::FoldSjisAscii(a) < os::FoldSjisAscii(b);
}

}  // namespace

TreeModel::TreeModel(WindowSystem& system, Hwnd window, uint32_t style)
    : ControlState(system, window), style_(style) {}

const TreeModel::Node* TreeModel::Find(TreeHandle item) const {
  const auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

TreeModel::Node* TreeModel::FindMutable(TreeHandle item) {
  const auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

void TreeModel::LayoutChanged() {
  ++layout_;
  Changed();
}

int32_t TreeModel::SiblingIndex(TreeHandle item) const {
  int32_t index = 0;
  for (const Node* node = Find(item); node != nullptr && node->prev != 0; node = Find(node->prev)) {
    ++index;
  }
  return index;
}

TreeHandle TreeModel::ChildAt(TreeHandle parent, int32_t index) const {
  TreeHandle at = IsTopLevel(parent) ? firstRoot_ : (Find(parent) ? Find(parent)->firstChild : 0);
  for (; at != 0 && index > 0; --index) at = Find(at)->next;
  return index == 0 ? at : 0;
}

int32_t TreeModel::ChildCount(TreeHandle parent) const {
  int32_t count = 0;
  TreeHandle at = IsTopLevel(parent) ? firstRoot_ : (Find(parent) ? Find(parent)->firstChild : 0);
  for (; at != 0; at = Find(at)->next) ++count;
  return count;
}

// ---- Structure -------------------------------------------------------------------------------

// Puts an unlinked item into its parent's list after `after` (0: first).
void TreeModel::Link(TreeHandle item, TreeHandle parent, TreeHandle after) {
  Node& node = nodes_[item];
  node.parent = IsTopLevel(parent) ? 0 : parent;
  Node* owner = node.parent != 0 ? FindMutable(node.parent) : nullptr;
  TreeHandle& first = owner != nullptr ? owner->firstChild : firstRoot_;
  TreeHandle& last = owner != nullptr ? owner->lastChild : lastRoot_;
  node.prev = after;
  node.next = after != 0 ? Find(after)->next : first;
  if (node.prev != 0) FindMutable(node.prev)->next = item;
  if (node.next != 0) FindMutable(node.next)->prev = item;
  if (node.prev == 0) first = item;
  if (node.next == 0) last = item;
}

void TreeModel::Unlink(TreeHandle item) {
  Node& node = nodes_[item];
  Node* owner = node.parent != 0 ? FindMutable(node.parent) : nullptr;
  TreeHandle& first = owner != nullptr ? owner->firstChild : firstRoot_;
  TreeHandle& last = owner != nullptr ? owner->lastChild : lastRoot_;
  if (node.prev != 0) FindMutable(node.prev)->next = node.next;
  if (node.next != 0) FindMutable(node.next)->prev = node.prev;
  if (first == item) first = node.next;
  if (last == item) last = node.prev;
  node.prev = node.next = 0;
}

TreeHandle TreeModel::Insert(const TreeInsertRecord* record) {
  if (record == nullptr) return 0;
  const TreeHandle parent = IsTopLevel(record->parent) ? 0 : record->parent;
  if (parent != 0 && Find(parent) == nullptr) return 0;
  const TreeItemRecord& item = record->item;
  Node node;
  if ((item.mask & TVIF_TEXT) != 0 && item.text != nullptr) node.text = item.text;
  if ((item.mask & TVIF_PARAM) != 0) node.param = item.param;
  if ((item.mask & TVIF_IMAGE) != 0) node.image = item.image;
  if ((item.mask & TVIF_SELECTEDIMAGE) != 0) node.selectedImage = item.selectedImage;
  if ((style_ & TVS_CHECKBOXES) != 0) node.state = kUnchecked;
  if ((item.mask & TVIF_STATE) != 0) {
    node.state = (node.state & ~item.stateMask) | (item.state & item.stateMask & ~TVIS_SELECTED);
  }
  const Node* owner = parent != 0 ? Find(parent) : nullptr;
  const TreeHandle last = owner != nullptr ? owner->lastChild : lastRoot_;
  TreeHandle after = last;
  if (record->insertAfter == TVI_FIRST) {
    after = 0;
  } else if (record->insertAfter == TVI_SORT) {
    after = 0;
    for (TreeHandle at = owner != nullptr ? owner->firstChild : firstRoot_; at != 0;
         at = Find(at)->next) {
      if (TextBefore(node.text, Find(at)->text)) break;
      after = at;
    }
  } else if (record->insertAfter != TVI_LAST) {
    const Node* sibling = Find(record->insertAfter);
    if (sibling != nullptr && sibling->parent == parent) after = record->insertAfter;
  }
  const TreeHandle handle = nextHandle_++;
  nodes_.emplace(handle, std::move(node));
  Link(handle, parent, after);
  if (top_ == 0) top_ = handle;
  LayoutChanged();
  return handle;
}

void TreeModel::DeleteSubtree(TreeHandle item) {
  for (TreeHandle child = Find(item)->firstChild; child != 0;) {
    const TreeHandle next = Find(child)->next;
    DeleteSubtree(child);
    child = next;
  }
  nodes_.erase(item);
}

bool TreeModel::Delete(TreeHandle item) {
  if (item == TVI_ROOT) {
    nodes_.clear();
    firstRoot_ = lastRoot_ = caret_ = top_ = editing_ = 0;
    LayoutChanged();
    return true;
  }
  if (Find(item) == nullptr) return false;
  // What stays: the row shown first moves to a neighbour that survives.
  auto inside = [this, item](TreeHandle at) {
    for (; at != 0; at = Find(at)->parent) {
      if (at == item) return true;
    }
    return false;
  };
  const bool caretGoes = inside(caret_);
  const bool editGoes = inside(editing_);
  if (inside(top_)) {
    const Node& node = *Find(item);
    top_ = node.next != 0 ? node.next : (node.prev != 0 ? node.prev : node.parent);
  }
  Unlink(item);
  DeleteSubtree(item);
  if (caretGoes) caret_ = 0;
  if (editGoes) editing_ = 0;
  if (top_ == 0) top_ = firstRoot_;
  LayoutChanged();
  return true;
}

// ---- Items -----------------------------------------------------------------------------------

void TreeModel::FillRecord(TreeHandle item, TreeItemRecord& record) const {
  record = {};
  record.item = item;
  if (const Node* node = Find(item)) {
    record.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    record.param = node->param;
    record.state = node->state | (item == caret_ ? TVIS_SELECTED : 0u);
  }
}

intptr_t TreeModel::GetItem(TreeItemRecord* record) const {
  if (record == nullptr) return 0;
  const Node* node = Find(record->item);
  if (node == nullptr) return 0;
  if ((record->mask & TVIF_TEXT) != 0) CopyText(node->text, record->text, record->textMax);
  if ((record->mask & TVIF_PARAM) != 0) record->param = node->param;
  if ((record->mask & TVIF_IMAGE) != 0) record->image = node->image;
  if ((record->mask & TVIF_SELECTEDIMAGE) != 0) record->selectedImage = node->selectedImage;
  if ((record->mask & TVIF_CHILDREN) != 0) record->children = node->firstChild != 0 ? 1 : 0;
  if ((record->mask & TVIF_STATE) != 0) {
    const uint32_t state = node->state | (record->item == caret_ ? TVIS_SELECTED : 0u);
    record->state = state & (record->stateMask != 0 ? record->stateMask : ~0u);
  }
  return 1;
}

intptr_t TreeModel::SetItem(const TreeItemRecord* record) {
  if (record == nullptr) return 0;
  Node* node = FindMutable(record->item);
  if (node == nullptr) return 0;
  if ((record->mask & TVIF_TEXT) != 0) node->text = record->text != nullptr ? record->text : "";
  if ((record->mask & TVIF_PARAM) != 0) node->param = record->param;
  if ((record->mask & TVIF_IMAGE) != 0) node->image = record->image;
  if ((record->mask & TVIF_SELECTEDIMAGE) != 0) node->selectedImage = record->selectedImage;
  if ((record->mask & TVIF_STATE) != 0) {
    // The selection is the caret's; it is not set through the state word.
    const uint32_t mask = record->stateMask & ~TVIS_SELECTED;
    node->state = (node->state & ~mask) | (record->state & mask);
  }
  Changed();
  return 1;
}

// ---- Navigation and view ---------------------------------------------------------------------

bool TreeModel::IsVisible(TreeHandle item) const {
  const Node* node = Find(item);
  if (node == nullptr) return false;
  for (TreeHandle at = node->parent; at != 0; at = Find(at)->parent) {
    if ((Find(at)->state & TVIS_EXPANDED) == 0) return false;
  }
  return true;
}

int32_t TreeModel::Depth(TreeHandle item) const {
  int32_t depth = 0;
  for (const Node* node = Find(item); node != nullptr && node->parent != 0;
       node = Find(node->parent)) {
    ++depth;
  }
  return depth;
}

TreeHandle TreeModel::NextVisible(TreeHandle item) const {
  const Node* node = Find(item);
  if (node == nullptr || !IsVisible(item)) return 0;
  if ((node->state & TVIS_EXPANDED) != 0 && node->firstChild != 0) return node->firstChild;
  for (; node != nullptr; node = Find(node->parent)) {
    if (node->next != 0) return node->next;
  }
  return 0;
}

TreeHandle TreeModel::PrevVisible(TreeHandle item) const {
  const Node* node = Find(item);
  if (node == nullptr || !IsVisible(item)) return 0;
  if (node->prev == 0) return node->parent;
  TreeHandle at = node->prev;
  for (const Node* n = Find(at); (n->state & TVIS_EXPANDED) != 0 && n->lastChild != 0;
       n = Find(at)) {
    at = n->lastChild;
  }
  return at;
}

TreeHandle TreeModel::LastVisible() const {
  TreeHandle at = lastRoot_;
  for (const Node* n = Find(at);
       n != nullptr && (n->state & TVIS_EXPANDED) != 0 && n->lastChild != 0; n = Find(at)) {
    at = n->lastChild;
  }
  return at;
}

TreeHandle TreeModel::Next(uint32_t code, TreeHandle item) const {
  switch (code) {
    case TVGN_ROOT:
      return firstRoot_;
    case TVGN_CARET:
      return caret_;
    case TVGN_FIRSTVISIBLE:
      return top_;
    case TVGN_LASTVISIBLE:
      return LastVisible();
    case TVGN_NEXTVISIBLE:
      return NextVisible(item);
    case TVGN_PREVIOUSVISIBLE:
      return PrevVisible(item);
    case TVGN_CHILD:
      if (IsTopLevel(item)) return firstRoot_;
      return Find(item) != nullptr ? Find(item)->firstChild : 0;
    default:
      break;
  }
  const Node* node = Find(item);
  if (node == nullptr) return 0;
  switch (code) {
    case TVGN_NEXT:
      return node->next;
    case TVGN_PREVIOUS:
      return node->prev;
    case TVGN_PARENT:
      return node->parent;
    default:
      return 0;
  }
}

int32_t TreeModel::VisibleRows() const {
  if (widgetRowsPerPage_ >= 0) return widgetRowsPerPage_;
  return std::max(0, ClientHeight() / Place().rowHeight);
}

TreeModel::RowsPlace TreeModel::Place() const {
  if (place_) return *place_;
  RowsPlace place;
  if (itemHeight_ > 0) place.rowHeight = itemHeight_;
  return place;
}

intptr_t TreeModel::Expand(uint32_t code, TreeHandle item) {
  Node* node = FindMutable(item);
  if (node == nullptr || node->firstChild == 0) return 0;
  const bool open = code == TVE_TOGGLE ? (node->state & TVIS_EXPANDED) == 0 : code == TVE_EXPAND;
  if (code != TVE_EXPAND && code != TVE_COLLAPSE && code != TVE_TOGGLE) return 0;
  node->state = open ? (node->state | TVIS_EXPANDED) : (node->state & ~TVIS_EXPANDED);
  // A collapse hides what was below: the first row and the selection move up to the item, the
  // selection as any change of it does, with its notifications.
  if (!open) {
    if (top_ != 0 && !IsVisible(top_)) top_ = item;
    if (caret_ != 0 && !IsVisible(caret_) && Select(item, TVC_UNKNOWN) == 0) caret_ = item;
  }
  LayoutChanged();
  return 1;
}

intptr_t TreeModel::Select(TreeHandle item, uint32_t action) {
  if (item != 0 && Find(item) == nullptr) return 0;
  if (item == caret_) return 1;
  TreeNotify notify;
  notify.action = action;
  FillRecord(caret_, notify.itemOld);
  FillRecord(item, notify.itemNew);
  if (Notify(notify.header, TVN_SELCHANGING) != 0) return 0;
  caret_ = item;
  if (item != 0) EnsureVisible(item);
  Changed();
  FillRecord(caret_, notify.itemNew);
  Notify(notify.header, TVN_SELCHANGED);
  return 1;
}

intptr_t TreeModel::EnsureVisible(TreeHandle item) {
  if (Find(item) == nullptr) return 0;
  for (TreeHandle at = Find(item)->parent; at != 0; at = Find(at)->parent) {
    FindMutable(at)->state |= TVIS_EXPANDED;
  }
  // Scrolls so that the item lies among the rows shown.
  int32_t row = 0;
  TreeHandle at = top_;
  for (; at != 0 && at != item; at = NextVisible(at)) ++row;
  if (at == 0) {
    top_ = item;
  } else if (row >= VisibleRows() && VisibleRows() > 0) {
    for (int32_t skip = row - VisibleRows() + 1; skip > 0; --skip) top_ = NextVisible(top_);
  }
  LayoutChanged();
  return 1;
}

intptr_t TreeModel::ItemRect(bool textOnly, TreeItemRect* rect) const {
  if (rect == nullptr || !IsVisible(rect->item)) return 0;
  // Rows above the first shown one get negative positions.
  int32_t row = 0;
  TreeHandle at = top_;
  for (; at != 0 && at != rect->item; at = NextVisible(at)) ++row;
  if (at == 0) {
    row = 0;
    for (at = top_; at != 0 && at != rect->item; at = PrevVisible(at)) --row;
    if (at == 0) return 0;
  }
  const RowsPlace place = Place();
  const int32_t top = place.top + row * place.rowHeight;
  if (!textOnly) {
    rect->rect = {0, top, ClientWidth(), top + place.rowHeight};
    return 1;
  }
  int32_t left = place.textLeft + Depth(rect->item) * place.indent;
  if (!place_) {
    const int32_t level = Depth(rect->item) + ((style_ & TVS_LINESATROOT) != 0 ? 1 : 0);
    left = level * kIndent + (imageLists_[TVSIL_NORMAL] != 0 ? 16 : 0);
  }
  int32_t width = 0;
  for (char c : Find(rect->item)->text) width += (static_cast<unsigned char>(c) & 0x80) ? 4 : 8;
  rect->rect = {left, top, left + width + 4, top + place.rowHeight};
  return 1;
}

intptr_t TreeModel::HitTest(TreeHitTest* test) const {
  const RowsPlace place = Place();
  if (test == nullptr || test->y < place.top || place.rowHeight <= 0) return 0;
  TreeHandle at = top_;
  for (int32_t row = (test->y - place.top) / place.rowHeight; at != 0 && row > 0; --row)
    at = NextVisible(at);
  test->item = at;
  test->flags = at != 0 ? 1 : 0;
  return static_cast<intptr_t>(at);
}

intptr_t TreeModel::SortChildren(TreeHandle parent, TreeCompare compare, intptr_t param) {
  if (!IsTopLevel(parent) && Find(parent) == nullptr) return 0;
  std::vector<TreeHandle> children;
  for (TreeHandle at = Next(TVGN_CHILD, parent); at != 0; at = Find(at)->next)
    children.push_back(at);
  std::stable_sort(children.begin(), children.end(), [&](TreeHandle a, TreeHandle b) {
    if (compare != nullptr) return compare(Find(a)->param, Find(b)->param, param) < 0;
    return TextBefore(Find(a)->text, Find(b)->text);
  });
  for (TreeHandle child : children) Unlink(child);
  TreeHandle after = 0;
  for (TreeHandle child : children) {
    Link(child, parent, after);
    after = child;
  }
  LayoutChanged();
  return 1;
}

intptr_t TreeModel::BeginEdit(TreeHandle item) {
  if (Find(item) == nullptr) return 0;
  if (editing_ != 0) EndEdit(false);
  TreeDispInfo info;
  FillRecord(item, info.item);
  if (Notify(info.header, TVN_BEGINLABELEDIT) != 0) return 0;
  editing_ = item;
  editText_ = Find(item)->text;
  Changed();
  return static_cast<intptr_t>(Window());
}

intptr_t TreeModel::EndEdit(bool cancel) {
  if (editing_ == 0) return 0;
  const TreeHandle item = std::exchange(editing_, 0);
  TreeDispInfo info;
  FillRecord(item, info.item);
  std::string text = editText_;
  info.item.mask |= TVIF_TEXT;
  info.item.text = cancel ? nullptr : text.data();
  // The parent accepts the new text by answering non-zero.
  if (Notify(info.header, TVN_ENDLABELEDIT) != 0 && !cancel && Find(item) != nullptr) {
    FindMutable(item)->text = text;
  }
  Changed();
  return 1;
}

intptr_t TreeModel::HandleView(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case TVM_GETITEMRECT:
      return ItemRect(wParam != 0, reinterpret_cast<TreeItemRect*>(lParam));
    case TVM_GETVISIBLECOUNT:
      return VisibleRows();
    case TVM_HITTEST:
      return HitTest(reinterpret_cast<TreeHitTest*>(lParam));
    case TVM_SORTCHILDREN:
      return SortChildren(static_cast<TreeHandle>(lParam), nullptr, 0);
    case TVM_SORTCHILDRENCB: {
      const auto* sort = reinterpret_cast<const TreeSortRecord*>(lParam);
      return sort != nullptr ? SortChildren(sort->parent, sort->compare, sort->param) : 0;
    }
    case TVM_ENSUREVISIBLE:
      return EnsureVisible(static_cast<TreeHandle>(lParam));
    case TVM_SETIMAGELIST:
      if (wParam >= imageLists_.size()) return 0;
      return std::exchange(imageLists_[wParam], lParam);
    case TVM_GETIMAGELIST:
      return wParam < imageLists_.size() ? imageLists_[wParam] : 0;
    case TVM_EDITLABEL:
      return BeginEdit(static_cast<TreeHandle>(lParam));
    case TVM_ENDEDITLABELNOW:
      return EndEdit(wParam != 0);
    case TVM_GETEDITTEXT:
      if (auto* out = reinterpret_cast<std::string*>(lParam); out != nullptr && editing_ != 0) {
        *out = editText_;
        return 1;
      }
      return 0;
    case TVM_SETEDITTEXT:
      if (editing_ == 0 || lParam == 0) return 0;
      editText_ = reinterpret_cast<const char*>(lParam);
      return 1;
    case TVM_SETITEMHEIGHT: {
      const int32_t before = Place().rowHeight;
      const auto height = static_cast<int32_t>(static_cast<intptr_t>(wParam));
      itemHeight_ = height > 0 ? height : 0;
      // The widget reports its rows at the new height once it has laid them out.
      if (place_ && itemHeight_ > 0) place_->rowHeight = itemHeight_;
      LayoutChanged();
      return before;
    }
    case TVM_GETITEMHEIGHT:
      return Place().rowHeight;
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

intptr_t TreeModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case TVM_INSERTITEM:
      return static_cast<intptr_t>(Insert(reinterpret_cast<const TreeInsertRecord*>(lParam)));
    case TVM_DELETEITEM:
      return Delete(static_cast<TreeHandle>(lParam)) ? 1 : 0;
    case TVM_EXPAND:
      return Expand(static_cast<uint32_t>(wParam), static_cast<TreeHandle>(lParam));
    case TVM_GETCOUNT:
      return static_cast<intptr_t>(nodes_.size());
    case TVM_GETNEXTITEM:
      return static_cast<intptr_t>(
          Next(static_cast<uint32_t>(wParam), static_cast<TreeHandle>(lParam)));
    case TVM_SELECTITEM:
      if (wParam != TVGN_CARET) return 0;
      return Select(static_cast<TreeHandle>(lParam), TVC_UNKNOWN);
    case TVM_GETITEM:
      return GetItem(reinterpret_cast<TreeItemRecord*>(lParam));
    case TVM_SETITEM:
      return SetItem(reinterpret_cast<const TreeItemRecord*>(lParam));
    case WM_KEYDOWN:
      inputReachedControl = true;
      AnnounceKey(static_cast<uint32_t>(wParam));
      return 0;
    case TVM_GETITEMSTATE: {
      const Node* node = Find(static_cast<TreeHandle>(wParam));
      if (node == nullptr) return 0;
      const uint32_t state = node->state | (wParam == caret_ ? TVIS_SELECTED : 0u);
      return static_cast<intptr_t>(state & static_cast<uint32_t>(lParam));
    }
    default:
      return HandleView(message, wParam, lParam);
  }
}

// ---- The user ---------------------------------------------------------------------------------

void TreeModel::SelectFromWidget(TreeHandle item) {
  Select(item, TVC_BYMOUSE);
}

void TreeModel::ExpandFromWidget(TreeHandle item, bool expanded) {
  Node* node = FindMutable(item);
  if (node == nullptr || ((node->state & TVIS_EXPANDED) != 0) == expanded) return;
  TreeNotify notify;
  notify.action = expanded ? TVE_EXPAND : TVE_COLLAPSE;
  FillRecord(item, notify.itemNew);
  if (Notify(notify.header, TVN_ITEMEXPANDING) != 0) {
    Changed();
    return;
  }
  Expand(expanded ? TVE_EXPAND : TVE_COLLAPSE, item);
  FillRecord(item, notify.itemNew);
  Notify(notify.header, TVN_ITEMEXPANDED);
}

void TreeModel::CheckFromWidget(TreeHandle item, bool checked) {
  Node* node = FindMutable(item);
  if (node == nullptr) return;
  node->state = (node->state & ~TVIS_STATEIMAGEMASK) | (checked ? kChecked : kUnchecked);
  Changed();
}

void TreeModel::ClickFromWidget(int32_t code) {
  NotifyHeader header;
  Notify(header, code);
}

void TreeModel::AnnounceKey(uint32_t key) {
  KeyNotify notify;
  notify.key = key;
  Notify(notify.header, TVN_KEYDOWN);
}

void TreeModel::PlaceFromWidget(RowsPlace place) {
  place_ = place;
}

void TreeModel::ScrollFromWidget(TreeHandle top, int32_t rowsPerPage) {
  widgetRowsPerPage_ = std::max(0, rowsPerPage);
  if (top != 0 && IsVisible(top)) top_ = top;
}

void TreeModel::EndEditFromWidget(const std::string* text) {
  if (editing_ == 0) return;
  if (text != nullptr) editText_ = *text;
  EndEdit(text == nullptr);
}

}  // namespace kvr::ui
