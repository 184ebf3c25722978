/*
 * Stands in for a user at an open settings sheet by sending the window messages that clicks, drags
 * and choices would cause, and reads the controls back by messages too. A caller turns to a page
 * with Page() and passes the returned handle, with a control id, to the other methods. Ok() or
 * Cancel() comes last, since both press a button of the sheet itself. The struct keeps no state
 * besides the window system and the sheet's handle.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/shell/ButtonPage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"

// What a player does in the sheet: turn to a page, click, drag, choose; then OK or Cancel. A
// display-less host cannot wait, so a sheet that the player leaves open there is cancelled at
// once.
struct SettingsPlayer {
  kvr::ui::WindowSystem& system;
  kvr::ui::Hwnd sheet = 0;

  // The page is selected first, so the handle asked for next belongs to it. The index counts the
  // sheet's present pages from 0; it is not a template id.
  kvr::ui::Hwnd Page(int32_t index) const {
    (void)system.SendMessage(sheet, kvr::ui::PSM_SETCURSEL, static_cast<uintptr_t>(index), 0);
    return static_cast<kvr::ui::Hwnd>(
        system.SendMessage(sheet, kvr::ui::PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  kvr::ui::Hwnd Item(kvr::ui::Hwnd page, int32_t id) const { return system.GetDlgItem(page, id); }
  bool Checked(kvr::ui::Hwnd page, int32_t id) const {
    return system.SendMessage(Item(page, id), kvr::ui::BM_GETCHECK, 0, 0) == kvr::ui::BST_CHECKED;
  }
  bool Enabled(kvr::ui::Hwnd page, int32_t id) const { return system.IsEnabled(Item(page, id)); }
  int32_t Position(kvr::ui::Hwnd page, int32_t id) const {
    return static_cast<int32_t>(system.SendMessage(Item(page, id), kvr::ui::TBM_GETPOS, 0, 0));
  }
  void Click(kvr::ui::Hwnd page, int32_t id) const {
    (void)system.SendMessage(Item(page, id), kvr::ui::BM_CLICK, 0, 0);
  }
  // A drag of the slider's thumb to the position.
  void Drag(kvr::ui::Hwnd page, int32_t id, int32_t position) const {
    // Setting a slider's position by message does not notify its parent, so the scroll message
    // that a real drag would cause is sent to the page as well. It carries the position in the
    // high word of wParam, which leaves 16 bits for it.
    const kvr::ui::Hwnd slider = Item(page, id);
    (void)system.SendMessage(slider, kvr::ui::TBM_SETPOS, 1, position);
    (void)system.SendMessage(
        page, kvr::ui::WM_HSCROLL,
        kvr::ui::MakeWParam(kvr::ui::TB_THUMBTRACK, static_cast<uint32_t>(position)),
        static_cast<intptr_t>(slider));
  }
  void Choose(kvr::ui::Hwnd page, int32_t id, int32_t index) const {
    // CB_SETCURSEL raises no CBN_SELCHANGE either, so without the second message the page would
    // not learn of the choice.
    const kvr::ui::Hwnd box = Item(page, id);
    (void)system.SendMessage(box, kvr::ui::CB_SETCURSEL, static_cast<uintptr_t>(index), 0);
    (void)system.SendMessage(page, kvr::ui::WM_COMMAND,
                             kvr::ui::MakeWParam(static_cast<uint32_t>(id), kvr::ui::CBN_SELCHANGE),
                             static_cast<intptr_t>(box));
  }
  int32_t Selection(kvr::ui::Hwnd page, int32_t id) const {
    return static_cast<int32_t>(system.SendMessage(Item(page, id), kvr::ui::CB_GETCURSEL, 0, 0));
  }
  int32_t Count(kvr::ui::Hwnd page, int32_t id) const {
    return static_cast<int32_t>(system.SendMessage(Item(page, id), kvr::ui::CB_GETCOUNT, 0, 0));
  }
  void SelectRow(kvr::ui::Hwnd page, int32_t row) const {
    kvr::ui::ListItemRecord select;
    // The mask names the bits to change, so only the selected state is touched.
    select.state = select.stateMask = kvr::ui::LVIS_SELECTED;
    (void)system.SendMessage(Item(page, ButtonPage::kListId), kvr::ui::LVM_SETITEMSTATE,
                             static_cast<uintptr_t>(row), reinterpret_cast<intptr_t>(&select));
  }
  std::string Cell(kvr::ui::Hwnd page, int32_t row, int32_t column) const {
    // The zeroed buffer reads as an empty string if the list writes no text into it.
    char text[64] = {};
    kvr::ui::ListItemRecord cell;
    cell.mask = kvr::ui::LVIF_TEXT;
    cell.item = row;
    cell.subItem = column;
    cell.text = text;
    cell.textMax = sizeof(text);
    (void)system.SendMessage(Item(page, ButtonPage::kListId), kvr::ui::LVM_GETITEM, 0,
                             reinterpret_cast<intptr_t>(&cell));
    return text;
  }
  // The sheet's tab texts, in order.
  std::vector<std::string> Tabs() const {
    const kvr::ui::Hwnd tab = system.GetDlgItem(sheet, kvr::ui::kSheetTabId);
    std::vector<std::string> texts;
    const auto count = system.SendMessage(tab, kvr::ui::TCM_GETITEMCOUNT, 0, 0);
    for (intptr_t i = 0; i < count; ++i) {
      // A fresh buffer for each tab keeps one tab's text from showing up as the next one's.
      char text[64] = {};
      kvr::ui::TabItemRecord item;
      item.mask = kvr::ui::TCIF_TEXT;
      item.text = text;
      item.textMax = sizeof(text);
      (void)system.SendMessage(tab, kvr::ui::TCM_GETITEM, static_cast<uintptr_t>(i),
                               reinterpret_cast<intptr_t>(&item));
      texts.emplace_back(text);
    }
    return texts;
  }
  void Ok() const { Click(sheet, kvr::ui::IDOK); }
  void Cancel() const { Click(sheet, kvr::ui::IDCANCEL); }
};
