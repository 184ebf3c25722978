/*
 * Reads and edits menu items through the current WindowSystem. The free functions take a position
 * or an id, which Locate reduces to a position; MenuItem and its properties are already bound to a
 * menu and a position. Changes to an existing item then pass through EditItem and most queries
 * through ReadItem. A MenuItem holds no menu data, just a pointer to its MenuItems, which must
 * outlive it, and a position that may name another entry after an insertion or deletion.
 */
#include "pmx47/window/MenuItems.h"

#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

ui::WindowSystem* Current() {
  return ui::WindowSystem::Current();
}

// The position of an item given by position or by id; -1 when there is none.
int32_t Locate(HMENU menu, uint32_t item, bool byId) {
  if (Current() == nullptr) return -1;
  if (byId) return Current()->FindMenuItem(menu, item);
  // A value above INT_MAX, such as 0xFFFFFFFF, turns negative in the cast and passes the
  // comparison, but EditItem and ReadItem refuse negative positions.
  return static_cast<int32_t>(item) < Current()->GetMenuItemCount(menu) ? static_cast<int32_t>(item)
                                                                        : -1;
}

template <typename F>
bool EditItem(HMENU menu, int32_t position, F&& edit) {
  if (Current() == nullptr || position < 0) return false;
  // The whole record is read, changed in one place and written back, so fields the edit leaves
  // alone keep their values.
  auto info = Current()->GetMenuItem(menu, position);
  if (!info) return false;
  edit(*info);
  return Current()->SetMenuItem(menu, position, *info);
}

std::optional<ui::MenuItemInfo> ReadItem(HMENU menu, int32_t position) {
  if (Current() == nullptr || position < 0) return std::nullopt;
  return Current()->GetMenuItem(menu, position);
}

}  // namespace

bool SetMenuItemCheck(HMENU menu, uint32_t item, bool on, bool byId) {
  return EditItem(menu, Locate(menu, item, byId), [on](ui::MenuItemInfo& i) { i.checked = on; });
}

bool IsMenuItemChecked(HMENU menu, uint32_t item, bool byId) {
  const auto info = ReadItem(menu, Locate(menu, item, byId));
  return info && info->checked;
}

bool SetMenuItemEnable(HMENU menu, uint32_t item, bool on, bool byId) {
  return EditItem(menu, Locate(menu, item, byId), [on](ui::MenuItemInfo& i) { i.grayed = !on; });
}

bool IsMenuItemEnabled(HMENU menu, uint32_t item, bool byId) {
  const auto info = ReadItem(menu, Locate(menu, item, byId));
  return info && !info->grayed;
}

HMENU MenuItemProperty::Handle() const {
  // The handle is fetched on each call because MenuItems::Add may create the menu only after this
  // property was bound.
  return menu_ == nullptr ? 0 : menu_->GetHandle();
}

bool MenuItemChecked::Set(bool on) {
  return IsValid() && SetMenuItemCheck(Handle(), static_cast<uint32_t>(position_), on, false);
}
bool MenuItemChecked::Get() const {
  return IsValid() && IsMenuItemChecked(Handle(), static_cast<uint32_t>(position_), false);
}
bool MenuItemEnabled::Set(bool on) {
  return IsValid() && SetMenuItemEnable(Handle(), static_cast<uint32_t>(position_), on, false);
}
bool MenuItemEnabled::Get() const {
  return IsValid() && IsMenuItemEnabled(Handle(), static_cast<uint32_t>(position_), false);
}
bool MenuItemRightOder::Set(bool) {
  return IsValid() &&
         EditItem(Handle(), position_, [](ui::MenuItemInfo& i) { i.rightJustify = true; });
}
bool MenuItemRightOder::Get() const {
  if (!IsValid()) return false;
  const auto info = ReadItem(Handle(), position_);
  return info && info->rightJustify;
}

bool MenuItemText::Set(const char* value) {
  if (!IsValid() || value == nullptr) return false;
  return EditItem(Handle(), position_, [value](ui::MenuItemInfo& i) {
    i.text = value;
    // Giving text to a separator turns it into an ordinary item.
    i.separator = false;
  });
}

