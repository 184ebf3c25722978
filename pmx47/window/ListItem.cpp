/*
 * Gives access to a list view's columns, rows and cells through handles that hold the view and a
 * position, with small parts for their attributes. A part checks that the view has a window, then
 * reads or writes by message, often through a record whose mask names the fields in use. Attaching
 * a handle passes its position to its parts, and copying one attaches the copy anew. Positions are
 * not tracked: after a deletion or insertion, an existing handle may name a different row or
 * column. Deleting through a row or column handle unbinds that handle.
 */
#include "pmx47/window/ListItem.h"

#include "pmx47/window/ListView.h"

namespace ui = kvr::ui;

namespace {

// Counts the terminator, so captions and cell texts read back hold at most 511 bytes.
constexpr int32_t kTextLimit = 512;
constexpr uint32_t kUncheckedImage = 1;

}  // namespace

bool ListViewProperty::IsValid() {
  if (owner_ == nullptr) return false;
  // The window is looked up anew each time; Send uses the owner without a test, so this check
  // comes first.
  hwnd_ = owner_->GetHwnd();
  return hwnd_ != 0;
}

intptr_t ListViewProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

bool ListItemProperty::GetRecord(ui::ListItemRecord& record) {
  // The caller sets the mask and has checked IsValid; the row's own attributes live at subitem 0.
  record.item = row_;
  record.subItem = 0;
  return Send(ui::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&record)) != 0;
}

bool ListItemProperty::SetRecord(ui::ListItemRecord& record) {
  record.item = row_;
  record.subItem = 0;
  return Send(ui::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&record)) != 0;
}

bool ListItemProperty::GetStateBit(uint32_t bit) {
  return IsValid() && (Send(ui::LVM_GETITEMSTATE, static_cast<uintptr_t>(row_), bit) & bit) != 0;
}

bool ListItemProperty::SetStateBits(uint32_t state, uint32_t mask) {
  if (!IsValid()) return false;
  ui::ListItemRecord record;
  // Bits outside the mask keep their value, so changing the check box leaves focus and selection
  // alone.
  record.state = state;
  record.stateMask = mask;
  return Send(ui::LVM_SETITEMSTATE, static_cast<uintptr_t>(row_),
              reinterpret_cast<intptr_t>(&record)) != 0;
}

// ---- Columns ---------------------------------------------------------------------------------

int32_t ListColumnWidth::Get() {
  return IsValid() ? static_cast<int32_t>(
                         Send(ui::LVM_GETCOLUMNWIDTH, static_cast<uintptr_t>(column_), 0))
                   : 0;
}

bool ListColumnWidth::Set(int32_t width) {
  // The low 16 bits are sent: 100 stays 100, but 70000 would arrive as 4464.
  return IsValid() &&
         Send(ui::LVM_SETCOLUMNWIDTH, static_cast<uintptr_t>(column_), width & 0xFFFF) != 0;
}

const std::string& ListColumnText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  char buffer[kTextLimit] = {};
  ui::ListColumnRecord record;
  record.mask = ui::LVCF_TEXT;
  record.text = buffer;
  record.textMax = kTextLimit;
  if (Send(ui::LVM_GETCOLUMN, static_cast<uintptr_t>(column_),
           reinterpret_cast<intptr_t>(&record)) != 0) {
    text_ = buffer;
  }
  return text_;
}

bool ListColumnText::Set(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  ui::ListColumnRecord record;
  record.mask = ui::LVCF_TEXT;
  record.text = const_cast<char*>(text);
  return Send(ui::LVM_SETCOLUMN, static_cast<uintptr_t>(column_),
              reinterpret_cast<intptr_t>(&record)) != 0;
}

int32_t ListColumnLeft::Get() {
  if (!IsValid()) return 0;
  int32_t left = 0;
  // Adds widths in index order, so it does not follow columns the user has dragged elsewhere, nor
  // scrolling; widths 120 and 60 put column 2 at 180.
  for (int32_t i = 0; i < column_; ++i) left += owner_->columns.GetColumn(i).width.Get();
  return left;
}

int32_t ListColumnRight::Get() {
  if (!IsValid()) return 0;
  ListColumn column(owner_, column_);
  return column.left.Get() + column.width.Get();
}

ListColumn& ListColumn::operator=(const ListColumn& other) {
  if (this != &other) AttachAt(other.owner_, other.column_);
  return *this;
}

void ListColumn::AttachAt(ListView* owner, int32_t column) {
  ListColumnProperty::AttachAt(owner, column);
  // A part left out of this list would keep no owner and answer as if unbound.
  ListColumnProperty* all[] = {&width, &text, &left, &right};
  for (ListColumnProperty* p : all) p->AttachAt(owner, column);
}

bool ListColumn::Delete() {
  if (!IsValid()) return false;
  const bool done = Send(ui::LVM_DELETECOLUMN, static_cast<uintptr_t>(column_), 0) != 0;
  // Unbound even if the deletion failed, so this handle cannot act on a column that moved into its
  // place.
  AttachAt(nullptr, -1);
  return done;
}

// ---- Cells -----------------------------------------------------------------------------------

const std::string& ListSubItemText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  char buffer[kTextLimit] = {};
  ui::ListItemRecord record;
  record.mask = ui::LVIF_TEXT;
  record.item = row_;
  // Column 0 is the row's own text, the same that ListItemText reads.
  record.subItem = column_;
  record.text = buffer;
  record.textMax = kTextLimit;
  if (Send(ui::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&record)) != 0) text_ = buffer;
  return text_;
}

