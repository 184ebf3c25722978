/*
 * Runs a dialog page where a list of actions is edited through two combo boxes, with the list's
 * cell texts as the working state. Init fills the boxes with names and the rows with the current
 * assignment. Selecting a row leads to Notify, which moves the boxes to that row's names; a choice
 * in a box leads to Command, which writes the name into the cell. Destroy turns the texts back
 * into box positions and leaves them in the edit's choices.
 */
#include "engine/shell/ButtonPage.h"

#include "engine/commands/KeyAssignPage.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"

namespace ui = kvr::ui;

namespace {

// Names are added by rising index, and Destroy later hands on box positions as the choices.
void Fill(ComboBox& box, const std::string& (*name)(int32_t), int32_t count) {
  for (int32_t i = 0; i < count; ++i) (void)box.items.Add(name(i).c_str());
}

}  // namespace

void ButtonPage::Init() {
  (void)list_.Attach(Item(kListId));
  (void)keyBox_.Attach(Item(kKeyBoxId));
  (void)joystickBox_.Attach(Item(kJoystickBoxId));
  // The boxes need their names before a row is selected, since SelectFromCell looks up the cell's
  // text in them.
  Fill(keyBox_, &KeyAssignPage::KeyName, KeyAssignPage::kKeyNameCount);
  Fill(joystickBox_, &KeyAssignPage::JoystickName, KeyAssignPage::kJoystickNameCount);
  (void)list_.columns.Add(os::Utf8ToCp932Lossy("種類").c_str(), 150);
  (void)list_.columns.Add(os::Utf8ToCp932Lossy("キーボード").c_str(), 100);
  (void)list_.columns.Add(os::Utf8ToCp932Lossy("ジョイスティック").c_str(), 100);
  (void)list_.extendedStyle.Add(ui::LVS_EX_GRIDLINES | ui::LVS_EX_FULLROWSELECT);
  for (int32_t action = 0; action < KeyAssignPage::kActionCount; ++action) {
    ListItem row = list_.items.Add(KeyAssignPage::ActionName(action).c_str(), 0);
    const auto at = static_cast<size_t>(action);
    // Without a key assignment each row shows the names of index 0, and Destroy then records no
    // choices.
    const int32_t key = values_.keys != nullptr ? values_.keys->keyIndex[at].load() : 0;
    const int32_t joystick = values_.keys != nullptr ? values_.keys->joystickIndex[at].load() : 0;
    (void)row.subItems.SetText(kKeyColumn, KeyAssignPage::KeyName(key).c_str());
    (void)row.subItems.SetText(kJoystickColumn, KeyAssignPage::JoystickName(joystick).c_str());
  }
  (void)list_.items.GetItem(0).select.Set(true);
  // The boxes show row 0 whether or not the list reported its selection.
  SelectFromCell(keyBox_, 0, kKeyColumn);
  SelectFromCell(joystickBox_, 0, kJoystickColumn);
}

void ButtonPage::Notify(const ui::NotifyHeader& header) {
  if (header.id != static_cast<uintptr_t>(kListId) || header.code != ui::LVN_ITEMCHANGED) return;
  // The message also comes when a row loses its selection; with none selected the boxes stay as
  // they are.
  const int32_t row = list_.items.GetSelected().Row();
  if (row < 0) return;
  SelectFromCell(keyBox_, row, kKeyColumn);
  SelectFromCell(joystickBox_, row, kJoystickColumn);
}

void ButtonPage::Command(int32_t id, uint32_t /*code*/) {
  if (id != kKeyBoxId && id != kJoystickBoxId) return;
  ComboBox& box = id == kKeyBoxId ? keyBox_ : joystickBox_;
  ListItem row = list_.items.GetSelected();
  const int32_t chosen = box.items.sel.Get();
  if (row.Row() < 0 || chosen < 0) return;
  (void)row.subItems.SetText(id == kKeyBoxId ? kKeyColumn : kJoystickColumn,
                             box.items.GetItem(chosen).text.Get().c_str());
}

void ButtonPage::Destroy() {
  if (values_.keys == nullptr) return;
  // Pairs are added in action order, so a pair's position is its action. A text that its box lacks
  // gives -1 in that half.
  auto& keys = edit_.choices.keys.emplace();
  for (int32_t action = 0; action < KeyAssignPage::kActionCount; ++action) {
    keys.emplace_back(FindCell(keyBox_, action, kKeyColumn),
                      FindCell(joystickBox_, action, kJoystickColumn));
  }
}

int32_t ButtonPage::FindCell(ComboBox& box, int32_t row, int32_t column) {
  const std::string text = list_.items.GetItem(row).GetSubItem(column).text.Get();
  return box.items.FindByText(text.c_str()).ItemIndex();
}

void ButtonPage::SelectFromCell(ComboBox& box, int32_t row, int32_t column) {
  const int32_t found = FindCell(box, row, column);
  if (found >= 0) (void)box.items.sel.Set(found);
}
