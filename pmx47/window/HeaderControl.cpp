/*
 * Wraps a header control's items as handles made of the control and an index, whose parts read and
 * write one attribute by message, mostly through a record. The record's mask names the fields that
 * count, and the control is asked afresh at each read. The left and right positions are derived
 * from widths rather than queried. Deleting an item moves the later ones down, while handles
 * already given out keep their index. Notifications go the other way: the handler sorts them by
 * code into the last-seen fields.
 */
#include "pmx47/window/HeaderControl.h"

namespace ui = kvr::ui;

namespace {

constexpr int32_t kTextLimit = 4096;

}  // namespace

bool HeaderProperty::IsValid() {
  if (owner_ == nullptr) return false;
  hwnd_ = owner_->GetHwnd();
  return hwnd_ != 0;
}

intptr_t HeaderProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

const std::string& HeaderText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  char buffer[kTextLimit] = {};
  ui::HeaderItemRecord record;
  record.mask = ui::HDI_TEXT;
  record.text = buffer;
  record.textMax = kTextLimit;
  if (Send(ui::HDM_GETITEM, static_cast<uintptr_t>(index_), reinterpret_cast<intptr_t>(&record)) !=
      0) {
    text_ = buffer;
  }
  return text_;
}

bool HeaderText::Set(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  ui::HeaderItemRecord record;
  record.mask = ui::HDI_TEXT;
  // The record's text pointer is not const because reading uses it too; setting an item does not
  // write through it.
  record.text = const_cast<char*>(text);
  return Send(ui::HDM_SETITEM, static_cast<uintptr_t>(index_),
              reinterpret_cast<intptr_t>(&record)) != 0;
}

int32_t HeaderWidth::Get() {
  if (!IsValid()) return 0;
  ui::HeaderItemRecord record;
  record.mask = ui::HDI_WIDTH;
  Send(ui::HDM_GETITEM, static_cast<uintptr_t>(index_), reinterpret_cast<intptr_t>(&record));
  return record.width;
}

bool HeaderWidth::Set(int32_t width) {
  if (!IsValid()) return false;
  ui::HeaderItemRecord record;
  record.mask = ui::HDI_WIDTH;
  record.width = width;
  return Send(ui::HDM_SETITEM, static_cast<uintptr_t>(index_),
              reinterpret_cast<intptr_t>(&record)) != 0;
}

Rect HeaderRect::Get() {
  if (!IsValid()) return Rect();
  ui::WindowRect rect;
  if (Send(ui::HDM_GETITEMRECT, static_cast<uintptr_t>(index_),
           reinterpret_cast<intptr_t>(&rect)) == 0) {
    return Rect();
  }
  return Rect(rect.left, rect.top, rect.right, rect.bottom);
}

int32_t HeaderLeft::Get() {
  if (!IsValid()) return 0;
  int32_t left = 0;
  // With widths 100, 50 and 80, the item at index 2 starts at 150.
  for (int32_t i = 0; i < index_; ++i) left += HeaderItem(owner_, i).width.Get();
  return left;
}

int32_t HeaderRight::Get() {
  if (!IsValid()) return 0;
  // A part knows its owner and index but not its sibling parts, so a temporary item supplies them.
  HeaderItem item(owner_, index_);
  return item.left.Get() + item.width.Get();
}

HeaderItem::HeaderItem(HeaderControl* owner, int32_t index) {
  Attach(owner);
  SetIndex(index);
}

HeaderItem& HeaderItem::operator=(const HeaderItem& other) {
  if (this != &other) {
    Attach(other.owner_);
    SetIndex(other.index_);
  }
  return *this;
}

void HeaderItem::Attach(HeaderControl* owner) {
  HeaderProperty::Attach(owner);
  HeaderProperty* all[] = {&text, &width, &rect, &left, &right};
  for (HeaderProperty* p : all) p->Attach(owner);
}

void HeaderItem::SetIndex(int32_t index) {
  // SetIndex is not virtual, so a call through HeaderProperty would move the item but not its
  // parts.
  HeaderProperty::SetIndex(index);
  HeaderProperty* all[] = {&text, &width, &rect, &left, &right};
  for (HeaderProperty* p : all) p->SetIndex(index);
}

bool HeaderItem::Delete() {
  return IsValid() && Send(ui::HDM_DELETEITEM, static_cast<uintptr_t>(index_), 0) != 0;
}

int32_t HeaderCount::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void HeaderItems::Attach(HeaderControl* owner) {
  HeaderProperty::Attach(owner);
  count.Attach(owner);
}

HeaderItem HeaderItems::Insert(const char* text, int32_t width) {
  if (!IsValid() || text == nullptr) return HeaderItem();
  ui::HeaderItemRecord record;
  record.mask = ui::HDI_TEXT | ui::HDI_WIDTH;
  record.text = const_cast<char*>(text);
  record.width = width;
  // HDM_INSERTITEM answers -1 on failure, which gives an item bound to the header with Index() -1.
  const auto index = static_cast<int32_t>(
      Send(ui::HDM_INSERTITEM, ui::kHeaderAppend, reinterpret_cast<intptr_t>(&record)));
  return HeaderItem(owner_, index);
}

HeaderItem HeaderItems::GetItem(int32_t index) {
  if (!IsValid() || index < 0 || index >= count.Get()) return HeaderItem();
  return HeaderItem(owner_, index);
}

void HeaderItems::DeleteAll() {
  if (!IsValid()) return;
  // Index 0 is deleted each time because the rest move down; the count is read once, so a refused
  // deletion cannot loop for ever.
  for (int32_t n = count.Get(); n > 0; --n) Send(ui::HDM_DELETEITEM, 0, 0);
}

HeaderControl::HeaderControl() {
  items.Attach(this);
}

HeaderControl::~HeaderControl() {
  items.Attach(nullptr);
}

bool HeaderControl::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle,
                           uint32_t windowExStyle, const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kHeaderClass,
                               title);
}

bool HeaderControl::OnNotify(uintptr_t, const ui::NotifyHeader* header) {
  if (GetHwnd() == 0 || header == nullptr || header->from != GetHwnd()) return false;
  // The pointer fields keep the sender's record, not a copy, so read them while the notification
  // is still being handled.
  lastCode = header->code;
  if (header->code == ui::HDN_FILTERBTNCLICK) {
    lastFilterButton = header;
  } else if (header->code == ui::HDN_GETDISPINFO) {
    lastDispInfo = header;
  } else if (header->code == ui::NM_CUSTOMDRAW) {
    lastCustomDraw = header;
  } else if (header->code <= ui::HDN_ITEMCHANGING && header->code >= ui::HDN_FILTERCHANGE) {
    // Header codes are negative and count downward, which is why HDN_ITEMCHANGING is the upper
    // bound.
    lastHeaderNotify = reinterpret_cast<const ui::HeaderNotify*>(header);
  }
  return true;
}
