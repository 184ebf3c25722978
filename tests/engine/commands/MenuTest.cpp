// Menu-bar and pop-up statements on the menus of a display-less window system: command ids, the
// run loop's hooks that run an item's function (the window procedure's part is played by
// setting the pending ids as it does), reading a choice without a function, ids that would
// collide with the engine's own menu commands, and full menus.
#include <gtest/gtest.h>

#include "tests/engine/commands/InputTestFixture.h"

namespace {

namespace ui = kvr::ui;

class MenuTest : public InputTest {
 protected:
  // The window command id of an item, as the window procedure receives it.
  uint32_t IdOf(MenuItems& menu, int32_t position) {
    const auto info = windows.GetMenuItem(menu.GetHandle(), position);
    return info ? info->id : 0;
  }
  // The script function "menufn.spt" counts its runs in n and answers with k in j.
  void AssembleCountingFunction() { Assemble("menufn.spt", "n += 1\nj = k\nreturn"); }
  ScriptRuntime& rt = Runtime();
};

TEST_F(MenuTest, ItemsCarryIdsFromTheirMenuAndPosition) {
  RunSource(
      "Menu.MenuAddItem(2, \"a\")\nMenu.MenuAddItem(2, \"b\")\nMenu.MenuAddItem(2, \"c\")\n"
      "Popup.PopupAddItem(1, \"x\")\nPopup.PopupAddItem(1, \"y\")");
  EXPECT_EQ(IdOf(menus.Menu(2), 2), 130u);
  EXPECT_EQ(IdOf(menus.Popup(1), 1), 0x4000u + 65);
  EXPECT_FALSE(windows.IsPopupMenu(menus.Menu(2).GetHandle()));
  EXPECT_TRUE(windows.IsPopupMenu(menus.Popup(1).GetHandle()));
}

TEST_F(MenuTest, AChoiceWithoutAFunctionWaitsForTheScriptToReadIt) {
  RunSource("Menu.MenuAddItem(2, \"a\")\nMenu.MenuAddItem(2, \"b\")\nMenu.MenuAddItem(2, \"c\")");
  rt.pendingMenuCommand = 130;
  // Statements run meanwhile; the run loop's check is cheap again at once.
  RunSource("i = 1\nj = 2\nk = 3");
  EXPECT_EQ(rt.pendingMenuCommand, -1);
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), 130);
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), -1);
  // A choice the run loop has not seen yet reads the same; browsing the bar reads -2.
  rt.pendingMenuCommand = 129;
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), 129);
  rt.pendingMenuCommand = -2;
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), -2);
}

TEST_F(MenuTest, AMenuFunctionRunsBeforeTheNextStatement) {
  AssembleCountingFunction();
  RunSource(
      "Menu.MenuAddItem(2, \"a\")\nMenu.MenuAddItem(2, \"b\")\n"
      "Menu.MenuSetFunction(2, 1, \"%s.spt\", \"menufn\")");
  rt.pendingMenuCommand = 2 * 64 + 1;
  // The function runs before the first statement (it sees k = 0); the scripts were unloaded in
  // between, so it is loaded again by its name.
  RunRows({{"k = 4\nk = 5", "n=1 j=0 k=5"}});
  EXPECT_EQ(rt.pendingMenuCommand, -1);
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), -1);
  // Untied by an empty name: the choice is read instead.
  RunSource("Menu.MenuSetFunction(2, 1, \"\")");
  rt.pendingMenuCommand = 2 * 64 + 1;
  RunRows({{"k = 4", "n=0"}});
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), 2 * 64 + 1);
}

