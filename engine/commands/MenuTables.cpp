/*
 * Packs menu and position into each item's command id, and unpacks a chosen id to find the item
 * and its script function. Items refer to functions by a number into a shared list of names. Names
 * are only ever appended to that list, so a number once given out stays valid.
 */
#include "engine/commands/MenuTables.h"

#include <algorithm>

#include "engine/script/ScriptRuntime.h"

namespace {

constexpr uint32_t kEngineCommands[] = {1, 2, 5, 100, 101, 10029};

}  // namespace

bool MenuTables::IsEngineCommand(uint32_t id) {
  return std::find(std::begin(kEngineCommands), std::end(kEngineCommands), id) !=
         std::end(kEngineCommands);
}

// 32868 becomes 100; smaller ids, -1 included, pass unchanged.
int32_t MenuTables::ScriptMenuId(int32_t commandId) {
  return commandId >= static_cast<int32_t>(kMovedIdBase)
             ? commandId - static_cast<int32_t>(kMovedIdBase)
             : commandId;
}

// The next position is the item count. A position of 64 in menu 3 would give 3 × 64 + 64 = 256,
// the id of menu 4's first item.
bool MenuTables::NextPosition(const MenuItems& items, const char* kind, int32_t index,
                              int32_t& position, std::string& note) {
  position = items.count.Get();
  if (position < kItemsPerMenu) return true;
  note = std::string(kind) + " " + std::to_string(index) +
         " holds 64 items already: the item is not added";
  return false;
}

bool MenuTables::AddMenuItem(int32_t menu, const std::string& text, std::string& note) {
  MenuItems& items = Menu(menu);
  int32_t position = 0;
  if (!NextPosition(items, "menu", menu, position, note)) return false;
  // Menu 1, position 36 gives 100, which is an engine command, so that item carries 32768 + 100 =
  // 32868.
  uint32_t id = static_cast<uint32_t>(menu * kItemsPerMenu + position);
  if (IsEngineCommand(id)) {
    note = "menu item " + std::to_string(menu) + ":" + std::to_string(position) +
           " would carry the engine's command id " + std::to_string(id) + ": it carries " +
           std::to_string(kMovedIdBase + id) + " in the window instead";
    id += kMovedIdBase;
  }
  return items.Add(text, id);
}

// No engine check is needed: these ids run from 16384 to 32703, above the engine's commands and
// below the moved ids.
bool MenuTables::AddPopupItem(int32_t popup, const std::string& text, std::string& note) {
  PopupMenuItems& items = Popup(popup);
  int32_t position = 0;
  if (!NextPosition(items, "pop-up", popup, position, note)) return false;
  return items.Add(text, kPopupIdBase + static_cast<uint32_t>(popup * kItemsPerMenu + position));
}

void MenuTables::SetFunction(MenuItem item, const std::string& name) {
  if (name.empty()) {
    (void)item.tag.Set(0);
    return;
  }
  auto it = std::find(functions_.begin(), functions_.end(), name);
  // The iterator is taken anew from insert, because growing the vector invalidates the old one.
  if (it == functions_.end()) it = functions_.insert(functions_.end(), name);
  (void)item.tag.Set(static_cast<uintptr_t>(it - functions_.begin()) + 1);
}

Script* MenuTables::FunctionOf(MenuItem item, uint32_t commandId) {
  // The item must carry the id itself: an engine command whose id equals a script item's place
  // runs no script function.
  if (item.id.Get() != static_cast<int32_t>(commandId)) return nullptr;
  const uintptr_t tag = item.tag.Get();
  if (tag == 0 || tag > functions_.size()) return nullptr;
  // By name: a script that the table let go since is loaded again.
  return Runtime().scripts.TryLoad(functions_[tag - 1]);
}

// The place comes from the unpacked id, but the item is compared with the raw one. 32868 and 100
// both lead to menu 1, position 36; only 32868 matches the item there, while 100 is the engine's
// and gives null.
Script* MenuTables::MenuFunctionFor(int32_t commandId) {
  const int32_t id = ScriptMenuId(commandId);
  if (commandId < 0 || IsPopupCommand(static_cast<uint32_t>(commandId)) ||
      id >= kMenuCount * kItemsPerMenu) {
    return nullptr;
  }
  return FunctionOf(Menu(id / kItemsPerMenu).GetItem(id % kItemsPerMenu),
                    static_cast<uint32_t>(commandId));
}

Script* MenuTables::PopupFunctionFor(int32_t commandId) {
  if (commandId < 0 || !IsPopupCommand(static_cast<uint32_t>(commandId))) return nullptr;
  const int32_t id = commandId - static_cast<int32_t>(kPopupIdBase);
  // Pop-up ids leave room for 256 menus but there are 255, so the last 64 ids would index past the
  // array.
  if (id >= kPopupCount * kItemsPerMenu) return nullptr;
  return FunctionOf(Popup(id / kItemsPerMenu).GetItem(id % kItemsPerMenu),
                    static_cast<uint32_t>(commandId));
}
