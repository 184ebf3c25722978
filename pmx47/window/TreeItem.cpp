/*
 * Represents one tree view item as a value made of the tree, an item handle and property objects
 * that point back at it. The properties read and write the item by messages to the tree's window,
 * and the relations return new TreeItem values for its neighbours. Because of those back pointers,
 * copying or moving an item must rebind its properties. Deletion and enumeration are built on the
 * same child and next steps, with optional callbacks that fall back to the tree's defaults.
 */
#include "pmx47/window/TreeItem.h"

#include "pmx47/window/TreeView.h"

namespace ui = kvr::ui;

namespace {

// Counts the terminator, so TreeText::Get returns at most 1023 characters.
constexpr int32_t kTextLimit = 1024;
// The state image number that marks an empty check box; TreeCheck::Set writes it as 0x1000, which
// is 1 shifted left by 12.
constexpr uint32_t kUncheckedImage = 1;

}  // namespace

// ---- TreeProperty and TreeItemProperty --------------------------------------------------------

bool TreeProperty::IsValid() {
  if (tree_ == nullptr) return false;
  hwnd_ = tree_->GetHwnd();
  return hwnd_ != 0;
}

intptr_t TreeProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return tree_->SendMessage(message, wParam, lParam);
}

// Besides checking, refreshes hwnd_ and handle_ from the tree and the item, so a property follows
// its item after a move. A zero handle is accepted only for a top-level item.
bool TreeItemProperty::IsValid() {
  if (tree_ == nullptr || item_ == nullptr) return false;
  hwnd_ = tree_->GetHwnd();
  handle_ = item_->GetHandle();
  return hwnd_ != 0 && (handle_ != 0 || item_->IsTopLevel());
}

intptr_t TreeItemProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return tree_->SendMessage(message, wParam, lParam);
}

// Adds the handle to whatever the caller has put in the mask. It uses the cached handle_, so
// IsValid must have run just before.
bool TreeItemProperty::GetRecord(ui::TreeItemRecord& record) {
  record.mask |= ui::TVIF_HANDLE;
  record.item = handle_;
  return Send(ui::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&record)) != 0;
}

bool TreeItemProperty::SetRecord(ui::TreeItemRecord& record) {
  record.mask |= ui::TVIF_HANDLE;
  record.item = handle_;
  return Send(ui::TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&record)) != 0;
}

// Asks the tree for the neighbour named by the code. When there is none the result has handle 0,
// which is what the loops below test for.
TreeItem TreeItemProperty::Related(uint32_t code) {
  if (!IsValid()) return TreeItem();
  const auto found =
      static_cast<HTREEITEM>(Send(ui::TVM_GETNEXTITEM, code, static_cast<intptr_t>(handle_)));
  return TreeItem(tree_, found, /*topLevel=*/false);
}

// ---- Item properties --------------------------------------------------------------------------

uint32_t TreeState::Get() {
  if (!IsValid()) return 0;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_STATE;
  record.stateMask = ~0u;
  return GetRecord(record) ? record.state : 0;
}

bool TreeState::Set(uint32_t state) {
  if (!IsValid()) return false;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_STATE;
  record.state = state;
  // The full mask replaces the whole state, the selection, expansion and check image bits
  // included. To change one part, use its own property, or read the state and write it back
  // altered.
  record.stateMask = ~0u;
  return SetRecord(record);
}

bool TreeSelect::Get() {
  if (!IsValid()) return false;
  // The reply may carry other state bits as well, so it is masked again.
  return (Send(ui::TVM_GETITEMSTATE, handle_, ui::TVIS_SELECTED) & ui::TVIS_SELECTED) != 0;
}

bool TreeSelect::Set(bool selected) {
  if (!IsValid()) return false;
  // Passing 0 instead of a handle clears the tree's selection, whichever item holds it.
  return Send(ui::TVM_SELECTITEM, ui::TVGN_CARET, selected ? static_cast<intptr_t>(handle_) : 0) !=
         0;
}

bool TreeEdit::Set(bool editing) {
  if (!IsValid()) return false;
  if (editing) return Send(ui::TVM_EDITLABEL, 0, static_cast<intptr_t>(handle_)) != 0;
  // Ends whatever label edit is open in the tree and keeps the typed text; CancelEdit passes 1 to
  // discard it.
  return Send(ui::TVM_ENDEDITLABELNOW, 0, 0) != 0;
}

bool TreeExpand::Get() {
  if (!IsValid()) return false;
  return (Send(ui::TVM_GETITEMSTATE, handle_, ui::TVIS_EXPANDED) & ui::TVIS_EXPANDED) != 0;
}