const std::string& MenuItemText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  // The result is cut to 511 bytes and lives in text_, so the next Get on this object overwrites
  // what an earlier returned reference shows.
  if (const auto info = ReadItem(Handle(), position_)) text_ = info->text.substr(0, 511);
  return text_;
}

int32_t MenuItemId::Get() const {
  if (!IsValid()) return -1;
  const auto info = ReadItem(Handle(), position_);
  // An item that opens a submenu answers -1, just like a missing one, so FindById passes over it
  // when looking for an ordinary id.
  if (!info || info->subMenu != 0) return -1;
  return static_cast<int32_t>(info->id);
}

bool MenuItemTag::Set(uintptr_t value) {
  return IsValid() &&
         EditItem(Handle(), position_, [value](ui::MenuItemInfo& i) { i.data = value; });
}
uintptr_t MenuItemTag::Get() const {
  if (!IsValid()) return 0;
  const auto info = ReadItem(Handle(), position_);
  return info ? info->data : 0;
}

MenuItem& MenuItem::operator=(const MenuItem& other) {
  if (this == &other) return *this;
  // Copies the binding, not the menu entry: both objects afterwards edit the same item.
  Attach(other.menu_, other.position_);
  return *this;
}

void MenuItem::Attach(MenuItems* m, int32_t position) {
  // The base version must be named here; a plain Attach would call this method again without end.
  MenuItemProperty::Attach(m, position);
  MenuItemProperty* all[] = {&checked, &enabled, &rightOrder, &text, &id, &tag};
  for (MenuItemProperty* p : all) p->Attach(m, position);
}

bool MenuItem::SetSubMenu(const MenuItems& sub) {
  // The handle is taken now, so sub needs its menu first: it can still be 0 before the first Add.
  return IsValid() && EditItem(Handle(), position_,
                               [&sub](ui::MenuItemInfo& i) { i.subMenu = sub.GetHandle(); });
}

bool MenuItem::Insert(const std::string& itemText, uint32_t itemId) {
  if (!IsValid() || Current() == nullptr) return false;
  ui::MenuItemInfo info;
  info.id = itemId;
  info.separator = itemText == "-";
  if (!info.separator) info.text = itemText;
  // The new entry takes this position and pushes the old one down, so this object now names the
  // new entry.
  return Current()->InsertMenuItem(Handle(), position_, info);
}

bool MenuItem::Delete() {
  return IsValid() && Current() != nullptr && Current()->DeleteMenuItem(Handle(), position_);
}

int32_t MenuItemCount::Get() const {
  if (menu_ == nullptr || menu_->GetHandle() == 0 || Current() == nullptr) return 0;
  return std::max(0, Current()->GetMenuItemCount(menu_->GetHandle()));
}

bool MenuItems::Add(const std::string& text, uint32_t id) {
  if (Current() == nullptr) return false;
  // The menu is created by the first Add; later calls append to the same handle.
  if (handle_ == 0) handle_ = Current()->CreateMenu();
  return Current()->AppendMenu(handle_, text, id);
}

bool PopupMenuItems::Add(const std::string& text, uint32_t id) {
  if (Current() == nullptr) return false;
  if (handle_ == 0) handle_ = Current()->CreatePopupMenu();
  return Current()->AppendMenu(handle_, text, id);
}

MenuItem MenuItems::GetItem(int32_t position) {
  if (position < 0 || position >= count.Get()) return MenuItem();
  return MenuItem(this, position);
}

MenuItem MenuItems::FindById(uint32_t wanted) {
  for (int32_t i = 0; i < count.Get(); ++i) {
    MenuItem item(this, i);
    if (item.id.Get() == static_cast<int32_t>(wanted)) return item;
  }
  return MenuItem();
}

MenuItem MenuItems::FindByText(const std::string& wanted) {
  for (int32_t i = 0; i < count.Get(); ++i) {
    MenuItem item(this, i);
    if (item.text.Get() == wanted) return item;
  }
  return MenuItem();
}

void MenuItems::DeleteAll() {
  // Deletes from the end so that the remaining positions stay put. Counting up through three items
  // would remove the first and third and leave the second.
  for (int32_t i = count.Get() - 1; i >= 0; --i) MenuItem(this, i).Delete();
}
