#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/WindowControl.h"

class MenuItems;

// Item functions on a menu handle, by position or, with byId, by command id.
bool SetMenuItemCheck(HMENU menu, uint32_t item, bool checked, bool byId);
bool IsMenuItemChecked(HMENU menu, uint32_t item, bool byId);
bool SetMenuItemEnable(HMENU menu, uint32_t item, bool enabled, bool byId);
bool IsMenuItemEnabled(HMENU menu, uint32_t item, bool byId);

// Base of the item properties: bound to (menu, position); valid when the menu is set.
class MenuItemProperty {
 public:
  virtual ~MenuItemProperty() = default;
  virtual void Attach(MenuItems* menu, int32_t position) {
    menu_ = menu;
    position_ = position;
  }
  MenuItems* Menu() const { return menu_; }
  int32_t Position() const { return position_; }

 protected:
  bool IsValid() const { return menu_ != nullptr; }
  HMENU Handle() const;

  MenuItems* menu_ = nullptr;
  int32_t position_ = -1;
};

class MenuItemChecked : public MenuItemProperty {
 public:
  bool Set(bool checked);
  bool Get() const;
};
class MenuItemEnabled : public MenuItemProperty {
 public:
  bool Set(bool enabled);
  bool Get() const;
};
// Right-justifies the item whatever the argument says.
class MenuItemRightOder : public MenuItemProperty {
 public:
  bool Set(bool = true);
  bool Get() const;
};
class MenuItemText : public MenuItemProperty, public WinString {
 public:
  bool Set(const char* text) override;
  const std::string& Get();

 private:
  std::string text_;
};
class MenuItemId : public MenuItemProperty {
 public:
  int32_t Get() const;
};
class MenuItemTag : public MenuItemProperty {
 public:
  bool Set(uintptr_t value);
  uintptr_t Get() const;
};

// One item of a menu, bound to (menu, position); unbound when default-constructed.
class MenuItem : public MenuItemProperty {
 public:
  MenuItem() = default;
  MenuItem(MenuItems* menu, int32_t position) { Attach(menu, position); }
  MenuItem(const MenuItem& other) { *this = other; }
  MenuItem& operator=(const MenuItem& other);
  void Attach(MenuItems* menu, int32_t position) override;

  bool SetSubMenu(const MenuItems& sub);
  // Inserts before this position; the text "-" makes a separator.
  bool Insert(const std::string& text, uint32_t id);
  bool Delete();

  MenuItemChecked checked;
  MenuItemEnabled enabled;
  MenuItemRightOder rightOrder;
  MenuItemText text;
  MenuItemId id;
  MenuItemTag tag;
};

class MenuItemCount {
 public:
  explicit MenuItemCount(MenuItems* menu) : menu_(menu) {}
  int32_t Get() const;

 private:
  MenuItems* menu_;
};

// One menu: a menu bar (or a drop-down of it); PopupMenuItems makes pop-up menus.
class MenuItems {
 public:
  MenuItems() : count(this) {}
  virtual ~MenuItems() = default;
  MenuItems(const MenuItems&) = delete;
  MenuItems& operator=(const MenuItems&) = delete;

  // Creates the menu on first use, then appends a text item with the command id.
  virtual bool Add(const std::string& text, uint32_t id);
  HMENU GetHandle() const { return handle_; }
  operator HMENU() const { return handle_; }

  MenuItem GetItem(int32_t position);
  MenuItem FindById(uint32_t id);
  MenuItem FindByText(const std::string& text);
  void DeleteAll();

  MenuItemCount count;

 protected:
  HMENU handle_ = 0;
};

class PopupMenuItems : public MenuItems {
 public:
  bool Add(const std::string& text, uint32_t id) override;
};