bool TreeExpand::Set(bool expanded) {
  if (!IsValid()) return false;
  return Send(ui::TVM_EXPAND, expanded ? ui::TVE_EXPAND : ui::TVE_COLLAPSE,
              static_cast<intptr_t>(handle_)) != 0;
}

bool TreeCheck::Get() {
  if (!IsValid()) return false;
  const auto state =
      static_cast<uint32_t>(Send(ui::TVM_GETITEMSTATE, handle_, ui::TVIS_STATEIMAGEMASK));
  // The state image number sits in bits 12 to 15: 0x2000 gives 2, checked, and 0x1000 gives 1,
  // unchecked.
  return (state >> 12) != kUncheckedImage;
}

bool TreeCheck::Set(bool checked) {
  if (!IsValid()) return false;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_STATE;
  // Limits the write to the check image, so selection and expansion stay as they are.
  record.stateMask = ui::TVIS_STATEIMAGEMASK;
  record.state = checked ? 0x2000u : 0x1000u;
  return SetRecord(record);
}

namespace {

// The handle goes in and the rectangle comes out in the same record. The tree refuses when the
// item is not currently displayed, for example under a collapsed parent, and the result is then a
// default Rect.
Rect ItemRect(TreeView* tree, HTREEITEM handle, bool textOnly) {
  ui::TreeItemRect rect;
  rect.item = handle;
  if (tree->SendMessage(ui::TVM_GETITEMRECT, textOnly ? 1 : 0, reinterpret_cast<intptr_t>(&rect)) ==
      0) {
    return Rect();
  }
  return Rect(rect.rect.left, rect.rect.top, rect.rect.right, rect.rect.bottom);
}

}  // namespace

Rect TreeFullRect::Get() {
  return IsValid() ? ItemRect(tree_, handle_, false) : Rect();
}

Rect TreeTextRect::Get() {
  return IsValid() ? ItemRect(tree_, handle_, true) : Rect();
}

std::string TreeText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  char buffer[kTextLimit] = {};
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_TEXT;
  record.text = buffer;
  record.textMax = kTextLimit;
  if (GetRecord(record)) text_ = buffer;
  return text_;
}

bool TreeText::Set(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_TEXT;
  record.text = const_cast<char*>(text);
  return SetRecord(record);
}

intptr_t TreeUser::Get() {
  if (!IsValid()) return 0;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_PARAM;
  return GetRecord(record) ? record.param : 0;
}

bool TreeUser::Set(intptr_t value) {
  if (!IsValid()) return false;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_PARAM;
  record.param = value;
  return SetRecord(record);
}

TreeItem TreeRelation::Get() {
  return Related(code_);
}

void TreeChild::Attach(TreeView* tree, TreeItem* item) {
  TreeItemProperty::Attach(tree, item);
  count.Attach(tree, item);
}

// Counts the children by walking them and then steps from the first one, so the cost grows with
// their number. GetAt(2) makes two MoveNext calls; a loop over all children is cheaper with next.
TreeItem TreeChild::GetAt(int32_t index) {
  if (!IsValid() || index < 0 || index >= count.Get()) return TreeItem();
  TreeItem at = Get();
  for (int32_t i = 0; i < index; ++i) at.MoveNext();
  return at;
}

int32_t TreeChildCount::Get() {
  if (!IsValid()) return 0;
  // Walks on a copy, so that the item owning this property stays where it is.
  TreeItem at = *item_;
  if (!at.MoveChild()) return 0;
  int32_t n = 1;
  while (at.MoveNext()) ++n;
  return n;
}

int32_t TreeDepth::Get() {
  if (!IsValid()) return 0;
  int32_t depth = 0;
  // Counts ancestors: an item at the root level has depth 0, its child 1 and its grandchild 2.
  for (TreeItem at = item_->parent.Get(); at.GetHandle() != 0; at = at.parent.Get()) ++depth;
  return depth;
}

int32_t TreeItemCount::Get() {
  if (!IsValid()) return 0;
  TreeItem at = *item_;
  // Goes back to the first sibling before counting, so the result is the same from any of them.
  // From the third of five it steps back twice, then counts 1 plus four steps forward.
  while (at.MovePrev()) {
  }
  int32_t n = 1;
  while (at.MoveNext()) ++n;
  return n;
}

int32_t TreeImageSelect::Get() {
  if (!IsValid()) return -1;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_SELECTEDIMAGE;
  return GetRecord(record) ? record.selectedImage : -1;
}

bool TreeImageSelect::Set(int32_t index) {
  if (!IsValid()) return false;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_SELECTEDIMAGE;
  record.selectedImage = index;
  return SetRecord(record);
}

int32_t TreeImageNoSelect::Get() {
  if (!IsValid()) return -1;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_IMAGE;
  return GetRecord(record) ? record.image : -1;
}

