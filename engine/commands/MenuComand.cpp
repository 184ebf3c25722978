/*
 * Carries out the menu bar and pop-up statements, which share one base class whose flag selects
 * the set of menus. Handlers find an item from their arguments and change it, through MenuTables
 * where ids or functions are involved. A player's choice arrives as a command id in the runtime's
 * pending or unserved field; GetCommand takes it from there and clears both. Installing also gives
 * the run loop a hook that finds the script function for a chosen id.
 */
#include "engine/commands/MenuComand.h"

#include "engine/commands/InputDevices.h"
#include "engine/commands/MenuTables.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/ui/WindowSystem.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

MenuTables* Tables() {
  return TheInputDevices().menus;
}

}  // namespace

// ---- Shared statements ----------------------------------------------------------------------

MenuItems* ScriptMenuCommand::MenuArg(size_t i) const {
  // The tables are checked before the index is read, so without them a wrong index raises no range
  // error.
  MenuTables* tables = Tables();
  if (tables == nullptr) return nullptr;
  if (popup_) return &tables->Popup(GetIntArgInRange(i, MenuTables::kPopupCount, 0));
  return &tables->Menu(GetIntArgInRange(i, MenuTables::kMenuCount, 0));
}

// The limit is the menu's current item count, so an index is accepted only for an item already
// added. The item comes back by value, but setting its fields changes the one in the menu.
MenuItem ScriptMenuCommand::ItemArg() const {
  MenuItems* menu = MenuArg(0);
  if (menu == nullptr) return MenuItem();
  return menu->GetItem(GetIntArgInRange(1, menu->count.Get(), 0));
}

void ScriptMenuCommand::Log(const std::string& note) const {
  LogRuntimeDetail(script->name, note);
  Runtime().debugger->AddSystemMessage(script->name, note, script->CurrentLine());
}

// The script is loaded before the item is tied to it. An empty name skips the load and unties the
// item.
void ScriptMenuCommand::SetFunction() {
  MenuItem item = ItemArg();
  MenuTables* tables = Tables();
  if (tables == nullptr) return;
  const std::string name = script->FormatString(2);
  if (!name.empty()) Runtime().scripts.Load(name);
  tables->SetFunction(item, name);
  // A choice still waiting from before is dropped, so it can't run the function just tied or be
  // read by GetCommand. -1 stands for no choice.
  ScriptRuntime& rt = Runtime();
  if (popup_) {
    rt.pendingPopupCommand = -1;
    rt.unservedPopupCommand = -1;
  } else {
    rt.pendingMenuCommand = -1;
    rt.unservedMenuCommand = -1;
  }
}

// Argument 2 picks the sub-menu from the same set as the item: pop-ups nest in pop-ups, menus in
// menus.
void ScriptMenuCommand::SetSubmenu() {
  MenuItem item = ItemArg();
  MenuTables* tables = Tables();
  if (tables == nullptr) return;
  const MenuItems& sub = popup_ ? static_cast<const MenuItems&>(tables->Popup(
                                      GetIntArgInRange(2, MenuTables::kPopupCount, 0)))
                                : tables->Menu(GetIntArgInRange(2, MenuTables::kMenuCount, 0));
  (void)item.SetSubMenu(sub);
}

void ScriptMenuCommand::AddItem() {
  MenuTables* tables = Tables();
  if (tables == nullptr) return;
  const int32_t index =
      GetIntArgInRange(0, popup_ ? MenuTables::kPopupCount : MenuTables::kMenuCount, 0);
  const std::string text = GetStringArg(1);
  std::string note;
  const bool added =
      popup_ ? tables->AddPopupItem(index, text, note) : tables->AddMenuItem(index, text, note);
  // A note doesn't mean failure: an item added under a moved id brings one too. That is why it is
  // logged apart from the test of the result.
  if (!note.empty()) Log(note);
  if (added && !popup_) ShowAsMenuBar(tables->Menu(index));
}