TEST_F(MenuTest, APopupFunctionRunsAndAChoiceWithoutOneWaitsToBeRead) {
  AssembleCountingFunction();
  RunSource(
      "Popup.PopupAddItem(1, \"x\")\nPopup.PopupAddItem(1, \"y\")\n"
      "Popup.PopupSetFunction(1, 1, \"menufn.spt\")");
  rt.pendingPopupCommand = 0x4000 + 65;
  RunRows({{"k = 9\nPopup.PopupGetCommand()", "n=1 RI=-1"}});
  // Without a function the choice waits for the script, however many statements run first; the
  // run loop's check is cheap again at once. It is read once.
  rt.pendingPopupCommand = 0x4000 + 64;
  RunSource("i = 1\nj = 2");
  EXPECT_EQ(rt.pendingPopupCommand, -1);
  EXPECT_EQ(IntResult("Popup.PopupGetCommand()"), 64);
  EXPECT_EQ(IntResult("Popup.PopupGetCommand()"), -1);
  // A newer choice that runs its function takes the waiting one's place; untying any item drops
  // a waiting choice.
  rt.pendingPopupCommand = 0x4000 + 64;
  RunSource("i = 1");
  rt.pendingPopupCommand = 0x4000 + 65;
  RunRows({{"k = 9\nPopup.PopupGetCommand()", "n=1 RI=-1"}});
  rt.pendingPopupCommand = 0x4000 + 64;
  RunSource("i = 1\nPopup.PopupSetFunction(1, 1, \"\")");
  EXPECT_EQ(IntResult("Popup.PopupGetCommand()"), -1);
  // Its own function reads it while it runs: the pop-up's number and position.
  Assemble("reader.spt", "i = int(Popup.PopupGetCommand())\nreturn");
  RunSource("Popup.PopupSetFunction(1, 0, \"reader.spt\")");
  rt.pendingPopupCommand = 0x4000 + 64;
  RunRows({{"k = 1", "i=64"}});
  EXPECT_EQ(rt.pendingPopupCommand, -1);
}

TEST_F(MenuTest, PopupChoicesAreServedBeforeMenuChoices) {
  // The pop-up's function is entered first; the menu's function then runs before its first
  // statement (the run loop serves choices before every statement of every run), so the pop-up's
  // statement comes last. Served the other way round, the menu's would.
  Assemble("first.spt", "k = 1\nreturn");
  Assemble("second.spt", "k = 2\nreturn");
  RunSource(
      "Menu.MenuAddItem(3, \"m\")\nMenu.MenuSetFunction(3, 0, \"second.spt\")\n"
      "Popup.PopupAddItem(0, \"p\")\nPopup.PopupSetFunction(0, 0, \"first.spt\")");
  rt.pendingMenuCommand = 3 * 64;
  rt.pendingPopupCommand = 0x4000;
  RunRows({{"i = 0", "k=1"}});
  EXPECT_EQ(rt.pendingMenuCommand, -1);
  EXPECT_EQ(rt.pendingPopupCommand, -1);
}

TEST_F(MenuTest, TheFirstMenuItemMakesItsMenuTheBarWithoutResizingTheGame) {
  EXPECT_EQ(windows.GetMenu(mainWindow.GetHwnd()), 0u);
  RunSource("Menu.MenuAddItem(3, \"m\")");
  EXPECT_EQ(windows.GetMenu(mainWindow.GetHwnd()), menus.Menu(3).GetHandle());
  const ui::WindowRect client = windows.GetClientRect(mainWindow.GetHwnd());
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  // A later menu does not replace it.
  RunSource("Menu.MenuAddItem(4, \"n\")");
  EXPECT_EQ(windows.GetMenu(mainWindow.GetHwnd()), menus.Menu(3).GetHandle());
}

TEST_F(MenuTest, ItemStatesTextsAndSubmenus) {
  RunSource(
      "Menu.MenuAddItem(5, \"top\")\nMenu.MenuAddItem(6, \"inner\")\n"
      "Menu.MenuSetSubmenu(5, 0, 6)\nMenu.MenuSetChecked(6, 0, true)\n"
      "Menu.MenuSetEnabled(6, 0, false)\nMenu.MenuSetText(6, 0, \"renamed\")\n"
      "Menu.MenuGetText(6, 0, s)\n"
      "Popup.PopupAddItem(0, \"p\")\nPopup.PopupAddItem(2, \"q\")\nPopup.PopupSetSubmenu(0, 0, 2)\n"
      "Popup.PopupSetText(2, 0, \"r\")\nPopup.PopupGetText(2, 0, sa[0])\n"
      "Popup.PopupSetChecked(2, 0, true)\nPopup.PopupSetEnabled(2, 0, false)");
  Expect("s=renamed sa[0]=r");
  const auto top = windows.GetMenuItem(menus.Menu(5).GetHandle(), 0);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->subMenu, menus.Menu(6).GetHandle());
  const auto inner = windows.GetMenuItem(menus.Menu(6).GetHandle(), 0);
  ASSERT_TRUE(inner);
  EXPECT_TRUE(inner->checked);
  EXPECT_TRUE(inner->grayed);
  const auto popupItem = windows.GetMenuItem(menus.Popup(2).GetHandle(), 0);
  ASSERT_TRUE(popupItem);
  EXPECT_TRUE(popupItem->checked && popupItem->grayed);
  EXPECT_EQ(windows.GetMenuItem(menus.Popup(0).GetHandle(), 0)->subMenu,
            menus.Popup(2).GetHandle());
}

