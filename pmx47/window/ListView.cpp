/*
 * Works a list view control through window messages: rows and columns are added, found and
 * removed, and styles and image lists set. The constructor binds the nested properties to the
 * list; the row and column methods then hand out light handles made of the owner and an index, and
 * return an unbound one when there is nothing to name. Single-row deletions go through
 * ListItem::Delete, which is how tags reach the tagRelease callback. Notifications take a separate
 * path: OnNotify files them by code into the last* pointers.
 */
#include "pmx47/window/ListView.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"

namespace ui = kvr::ui;

// ---- ListColumns -----------------------------------------------------------------------------

ListColumn ListColumns::Add(const char* text, int32_t width) {
  if (!IsValid()) return ListColumn();
  ui::ListColumnRecord record;
  record.mask = ui::LVCF_TEXT | ui::LVCF_WIDTH;
  record.text = const_cast<char*>(text != nullptr ? text : "");
  record.width = width;
  // The current count serves as the insertion index, so the column lands after those already
  // counted, and the same number binds the returned handle before the count moves on.
  Send(ui::LVM_INSERTCOLUMN, static_cast<uintptr_t>(count_), reinterpret_cast<intptr_t>(&record));
  ListColumn column(owner_, count_);
  ++count_;
  return column;
}

ListColumn ListColumns::GetColumn(int32_t index) {
  if (!IsValid() || index < 0 || index >= count_) return ListColumn();
  return ListColumn(owner_, index);
}

void ListColumns::Delete(int32_t index) {
  if (!IsValid() || index < 0 || index >= count_) return;
  // Columns to the right drop by one index: after column 2 is deleted, a ListColumn held for
  // column 3 names the former column 4.
  Send(ui::LVM_DELETECOLUMN, static_cast<uintptr_t>(index), 0);
  --count_;
}

int32_t ListColumns::HitTestMouse() {
  if (!IsValid()) return -1;
  const int32_t x = owner_->mouse.GetPos().x;
  int32_t left = 0;
  for (int32_t i = 0; i < count_; ++i) {
    const int32_t width = GetColumn(i).width.Get();
    // The range includes its left edge but not its right: with widths 100 and 50, x = 100 falls in
    // column 1 and x = 150 in none.
    if (left <= x && x < left + width) return i;
    left += width;
  }
  return -1;
}

// ---- ListItems -------------------------------------------------------------------------------

int32_t ListItemsCount::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::LVM_GETITEMCOUNT, 0, 0)) : 0;
}

void ListItems::Attach(ListView* owner) {
  ListViewProperty::Attach(owner);
  // The count property keeps an owner pointer of its own, so it has to be bound and unbound
  // together with the rows.
  count.Attach(owner);
}

ListItem ListItems::Insert(int32_t row, const char* text, intptr_t tag) {
  if (!IsValid()) return ListItem();
  ui::ListItemRecord record;
  record.mask = ui::LVIF_TEXT | ui::LVIF_PARAM;
  record.item = row;
  record.text = const_cast<char*>(text != nullptr ? text : "");
  record.param = tag;
  // The control answers with the index it really used, which can differ from the requested row in
  // a sorted list, or with -1 on failure. The handle is bound to that answer.
  const auto made =
      static_cast<int32_t>(Send(ui::LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&record)));
  return ListItem(owner_, made);
}

ListItem ListItems::Add(const char* text, intptr_t tag) {
  return Insert(count.Get(), text, tag);
}

ListItem ListItems::GetItemAt(int32_t row) {
  if (!IsValid() || row < 0 || row >= count.Get()) return ListItem();
  return ListItem(owner_, row);
}

ListItem ListItems::GetTop() {
  if (!IsValid()) return ListItem();
  return GetItemAt(static_cast<int32_t>(Send(ui::LVM_GETTOPINDEX, 0, 0)));
}

ListItem ListItems::GetLast() {
  // In an empty list this asks for row -1, which GetItemAt turns into an unbound item.
  return GetItemAt(count.Get() - 1);
}

ListItem ListItems::GetSelected() {
  const int32_t n = count.Get();
  for (int32_t row = 0; row < n; ++row) {
    ListItem item(owner_, row);
    if (item.select.Get()) return item;
  }
  return ListItem();
}

