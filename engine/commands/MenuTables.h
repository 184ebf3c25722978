#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pmx47/window/MenuItems.h"

class Script;

// The menus that scripts build: 256 menus of the menu bar (menu 0 is the bar the engine builds
// at start-up, menu 1 its first drop-down) and 255 pop-up menus (pop-up 0 is the one that is
// shown; the others serve as its sub-menus). Each item may be tied to a script function, which
// the run loop runs before the next statement once the player chooses the item.
//
// Command ids: a menu item's is menu × 64 + position, a pop-up item's 0x4000 + pop-up × 64 +
// position, from the position when the item was added. Two rules keep them apart from each
// other and from the engine's own menu commands (screenshot 1, settings 2, close 5, save slots
// 100, load slots 101, debugger 10029), which the window procedure acts on by id:
//  - a menu item whose id would be one of those carries 0x8000 + that id in the window instead,
//    and its choice reads as the id it would have had;
//  - a menu holds at most 64 items: more would take the next menu's ids, and are refused.
// Both are logged. Script thread, and the window thread when it shows them.
class MenuTables {
 public:
  static constexpr int32_t kMenuCount = 256;
  static constexpr int32_t kPopupCount = 255;
  static constexpr int32_t kItemsPerMenu = 64;
  static constexpr uint32_t kPopupIdBase = 0x4000;
  static constexpr uint32_t kMovedIdBase = 0x8000;

  MenuItems& Menu(int32_t index) { return menus_[static_cast<size_t>(index)]; }
  const MenuItems& Menu(int32_t index) const { return menus_[static_cast<size_t>(index)]; }
  PopupMenuItems& Popup(int32_t index) { return popups_[static_cast<size_t>(index)]; }

  // The window command ids that the engine's own menu items carry.
  static bool IsEngineCommand(uint32_t id);
  // A window command id of a pop-up item (the rest are the menu bar's and the engine's).
  static bool IsPopupCommand(uint32_t id) { return id >= kPopupIdBase && id < kMovedIdBase; }
  // The id a script sees for a window command id of the menu bar.
  static int32_t ScriptMenuId(int32_t commandId);

  // Appends an item to a menu (or pop-up) with its command id; false, with the reason in
  // `note`, when it is refused. `note` also says when the id was moved.
  bool AddMenuItem(int32_t menu, const std::string& text, std::string& note);
  bool AddPopupItem(int32_t popup, const std::string& text, std::string& note);

  // Ties an item to the script function of that name (empty: unties it).
  void SetFunction(MenuItem item, const std::string& name);
  // The function of the item that a window command id names; null when the id names no item of
  // these menus (the engine's own items among them) or the item has no function.
  Script* MenuFunctionFor(int32_t commandId);
  Script* PopupFunctionFor(int32_t commandId);

 private:
  // The position of a menu's next item; false (with the reason) when it is full.
  static bool NextPosition(const MenuItems& items, const char* kind, int32_t index,
                           int32_t& position, std::string& note);
  Script* FunctionOf(MenuItem item, uint32_t commandId);

  std::array<MenuItems, kMenuCount> menus_;
  std::array<PopupMenuItems, kPopupCount> popups_;
  // The function names that items are tied to; an item's data word is 1 + its name's index.
  std::vector<std::string> functions_;
};