TEST_F(MenuTest, ShowingThePopupAsksTheWindowForPopupZero) {
  RunSource("Popup.PopupShow()");
  EXPECT_TRUE(shownPopups.empty());  // no pop-up 0 yet
  RunSource("Popup.PopupAddItem(0, \"p\")\nPopup.PopupShow()\nk = 1");
  ASSERT_EQ(shownPopups.size(), 1u);
  EXPECT_EQ(shownPopups[0], menus.Popup(0).GetHandle());
  Expect("k=1");  // the statement goes on at once
}

TEST_F(MenuTest, ItemsThatWouldCarryTheEnginesCommandIdsAreMovedAndKeepTheirFunction) {
  // The engine's bar: File (a drop-down), capture (1), exit (5).
  menus.Menu(0).Add("File", 0);
  menus.Menu(0).Add("Capture", 1);
  menus.Menu(0).Add("Exit", 5);
  for (int i = 0; i < 36; ++i) menus.Menu(1).Add("slot", static_cast<uint32_t>(64 + i));
  AssembleCountingFunction();
  RunSource(
      "Menu.MenuAddItem(0, \"three\")\nMenu.MenuAddItem(0, \"four\")\nMenu.MenuAddItem(0, "
      "\"five\")\n"
      "Menu.MenuSetFunction(0, 5, \"menufn.spt\")\n"
      "Menu.MenuAddItem(1, \"save\")\nMenu.MenuAddItem(1, \"load\")");
  EXPECT_EQ(IdOf(menus.Menu(0), 3), 3u);
  EXPECT_EQ(IdOf(menus.Menu(0), 5), 0x8000u + 5);
  EXPECT_EQ(IdOf(menus.Menu(1), 36), 0x8000u + 100);
  EXPECT_EQ(IdOf(menus.Menu(1), 37), 0x8000u + 101);
  // Logged, one line an item.
  int logged = 0;
  for (const auto& row : debugger.rows) logged += row.text.find("command id") != std::string::npos;
  EXPECT_EQ(logged, 3);
  // The engine's exit item (5) runs no script function...
  rt.pendingMenuCommand = 5;
  RunRows({{"k = 1", "n=0"}});
  EXPECT_EQ(IntResult("Menu.MenuGetCommand()"), 5);
  // ...the moved item does, and reads as the id it would have had.
  rt.pendingMenuCommand = 0x8000 + 5;
  RunRows({{"k = 1", "n=1"}});
  RunSource("Menu.MenuSetFunction(0, 5, \"\")");
  rt.pendingMenuCommand = 0x8000 + 5;
  EXPECT_EQ(IntResult("k = 1\nMenu.MenuGetCommand()"), 5);
  EXPECT_TRUE(MenuTables::IsEngineCommand(10029));
  EXPECT_FALSE(MenuTables::IsPopupCommand(0x8000 + 5));
  EXPECT_TRUE(MenuTables::IsPopupCommand(0x4000));
}

TEST_F(MenuTest, AMenuHoldsAtMostSixtyFourItems) {
  RunSource(
      "i = 0\nwhile (i < 66) {\n  Menu.MenuAddItem(7, \"item\")\n  Popup.PopupAddItem(7, \"p\")\n"
      "  i += 1\n}");
  EXPECT_EQ(menus.Menu(7).count.Get(), 64);
  EXPECT_EQ(menus.Popup(7).count.Get(), 64);
  EXPECT_EQ(IdOf(menus.Menu(7), 63), 7u * 64 + 63);
  // Nothing took menu 8's first id.
  EXPECT_EQ(menus.MenuFunctionFor(8 * 64), nullptr);
  int refused = 0;
  for (const auto& row : debugger.rows) refused += row.text.find("64 items") != std::string::npos;
  EXPECT_EQ(refused, 4);
}

TEST_F(MenuTest, MenuAndItemNumbersOutsideTheirRangesAreFatal) {
  const std::pair<const char*, const char*> cases[] = {
      {"Menu.MenuAddItem(256, \"x\")", "現在の値は 256 です"},
      {"Popup.PopupAddItem(255, \"x\")", "現在の値は 255 です"},
      {"Menu.MenuAddItem(1, \"x\")\nMenu.MenuSetChecked(1, 1, true)", "現在の値は 1 です"},
  };
  for (const auto& [source, message] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EXIT(RunSource(source), ::testing::ExitedWithCode(255), message);
  }
}

TEST_F(MenuTest, EveryStatementHasAHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Menu), 256 - 8);
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Popup), 256 - 9);
}

}  // namespace