ListItem ListItems::Find(const char* text, int32_t column, intptr_t tag) {
  if (!IsValid() || text == nullptr || text[0] == '\0') return ListItem();
  const int32_t n = count.Get();
  for (int32_t row = 0; row < n; ++row) {
    ListItem item(owner_, row);
    const std::string cell = item.GetSubItem(column).text.Get();
    if (cell.empty() || !os::SjisEqualsNoCase(cell, text)) continue;
    // A tag of 0 switches this test off, so rows tagged 0 cannot be singled out by tag.
    if (tag != 0 && item.tag.Get() != tag) continue;
    return item;
  }
  return ListItem();
}

bool ListItems::Delete(int32_t row) {
  ListItem item(owner_, row);
  return item.Delete();
}

void ListItems::DeleteSelected() {
  // Runs from the bottom up because a deletion shifts the rows below it. Going down with rows 1
  // and 2 selected, deleting row 1 would move the other into its place and the loop would step
  // past it.
  for (int32_t row = count.Get() - 1; row >= 0; --row) {
    ListItem item(owner_, row);
    if (item.select.Get()) item.Delete();
  }
}

void ListItems::DeleteAll() {
  if (!IsValid()) return;
  // One message clears the list when nobody needs the tags. With a callback set, each row has to
  // go through ListItem::Delete so that its tag is handed over first.
  if (owner_->tagRelease == nullptr) {
    Send(ui::LVM_DELETEALLITEMS, 0, 0);
    return;
  }
  for (int32_t row = count.Get() - 1; row >= 0; --row) ListItem(owner_, row).Delete();
}

void ListItems::SelectAll() {
  const int32_t n = count.Get();
  for (int32_t row = 0; row < n; ++row) ListItem(owner_, row).select.Set(true);
}

namespace {

// A row's contents held outside the control, so that they outlast the overwriting of that row. The
// position in texts is the column index.
struct RowValues {
  int32_t image = 0;
  intptr_t tag = 0;
  bool selected = false;
  bool checked = false;
  bool focused = false;
  std::vector<std::string> texts;
};

RowValues ReadRow(ListItem& item, int32_t columns) {
  RowValues values;
  values.image = item.image.Get();
  values.tag = item.tag.Get();
  values.selected = item.select.Get();
  values.checked = item.check.Get();
  values.focused = item.focus.Get();
  for (int32_t c = 0; c < columns; ++c) values.texts.push_back(item.GetSubItem(c).text.Get());
  return values;
}

void WriteRow(ListItem& item, const RowValues& values) {
  item.image.Set(values.image);
  item.tag.Set(values.tag);
  item.select.Set(values.selected);
  item.check.Set(values.checked);
  item.focus.Set(values.focused);
  for (size_t c = 0; c < values.texts.size(); ++c) {
    item.GetSubItem(static_cast<int32_t>(c)).text.Set(values.texts[c].c_str());
  }
}

}  // namespace

bool ListItems::Swap(int32_t a, int32_t b) {
  const int32_t n = count.Get();
  if (!IsValid() || a < 0 || b < 0 || a >= n || b >= n || a == b) return false;
  ListItem first(owner_, a);
  ListItem second(owner_, b);
  // Both rows are read before either is written; otherwise the first write would destroy the
  // values the second needs. Tags merely change places, so tagRelease is not called. Just the
  // columns counted by ListColumns are carried over.
  const RowValues firstValues = ReadRow(first, owner_->columns.Count());
  const RowValues secondValues = ReadRow(second, owner_->columns.Count());
  WriteRow(second, firstValues);
  WriteRow(first, secondValues);
  return true;
}

// ---- Styles ----------------------------------------------------------------------------------

uint32_t ListViewViewStyle::Get() {
  return IsValid() ? owner_->style.Get() & ui::LVS_TYPEMASK : 0;
}

bool ListViewViewStyle::Set(uint32_t view) {
  if (!IsValid()) return false;
  return owner_->style.Set((owner_->style.Get() & ~ui::LVS_TYPEMASK) | (view & ui::LVS_TYPEMASK));
}