bool ListSubItemText::Set(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  ui::ListItemRecord record;
  record.mask = ui::LVIF_TEXT;
  record.item = row_;
  record.subItem = column_;
  record.text = const_cast<char*>(text);
  return Send(ui::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&record)) != 0;
}

ListSubItem& ListSubItem::operator=(const ListSubItem& other) {
  if (this != &other) AttachAt(other.owner_, other.row_, other.column_);
  return *this;
}

void ListSubItem::AttachAt(ListView* owner, int32_t row, int32_t column) {
  ListSubItemProperty::AttachAt(owner, row, column);
  ListSubItemProperty* all[] = {&text, &valid, &index, &subIndex};
  for (ListSubItemProperty* p : all) p->AttachAt(owner, row, column);
}

ListSubItem ListSubItems::GetSubItem(int32_t column) {
  if (!IsValid()) return ListSubItem();
  // The column is not checked here; a number the view lacks shows up when the message fails.
  return ListSubItem(owner_, row_, column);
}

bool ListSubItems::SetText(int32_t column, const char* text) {
  return GetSubItem(column).text.Set(text);
}

// ---- Rows ------------------------------------------------------------------------------------

Point ListItemPos::Get() {
  // Two 32-bit values match the layout of the point the control fills; they stay 0, 0 without a
  // window.
  int32_t point[2] = {0, 0};
  if (IsValid()) {
    Send(ui::LVM_GETITEMPOSITION, static_cast<uintptr_t>(row_), reinterpret_cast<intptr_t>(point));
  }
  return Point(point[0], point[1]);
}

int32_t ListItemImage::Get() {
  if (!IsValid()) return -1;
  ui::ListItemRecord record;
  record.mask = ui::LVIF_IMAGE;
  return GetRecord(record) ? record.image : -1;
}

bool ListItemImage::Set(int32_t value) {
  if (!IsValid()) return false;
  ui::ListItemRecord record;
  record.mask = ui::LVIF_IMAGE;
  record.image = value;
  return SetRecord(record);
}

const std::string& ListItemText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  char buffer[kTextLimit] = {};
  ui::ListItemRecord record;
  record.mask = ui::LVIF_TEXT;
  record.text = buffer;
  record.textMax = kTextLimit;
  if (GetRecord(record)) text_ = buffer;
  return text_;
}

bool ListItemText::Set(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  ui::ListItemRecord record;
  record.mask = ui::LVIF_TEXT;
  record.text = const_cast<char*>(text);
  return SetRecord(record);
}

intptr_t ListItemTag::Get() {
  if (!IsValid()) return 0;
  ui::ListItemRecord record;
  record.mask = ui::LVIF_PARAM;
  return GetRecord(record) ? record.param : 0;
}

bool ListItemTag::Set(intptr_t value) {
  if (!IsValid()) return false;
  ui::ListItemRecord record;
  record.mask = ui::LVIF_PARAM;
  record.param = value;
  return SetRecord(record);
}

bool ListItemCheck::Get() {
  if (!IsValid()) return false;
  const auto state = static_cast<uint32_t>(
      Send(ui::LVM_GETITEMSTATE, static_cast<uintptr_t>(row_), ui::LVIS_STATEIMAGEMASK));
  // The state image number sits from bit 12 up: 0x2000 gives 2, checked, and 0x1000 gives 1,
  // unchecked.
  return (state >> 12) != kUncheckedImage;
}

bool ListItemCheck::Set(bool checked) {
  return SetStateBits(checked ? 0x2000u : 0x1000u, ui::LVIS_STATEIMAGEMASK);
}

Rect ListItemRect::Get() {
  if (!IsValid()) return Rect();
  ui::WindowRect rect;
  // LVM_GETITEMRECT reads from left which portion is wanted, then overwrites all four sides with
  // the result.
  rect.left = static_cast<int32_t>(portion_);
  if (Send(ui::LVM_GETITEMRECT, static_cast<uintptr_t>(row_), reinterpret_cast<intptr_t>(&rect)) ==
      0) {
    return Rect();
  }
  return Rect(rect.left, rect.top, rect.right, rect.bottom);
}

ListItem& ListItem::operator=(const ListItem& other) {
  if (this != &other) AttachAt(other.owner_, other.row_);
  return *this;
}

void ListItem::AttachAt(ListView* owner, int32_t row) {
  ListItemProperty::AttachAt(owner, row);
  // The cells need the row alone; a column is added when one is asked for.
  subItems.AttachRow(owner, row);
  ListItemProperty* all[] = {&pos,   &image, &text,  &tag,  &select,
                             &focus, &check, &valid, &rect, &index};
  for (ListItemProperty* p : all) p->AttachAt(owner, row);
}

bool ListItem::Delete() {
  if (!IsValid()) return false;
  // The tag is read from the row, so its release has to come before the deletion; a row without a
  // tag passes 0.
  if (owner_->tagRelease != nullptr) owner_->tagRelease(tag.Get());
  const bool done = Send(ui::LVM_DELETEITEM, static_cast<uintptr_t>(row_), 0) != 0;
  AttachAt(nullptr, -1);
  return done;
}

void ListItem::EnsureVisible() {
  // The last argument, 0, asks for the whole row, so a partly visible one is scrolled fully into
  // view.
  if (IsValid()) Send(ui::LVM_ENSUREVISIBLE, static_cast<uintptr_t>(row_), 0);
}

ListSubItem ListItem::GetSubItem(int32_t column) {
  if (!IsValid()) return ListSubItem();
  return ListSubItem(owner_, row_, column);
}