bool TreeImageNoSelect::Set(int32_t index) {
  if (!IsValid()) return false;
  ui::TreeItemRecord record;
  record.mask = ui::TVIF_IMAGE;
  record.image = index;
  return SetRecord(record);
}

void TreeImage::Attach(TreeView* tree, TreeItem* item) {
  TreeItemProperty::Attach(tree, item);
  selected.Attach(tree, item);
  notSelected.Attach(tree, item);
}

bool TreeImage::Set(int32_t selectedIndex, int32_t notSelectedIndex) {
  if (!IsValid()) return false;
  const bool first = selected.Set(selectedIndex);
  // With -1 one image serves both states. Both setters run even if the first fails, so a false
  // result can leave one of them changed.
  const bool second = notSelected.Set(notSelectedIndex == -1 ? selectedIndex : notSelectedIndex);
  return first && second;
}

// ---- TreeItem ---------------------------------------------------------------------------------

TreeItem::TreeItem() {
  BindProperties();
}

TreeItem::TreeItem(TreeView* tree, HTREEITEM handle, bool topLevel)
    : topLevel_(topLevel), handle_(handle) {
  tree_ = tree;
  BindProperties();
}

// The property objects are deliberately left out of the initialiser list: they are built new and
// bound to this item, because copied ones would still point at the other.
TreeItem::TreeItem(const TreeItem& other)
    : TreeProperty(other),
      spare_(other.spare_),
      topLevel_(other.topLevel_),
      handle_(other.handle_) {
  BindProperties();
}

TreeItem& TreeItem::operator=(const TreeItem& other) {
  if (this == &other) return *this;
  tree_ = other.tree_;
  hwnd_ = other.hwnd_;
  spare_ = other.spare_;
  topLevel_ = other.topLevel_;
  handle_ = other.handle_;
  // The tree may have changed, so the properties are bound again; this also keeps their item
  // pointers on this object.
  BindProperties();
  return *this;
}

void TreeItem::BindProperties() {
  TreeItemProperty* all[] = {&state,    &select,      &edit,        &expand, &check,     &fullRect,
                             &textRect, &text,        &user,        &parent, &child,     &next,
                             &prev,     &nextVisible, &prevVisible, &depth,  &itemCount, &image};
  // A property added to TreeItem must join this list, or it stays unbound and its IsValid fails.
  for (TreeItemProperty* p : all) p->Attach(tree_, this);
}

void TreeItem::Attach(TreeView* tree) {
  TreeProperty::Attach(tree);
  BindProperties();
}

// Takes its argument by value, so an item can be assigned from something reached through itself.
// spare_ is not taken over.
void TreeItem::Assign(TreeItem other) {
  handle_ = other.handle_;
  topLevel_ = other.topLevel_;
  Attach(other.tree_);
}

// Refuses an item with handle 0 and stays put, so a failed step leaves the current position
// usable.
bool TreeItem::MoveTo(const TreeItem& other) {
  if (other.handle_ == 0) return false;
  Assign(other);
  return true;
}

TreeItem TreeItem::AddChild(const char* text, intptr_t userValue) {
  if (!IsValid()) return TreeItem();
  ui::TreeInsertRecord insert;
  // A zero handle here makes the new item a root of the tree.
  insert.parent = handle_;
  insert.insertAfter = ui::TVI_LAST;
  insert.item.mask = ui::TVIF_TEXT | ui::TVIF_PARAM;
  insert.item.text = const_cast<char*>(text != nullptr ? text : "");
  insert.item.param = userValue;
  const auto made =
      static_cast<HTREEITEM>(Send(ui::TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&insert)));
  // If the insertion failed, the result has handle 0, which AddChildAndMove turns into false
  // without moving.
  return TreeItem(tree_, made, /*topLevel=*/false);
}

bool TreeItem::AddChildAndMove(const char* text, intptr_t userValue) {
  return MoveTo(AddChild(text, userValue));
}

// Deletes this item's subtree, children first; the item itself goes too unless it is the one
// to spare. The deleter sees each item while its text and value still exist.
bool TreeItem::DeleteSubtree(TreeItemDeleter deleter, void* context) {
  // Asks for the first child again each time, because the previous one has just been deleted and
  // its next link is gone with it.
  for (TreeItem first = child.Get(); first.handle_ != 0; first = child.Get()) {
    first.spare_ = 0;
    first.DeleteSubtree(deleter, context);
  }
  // Compares with spare_ so that Delete can empty an item and keep it. A zero handle has no item
  // to delete.
  if (handle_ != spare_ && handle_ != 0) {
    if (deleter != nullptr) deleter(*this, context);
    Send(ui::TVM_DELETEITEM, 0, static_cast<intptr_t>(handle_));
  }
  return true;
}

