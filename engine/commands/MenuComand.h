#pragma once

#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class MenuItems;
class MenuItem;

// What the menu-bar and pop-up statements share: argument 0 is the menu (0 to 255) or pop-up
// (0 to 254), argument 1 the item (below the menu's item count); other values are the range
// error. The statements work on the menu tables of the input devices and do nothing without
// them.
class ScriptMenuCommand : public Command {
 protected:
  explicit ScriptMenuCommand(bool popup) : popup_(popup) {}

  void SetFunction();
  void SetSubmenu();
  void AddItem();
  void SetChecked();
  void SetEnabled();
  void GetText();
  void SetText();

 private:
  MenuItems* MenuArg(size_t i) const;
  // The item of arguments 0 and 1; unbound without menu tables.
  MenuItem ItemArg() const;
  // A new menu-bar menu becomes the main window's bar when it has none.
  void ShowAsMenuBar(const MenuItems& menu) const;
  void Log(const std::string& note) const;

  bool popup_;
};

// Command class 23: the main window's menu bar and its drop-down menus (statements/Menu.def).
class MenuComand final : public ScriptMenuCommand {
 public:
  MenuComand() : ScriptMenuCommand(false) {}
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<MenuComand>& Handlers();
  void GetCommand();
};

// Command class 22: pop-up menus, shown at the cursor (statements/Popup.def).
class PopupCommand final : public ScriptMenuCommand {
 public:
  PopupCommand() : ScriptMenuCommand(true) {}
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<PopupCommand>& Handlers();
  void GetCommand();
  void Show();
};

// Install the commands of classes 23 and 22 and tie the run loop's menu and pop-up hooks to the
// menu tables of the input devices.
void InstallMenuComand();
void InstallPopupCommand();
