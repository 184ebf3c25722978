#include "engine/shell/ButtonPage.h"

#include <vector>

#include "engine/commands/KeyAssignPage.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

void AddColumn(ui::WindowSystem& system, ui::Hwnd list, int32_t index, const char* utf8,
               int32_t width) {
  std::string text = os::Utf8ToCp932Lossy(utf8);
  ui::ListColumnRecord column;
  column.mask = ui::LVCF_TEXT | ui::LVCF_WIDTH;
  column.width = width;
  column.text = text.data();
  (void)system.SendMessage(list, ui::LVM_INSERTCOLUMN, static_cast<uintptr_t>(index),
                           reinterpret_cast<intptr_t>(&column));
}

void Fill(ui::WindowSystem& system, ui::Hwnd box, const std::string& (*name)(int32_t),
          int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    (void)system.SendMessage(box, ui::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name(i).c_str()));
  }
}

}  // namespace

void ButtonPage::Init() {
  Fill(system_, Item(kKeyBoxId), &KeyAssignPage::KeyName, KeyAssignPage::kKeyNameCount);
  Fill(system_, Item(kJoystickBoxId), &KeyAssignPage::JoystickName,
       KeyAssignPage::kJoystickNameCount);
  const ui::Hwnd list = Item(kListId);
  AddColumn(system_, list, 0, "種類", 150);
  AddColumn(system_, list, kKeyColumn, "キーボード", 100);
  AddColumn(system_, list, kJoystickColumn, "ジョイスティック", 100);
  const uint32_t extended = ui::LVS_EX_GRIDLINES | ui::LVS_EX_FULLROWSELECT;
  (void)system_.SendMessage(list, ui::LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
  for (int32_t action = 0; action < KeyAssignPage::kActionCount; ++action) {
    std::string name = KeyAssignPage::ActionName(action);
    ui::ListItemRecord row;
    row.mask = ui::LVIF_TEXT;
    row.item = action;
    row.text = name.data();
    (void)system_.SendMessage(list, ui::LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&row));
    const auto at = static_cast<size_t>(action);
    const int32_t key = values_.keys != nullptr ? values_.keys->keyIndex[at].load() : 0;
    const int32_t joystick = values_.keys != nullptr ? values_.keys->joystickIndex[at].load() : 0;
    SetCell(action, kKeyColumn, KeyAssignPage::KeyName(key));
    SetCell(action, kJoystickColumn, KeyAssignPage::JoystickName(joystick));
  }
  ui::ListItemRecord select;
  select.state = select.stateMask = ui::LVIS_SELECTED;
  (void)system_.SendMessage(list, ui::LVM_SETITEMSTATE, 0, reinterpret_cast<intptr_t>(&select));
  // The boxes show row 0 whether or not the list reported its selection.
  SelectFromCell(kKeyBoxId, 0, kKeyColumn);
  SelectFromCell(kJoystickBoxId, 0, kJoystickColumn);
}

void ButtonPage::Notify(const ui::NotifyHeader& header) {
  if (header.id != static_cast<uintptr_t>(kListId) || header.code != ui::LVN_ITEMCHANGED) return;
  const int32_t row = SelectedRow();
  if (row < 0) return;
  SelectFromCell(kKeyBoxId, row, kKeyColumn);
  SelectFromCell(kJoystickBoxId, row, kJoystickColumn);
}

void ButtonPage::Command(int32_t id, uint32_t /*code*/) {
  if (id != kKeyBoxId && id != kJoystickBoxId) return;
  const int32_t row = SelectedRow();
  const ui::Hwnd box = Item(id);
  const auto chosen = static_cast<int32_t>(system_.SendMessage(box, ui::CB_GETCURSEL, 0, 0));
  if (row < 0 || chosen < 0) return;
  std::vector<char> text(static_cast<size_t>(system_.SendMessage(
                             box, ui::CB_GETLBTEXTLEN, static_cast<uintptr_t>(chosen), 0)) +
                         1);
  (void)system_.SendMessage(box, ui::CB_GETLBTEXT, static_cast<uintptr_t>(chosen),
                            reinterpret_cast<intptr_t>(text.data()));
  SetCell(row, id == kKeyBoxId ? kKeyColumn : kJoystickColumn, text.data());
}

void ButtonPage::Destroy() {
  if (values_.keys == nullptr) return;
  for (int32_t action = 0; action < KeyAssignPage::kActionCount; ++action) {
    const auto at = static_cast<size_t>(action);
    const int32_t key = Find(kKeyBoxId, Cell(action, kKeyColumn));
    const int32_t joystick = Find(kJoystickBoxId, Cell(action, kJoystickColumn));
    if (key >= 0) values_.keys->keyIndex[at] = key;
    if (joystick >= 0) values_.keys->joystickIndex[at] = joystick;
  }
}

int32_t ButtonPage::SelectedRow() const {
  const ui::Hwnd list = Item(kListId);
  const auto rows = static_cast<int32_t>(system_.SendMessage(list, ui::LVM_GETITEMCOUNT, 0, 0));
  for (int32_t row = 0; row < rows; ++row) {
    if (system_.SendMessage(list, ui::LVM_GETITEMSTATE, static_cast<uintptr_t>(row),
                            ui::LVIS_SELECTED) != 0) {
      return row;
    }
  }
  return -1;
}

std::string ButtonPage::Cell(int32_t row, int32_t column) const {
  char text[64] = {};
  ui::ListItemRecord cell;
  cell.mask = ui::LVIF_TEXT;
  cell.item = row;
  cell.subItem = column;
  cell.text = text;
  cell.textMax = static_cast<int32_t>(sizeof(text));
  (void)system_.SendMessage(Item(kListId), ui::LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&cell));
  return text;
}

void ButtonPage::SetCell(int32_t row, int32_t column, const std::string& text) {
  std::string copy = text;
  ui::ListItemRecord cell;
  cell.mask = ui::LVIF_TEXT;
  cell.item = row;
  cell.subItem = column;
  cell.text = copy.data();
  (void)system_.SendMessage(Item(kListId), ui::LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&cell));
}

int32_t ButtonPage::Find(int32_t boxId, const std::string& text) const {
  if (text.empty()) return -1;
  const auto found = static_cast<int32_t>(
      system_.SendMessage(Item(boxId), ui::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1),
                          reinterpret_cast<intptr_t>(text.c_str())));
  return found < 0 ? -1 : found;
}

void ButtonPage::SelectFromCell(int32_t boxId, int32_t row, int32_t column) {
  const int32_t found = Find(boxId, Cell(row, column));
  if (found >= 0) {
    (void)system_.SendMessage(Item(boxId), ui::CB_SETCURSEL, static_cast<uintptr_t>(found), 0);
  }
}
