/*
 * Wraps a combo box's entries, selection and count as small objects that hold a pointer to the box
 * and turn their calls into CB_ messages. An entry is a position, not an identity: adding or
 * deleting entries does not update handles already given out. Lookups, additions and insertions
 * return such a handle, unbound on failure, and its text and user parts carry the same box and
 * index. Calls check for the window first, then send.
 */
#include "pmx47/window/ComboBox.h"

#include <algorithm>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"

namespace ui = kvr::ui;

namespace {

constexpr size_t kMinimumBuffer = 4096;

}  // namespace

bool ComboBoxProperty::IsValid() {
  if (owner_ == nullptr) return false;
  // Fetched anew at each check, because the box may gain or lose its window after the property was
  // attached. Send tests nothing itself, so a caller runs IsValid first.
  hwnd_ = owner_->GetHwnd();
  return hwnd_ != 0;
}

intptr_t ComboBoxProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

const std::string& ComboBoxText::Get() {
  if (!IsValid()) return text_;
  text_.clear();
  const auto length = Send(ui::CB_GETLBTEXTLEN, static_cast<uintptr_t>(index_), 0);
  if (length == ui::CB_ERR) return text_;
  // One byte more than the length, for the terminator, and never under 4096: a length of 10 gives
  // 4096 bytes, 5000 gives 5001.
  std::vector<char> buffer(std::max(kMinimumBuffer, static_cast<size_t>(length) + 1), '\0');
  const auto copied = Send(ui::CB_GETLBTEXT, static_cast<uintptr_t>(index_),
                           reinterpret_cast<intptr_t>(buffer.data()));
  if (copied > 0)
    text_.assign(buffer.data(), std::min(static_cast<size_t>(copied), buffer.size() - 1));
  return text_;
}

intptr_t ComboBoxUser::Get() {
  if (!IsValid()) return 0;
  const auto value = Send(ui::CB_GETITEMDATA, static_cast<uintptr_t>(index_), 0);
  // A stored value equal to CB_ERR reads as 0 too, so it cannot be told from a failure.
  return value == ui::CB_ERR ? 0 : value;
}

bool ComboBoxUser::Set(intptr_t value) {
  return IsValid() && Send(ui::CB_SETITEMDATA, static_cast<uintptr_t>(index_), value) != ui::CB_ERR;
}

ComboBoxItem& ComboBoxItem::operator=(const ComboBoxItem& other) {
  if (this != &other) Bind(other.owner_, other.index_);
  return *this;
}

void ComboBoxItem::Bind(ComboBox* owner, int32_t index) {
  Attach(owner);
  index_ = index;
  text.Attach(owner);
  text.SetIndex(index);
  user.Attach(owner);
  user.SetIndex(index);
}

ComboBoxItem ComboBoxItem::Insert(const char* value) {
  if (!IsValid() || value == nullptr) return ComboBoxItem();
  // Inserting at index 2 pushes the old entry 2 to 3, so this handle, still at 2, now names the
  // new entry.
  const auto made =
      Send(ui::CB_INSERTSTRING, static_cast<uintptr_t>(index_), reinterpret_cast<intptr_t>(value));
  if (made == ui::CB_ERR) return ComboBoxItem();
  return ComboBoxItem(owner_, static_cast<int32_t>(made));
}

bool ComboBoxItem::Delete() {
  return IsValid() && Send(ui::CB_DELETESTRING, static_cast<uintptr_t>(index_), 0) != ui::CB_ERR;
}

int32_t ComboBoxCount::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::CB_GETCOUNT, 0, 0)) : 0;
}

int32_t ComboBoxSel::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::CB_GETCURSEL, 0, 0)) : -1;
}

bool ComboBoxSel::Set(int32_t index) {
  // An index of -1 goes out with every bit set, which the control takes as no selection.
  return IsValid() && Send(ui::CB_SETCURSEL, static_cast<uintptr_t>(static_cast<intptr_t>(index)),
                           0) != ui::CB_ERR;
}

void ComboBoxItems::Attach(ComboBox* owner) {
  ComboBoxProperty::Attach(owner);
  count.Attach(owner);
  sel.Attach(owner);
}

ComboBoxItem ComboBoxItems::Add(const char* value) {
  if (!IsValid() || value == nullptr) return ComboBoxItem();
  // The control reports where the entry went, which in a sorted box need not be the end.
  const auto made = Send(ui::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(value));
  if (made == ui::CB_ERR) return ComboBoxItem();
  return ComboBoxItem(owner_, static_cast<int32_t>(made));
}

ComboBoxItem ComboBoxItems::GetItem(int32_t index) {
  if (!IsValid() || index < 0 || index >= count.Get()) return ComboBoxItem();
  return ComboBoxItem(owner_, index);
}

ComboBoxItem ComboBoxItems::FindByText(const char* value) {
  if (!IsValid() || value == nullptr) return ComboBoxItem();
  const int32_t n = count.Get();
  for (int32_t i = 0; i < n; ++i) {
    ComboBoxItem item(owner_, i);
    const std::string& entry = item.text.Get();
    if (!entry.empty() && os::SjisEqualsNoCase(entry, value)) return item;
  }
  return ComboBoxItem();
}

bool ComboBoxItems::DeleteAll() {
  return IsValid() && Send(ui::CB_RESETCONTENT, 0, 0) != 0;
}

ComboBox::ComboBox() {
  items.Attach(this);
}

ComboBox::~ComboBox() {
  // Entries handed out earlier keep their pointer to the box and must not be used after this.
  items.Attach(nullptr);
}

bool ComboBox::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle,
                      uint32_t windowExStyle, const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kComboBoxClass,
                               title);
}

bool ComboBox::OnCommand(uintptr_t wParam, HWND control) {
  if (GetHwnd() == 0 || control != GetHwnd()) return false;
  lastId = ui::LowWord(wParam);
  lastCode = ui::HighWord(wParam);
  return true;
}