// The first menu to gain an item while the window has no bar becomes the bar. Later calls leave
// the bar in place and only redraw it.
void ScriptMenuCommand::ShowAsMenuBar(const MenuItems& menu) const {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  const input::WindowId window = TheInputDevices().MainWindowId();
  if (system == nullptr || window == 0) return;
  // The client size is measured before the bar goes in and set again afterwards. If a bar 20 high
  // cut a client area of 600 to 580, the last call would bring it back to 600.
  if (system->GetMenu(window) == 0) {
    // The bar must not take the game's picture any room.
    const kvr::ui::WindowRect client = system->GetClientRect(window);
    (void)system->SetMenu(window, menu.GetHandle());
    (void)system->SetClientSize(window, client.right - client.left, client.bottom - client.top);
  }
  (void)system->DrawMenuBar(window);
}

void ScriptMenuCommand::SetChecked() {
  (void)ItemArg().checked.Set(GetBoolArg(2));
}

void ScriptMenuCommand::SetEnabled() {
  (void)ItemArg().enabled.Set(GetBoolArg(2));
}

// The text is written back into argument 2, not into the runtime's string result.
void ScriptMenuCommand::GetText() {
  MenuItem item = ItemArg();
  SetStringArg(2, item.text.Get());
}

void ScriptMenuCommand::SetText() {
  (void)ItemArg().text.Set(GetStringArg(2).c_str());
}

// ---- The menu bar ---------------------------------------------------------------------------

const StatementHandlers<MenuComand>& MenuComand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<MenuComand> table(spt::CommandClass::Menu);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&MenuComand::handler>(opcode);
#include "engine/script/statements/Menu.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult MenuComand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

// The exchange reads and clears in one step, so a choice arriving from another thread in between
// is not lost. The unserved id is cleared even when a newer choice wins, so it can't turn up at a
// later call.
void MenuComand::GetCommand() {
  ScriptRuntime& rt = Runtime();
  // A newer choice first; else one that the run loop found no function for.
  int32_t id = rt.pendingMenuCommand.exchange(-1);
  if (id < 0 && rt.unservedMenuCommand >= 0) id = rt.unservedMenuCommand;
  rt.unservedMenuCommand = -1;
  // Undoes a moved id, and lets -1 through unchanged.
  Results().resultInt = MenuTables::ScriptMenuId(id);
}

// ---- Pop-up menus ---------------------------------------------------------------------------

const StatementHandlers<PopupCommand>& PopupCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<PopupCommand> table(spt::CommandClass::Popup);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&PopupCommand::handler>(opcode);
#include "engine/script/statements/Popup.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult PopupCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void PopupCommand::GetCommand() {
  ScriptRuntime& rt = Runtime();
  // A newer choice first; else one that the run loop found no function for.
  int32_t id = rt.pendingPopupCommand.exchange(-1);
  if (id < 0 && rt.unservedPopupCommand >= 0) id = rt.unservedPopupCommand;
  rt.unservedPopupCommand = -1;
  // Item 3 of pop-up 2 has id 16384 + 2 × 64 + 3 = 16515 and reads as 131. The -1 is kept apart
  // because subtracting the base would turn it into another negative number.
  Results().resultInt = id < 0 ? -1 : id - static_cast<int32_t>(MenuTables::kPopupIdBase);
}

// Shows pop-up 0 only; the others appear as its sub-menus. Nothing happens while it has no handle
// or no show function is set.
void PopupCommand::Show() {
  const InputDevices& devices = TheInputDevices();
  if (devices.menus == nullptr || !devices.showPopup) return;
  const uint32_t menu = devices.menus->Popup(0).GetHandle();
  if (menu != 0) devices.showPopup(menu);
}

// ---- Installing -----------------------------------------------------------------------------

namespace {

MenuComand gMenuComand;
PopupCommand gPopupCommand;

}  // namespace

void InstallMenuComand() {
  ScriptRuntime& rt = Runtime();
  // The tables are looked up at each call, not at installation, so the input devices may get or
  // change them later.
  rt.menuScriptFor = [](int32_t id) { return Tables() ? Tables()->MenuFunctionFor(id) : nullptr; };
  rt.SetCommand(static_cast<int>(spt::CommandClass::Menu), &gMenuComand);
}

void InstallPopupCommand() {
  ScriptRuntime& rt = Runtime();
  rt.popupScriptFor = [](int32_t id) {
    return Tables() ? Tables()->PopupFunctionFor(id) : nullptr;
  };
  rt.SetCommand(static_cast<int>(spt::CommandClass::Popup), &gPopupCommand);
}