uint32_t ListViewExStyle::Get() {
  return IsValid() ? static_cast<uint32_t>(Send(ui::LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) : 0;
}

bool ListViewExStyle::Set(uint32_t bits) {
  if (!IsValid()) return false;
  // A wParam of 0 means no mask: the bits replace the whole extended style. Add, Keep and Toggle
  // therefore pass a complete value built from Get.
  Send(ui::LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<intptr_t>(bits));
  return true;
}

intptr_t ListViewImageList::Get() {
  return IsValid() ? Send(ui::LVM_GETIMAGELIST, kind_, 0) : 0;
}

bool ListViewImageList::Set(intptr_t list) {
  if (!IsValid()) return false;
  Send(ui::LVM_SETIMAGELIST, kind_, list);
  return true;
}

// ---- ListView --------------------------------------------------------------------------------

ListView::ListView() {
  ListViewProperty* all[] = {&items, &columns, &viewStyle, &extendedStyle, &imageList};
  for (ListViewProperty* p : all) p->Attach(this);
}

ListView::~ListView() {
  // This has to come before the unbinding below, since deleting a row needs the owner both for its
  // window and for the callback.
  if (tagRelease != nullptr) items.DeleteAll();
  ListViewProperty* all[] = {&items, &columns, &viewStyle, &extendedStyle};
  for (ListViewProperty* p : all) p->Attach(nullptr);
  tagRelease = nullptr;
}

bool ListView::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle,
                      uint32_t windowExStyle, const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kListViewClass,
                               title);
}

void ListView::Scroll(int32_t dx, int32_t dy) {
  if (GetHwnd() != 0)
    SendMessage(ui::LVM_SCROLL, static_cast<uintptr_t>(static_cast<intptr_t>(dx)), dy);
}

void ListView::SortItems(ui::ListCompare compare, intptr_t value) {
  if (GetHwnd() != 0) {
    // The control calls compare with the tags of two rows and with value, not with row indices, so
    // the tags must be enough to order the rows.
    SendMessage(ui::LVM_SORTITEMS, static_cast<uintptr_t>(value),
                reinterpret_cast<intptr_t>(compare));
  }
}

bool ListView::OnNotify(uintptr_t, const ui::NotifyHeader* header) {
  if (GetHwnd() == 0 || header == nullptr || header->from != GetHwnd()) return false;
  lastCode = header->code;
  switch (header->code) {
    case ui::LVN_KEYDOWN:
      // The code decides which larger record the header begins, so the cast holds just for this
      // group. The pointers refer to the sender's record and nothing is copied: read them while
      // the notification is being handled, and check lastCode first, because the other groups keep
      // their earlier pointers.
      lastKeyDown = reinterpret_cast<const ui::KeyNotify*>(header);
      break;
    case ui::LVN_GETDISPINFO:
    case ui::LVN_SETDISPINFO:
    case ui::LVN_BEGINLABELEDIT:
    case ui::LVN_ENDLABELEDIT:
      lastDispInfo = header;
      break;
    case ui::LVN_ITEMCHANGING:
    case ui::LVN_ITEMCHANGED:
    case ui::LVN_INSERTITEM:
    case ui::LVN_DELETEITEM:
    case ui::LVN_DELETEALLITEMS:
    case ui::LVN_COLUMNCLICK:
    case ui::LVN_BEGINDRAG:
    case ui::LVN_BEGINRDRAG:
      lastListNotify = reinterpret_cast<const ui::ListNotify*>(header);
      break;
    case ui::NM_CLICK:
    case ui::NM_DBLCLK:
    case ui::NM_RCLICK:
    case ui::NM_RDBLCLK:
      lastActivate = reinterpret_cast<const ui::ItemActivate*>(header);
      break;
    case ui::NM_CUSTOMDRAW:
      lastCustomDraw = header;
      break;
    case ui::NM_RETURN:
    case ui::NM_SETFOCUS:
    case ui::NM_KILLFOCUS:
    case ui::NM_HOVER:
    case ui::NM_RELEASEDCAPTURE:
      lastPlain = header;
      break;
    default:
      break;
  }
  return true;
}
