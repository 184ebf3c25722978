/*
 * Wraps a tab control whose tabs are read and changed by messages naming them by index.
 * TabControlItems hands out TabControlItem values, which hold only the control and an index, so
 * they follow a position and not a particular tab. Properties call IsValid before Send, which uses
 * the owner unchecked. Notifications passed to OnNotify leave their latest details in the
 * control's public fields.
 */
#include "pmx47/window/TabControl.h"

namespace ui = kvr::ui;

namespace {

constexpr int32_t kTextLimit = 512;

}  // namespace

bool TabControlProperty::IsValid() {
  if (owner_ == nullptr) return false;
  // Fetched anew at each check, because the control may have gained or lost its window since the
  // last one.
  hwnd_ = owner_->GetHwnd();
  return hwnd_ != 0;
}

intptr_t TabControlProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

bool TabControlItemText::Set(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  ui::TabItemRecord record;
  record.mask = ui::TCIF_TEXT;
  record.text = const_cast<char*>(text);
  return Send(ui::TCM_SETITEM, static_cast<uintptr_t>(index_),
              reinterpret_cast<intptr_t>(&record)) != 0;
}

// The reference is to this object's own text_, which the next Get overwrites. Keep the
// TabControlItem in a variable while using it: a temporary from GetItem takes the string with it.
const std::string& TabControlItemText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  char buffer[kTextLimit] = {};
  ui::TabItemRecord record;
  record.mask = ui::TCIF_TEXT;
  record.text = buffer;
  // The limit includes the terminator, so at most 511 characters come back.
  record.textMax = kTextLimit;
  if (Send(ui::TCM_GETITEM, static_cast<uintptr_t>(index_), reinterpret_cast<intptr_t>(&record)) !=
      0) {
    text_ = buffer;
  }
  return text_;
}

bool TabControlItemTag::Set(intptr_t value) {
  if (!IsValid()) return false;
  ui::TabItemRecord record;
  record.mask = ui::TCIF_PARAM;
  record.param = value;
  return Send(ui::TCM_SETITEM, static_cast<uintptr_t>(index_),
              reinterpret_cast<intptr_t>(&record)) != 0;
}

intptr_t TabControlItemTag::Get() {
  if (!IsValid()) return 0;
  ui::TabItemRecord record;
  record.mask = ui::TCIF_PARAM;
  if (Send(ui::TCM_GETITEM, static_cast<uintptr_t>(index_), reinterpret_cast<intptr_t>(&record)) ==
      0) {
    return 0;
  }
  return record.param;
}

bool TabControlItemSelected::Set(bool selected) {
  if (!IsValid()) return false;
  if (!selected) return true;
  // The reply is the index of the previously current tab, so 0 counts as success and only -1 as
  // failure.
  return Send(ui::TCM_SETCURSEL, static_cast<uintptr_t>(index_), 0) != -1;
}

bool TabControlItemSelected::Get() {
  // IsValid has to come first: with no tab current the reply is -1, which equals the index of an
  // unbound item.
  return IsValid() && Send(ui::TCM_GETCURSEL, 0, 0) == index_;
}

TabControlItem& TabControlItem::operator=(const TabControlItem& other) {
  // Rebinds the nested properties instead of copying them, so text already fetched by the other
  // item is not carried over.
  if (this != &other) AttachAt(other.owner_, other.index_);
  return *this;
}

void TabControlItem::AttachAt(TabControl* owner, int32_t index) {
  TabControlItemProperty::AttachAt(owner, index);
  text.AttachAt(owner, index);
  tag.AttachAt(owner, index);
  selected.AttachAt(owner, index);
}

bool TabControlItem::Delete() {
  // Later tabs move down by one while existing items keep their index: after tab 1 of three is
  // deleted, an item bound to 1 means the former tab 2.
  return IsValid() && Send(ui::TCM_DELETEITEM, static_cast<uintptr_t>(index_), 0) != 0;
}

int32_t TabControlCount::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TCM_GETITEMCOUNT, 0, 0)) : 0;
}

int32_t TabControlShow::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TCM_GETCURSEL, 0, 0)) : 0;
}

bool TabControlShow::Set(int32_t index) {
  return IsValid() && Send(ui::TCM_SETCURSEL, static_cast<uintptr_t>(index), 0) != -1;
}

Rect TabControlRect::Get() {
  if (!IsValid()) return Rect();
  const Rect client = owner_->client.Get();
  ui::WindowRect area{client.left, client.top, client.right, client.bottom};
  // The 0 asks for the display area inside the given rectangle, and the control writes it back
  // into area.
  Send(ui::TCM_ADJUSTRECT, 0, reinterpret_cast<intptr_t>(&area));
  return Rect(area.left, area.top, area.right, area.bottom);
}

void TabControlItems::Attach(TabControl* owner) {
  TabControlProperty::Attach(owner);
  // The nested properties have owners of their own, so they must be bound and unbound together
  // with this one.
  count.Attach(owner);
  show.Attach(owner);
}

void TabControlItems::Insert(const char* text, int32_t index) {
  if (!IsValid()) return;
  // Valid indices run from 0 to count - 1, so inserting at the count puts the tab last: with three
  // tabs, -1 becomes 3.
  if (index == -1) index = count.Get();
  ui::TabItemRecord record;
  record.mask = ui::TCIF_TEXT;
  record.text = const_cast<char*>(text != nullptr ? text : "");
  Send(ui::TCM_INSERTITEM, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&record));
}

TabControlItem TabControlItems::GetItem(int32_t index) {
  if (!IsValid() || index < 0 || index >= count.Get()) return TabControlItem();
  return TabControlItem(owner_, index);
}

bool TabControlItems::DeleteAll() {
  return IsValid() && Send(ui::TCM_DELETEALLITEMS, 0, 0) != 0;
}

TabControl::TabControl() {
  displayRect.Attach(this);
  items.Attach(this);
}

TabControl::~TabControl() {
  displayRect.Attach(nullptr);
  items.Attach(nullptr);
}

bool TabControl::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle,
                        uint32_t windowExStyle, const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kTabControlClass,
                               title);
}

bool TabControl::OnNotify(uintptr_t, const ui::NotifyHeader* header) {
  if (GetHwnd() == 0) return false;
  lastNotify = header;
  if (header == nullptr || header->from != GetHwnd()) return false;
  lastCode = header->code;
  // The cast relies on a TCN_KEYDOWN header being the start of a KeyNotify. These fields keep
  // pointers into the sender's record, not copies.
  if (header->code == ui::TCN_KEYDOWN) lastKeyDown = reinterpret_cast<const ui::KeyNotify*>(header);
  if (header->code == ui::TCN_GETOBJECT) lastGetObject = header;
  return true;
}