// Does one subtree, or from a top-level item the whole row from there on unless thisSubtreeOnly is
// set. handle_ is not cleared afterwards, so an item that deleted itself must not be used again
// before it is reassigned.
bool TreeItem::Delete(TreeItemDeleter deleter, void* context, bool includeSelf,
                      bool thisSubtreeOnly) {
  if (!IsValid()) return false;
  if (deleter == nullptr) deleter = tree_->defaultDeleter;
  // Set at each call, so the choice from an earlier Delete does not linger.
  spare_ = includeSelf ? 0 : handle_;
  if (!topLevel_ || thisSubtreeOnly) return DeleteSubtree(deleter, context);
  // The top level: this item and every following sibling, each with its subtree.
  for (TreeItem at = *this; at.handle_ != 0;) {
    // Read before the deletion, since a deleted item can no longer tell its next sibling.
    TreeItem following = at.next.Get();
    at.spare_ = 0;
    if (!at.DeleteSubtree(deleter, context)) return false;
    at = following;
  }
  return true;
}

namespace {

bool Stopped(const bool* stop) {
  return stop != nullptr && *stop;
}

}  // namespace

// Returns false once a stop is requested, and the callers pass that up so the whole walk ends. For
// A with children B and C the order is A, B, C with parentsFirst and B, C, A without.
bool TreeItem::WalkItem(TreeItem& item, TreeItemVisitor visitor, void* context, bool* stop,
                        bool parentsFirst) {
  if (parentsFirst) {
    visitor(item, context, stop);
    if (Stopped(stop)) return false;
  }
  if (!WalkChildren(item, visitor, context, stop, parentsFirst)) return false;
  if (!parentsFirst) {
    visitor(item, context, stop);
    if (Stopped(stop)) return false;
  }
  return true;
}

bool TreeItem::WalkChildren(TreeItem& item, TreeItemVisitor visitor, void* context, bool* stop,
                            bool parentsFirst) {
  // The next sibling is looked up after the visit, so a visitor must not delete the item it is
  // given.
  for (TreeItem at = item.child.Get(); at.handle_ != 0; at = at.next.Get()) {
    if (!WalkItem(at, visitor, context, stop, parentsFirst)) return false;
  }
  return true;
}

// Without recursion it visits this item and its following siblings. With it, a top-level item
// covers the same row with all subtrees, while another item covers only its descendants and not
// itself. Stopping early still returns true; false means there was no valid item or no visitor.
bool TreeItem::Enumerate(TreeItemVisitor visitor, bool recursive, void* context, bool* stop,
                         bool parentsFirst) {
  if (!IsValid()) return false;
  if (visitor == nullptr) visitor = tree_->defaultVisitor;
  if (visitor == nullptr) return false;
  if (!recursive) {
    for (TreeItem at = *this; at.handle_ != 0; at = at.next.Get()) {
      visitor(at, context, stop);
      // The flag is tested only after a visit, so one that is already true on entry still lets the
      // first item through.
      if (Stopped(stop)) return true;
    }
    return true;
  }
  if (!topLevel_) {
    WalkChildren(*this, visitor, context, stop, parentsFirst);
    return true;
  }
  for (TreeItem at = *this; at.handle_ != 0; at = at.next.Get()) {
    if (!WalkItem(at, visitor, context, stop, parentsFirst)) break;
  }
  return true;
}

bool TreeItem::ToggleExpand() {
  return IsValid() && Send(ui::TVM_EXPAND, ui::TVE_TOGGLE, static_cast<intptr_t>(handle_)) != 0;
}

bool TreeItem::EnsureVisible() {
  return IsValid() && Send(ui::TVM_ENSUREVISIBLE, 0, static_cast<intptr_t>(handle_)) != 0;
}

bool TreeItem::CancelEdit() {
  if (!IsValid()) return false;
  Send(ui::TVM_ENDEDITLABELNOW, 1, 0);
  return true;
}

bool TreeItem::SortChildren() {
  return IsValid() && Send(ui::TVM_SORTCHILDREN, 0, static_cast<intptr_t>(handle_)) != 0;
}

bool TreeItem::SortSiblings(ui::TreeCompare compare, intptr_t lParam) {
  if (!IsValid()) return false;
  ui::TreeSortRecord sort;
  // The tree sorts the children of a given parent, so this item's row is reached through its
  // parent.
  sort.parent = parent.Get().GetHandle();
  sort.compare = compare;
  sort.param = lParam;
  return Send(ui::TVM_SORTCHILDRENCB, 0, reinterpret_cast<intptr_t>(&sort)) != 0;
}
