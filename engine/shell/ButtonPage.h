#pragma once

#include <cstdint>
#include <string>

#include "engine/shell/SettingsPages.h"
#include "pmx47/window/ComboBox.h"
#include "pmx47/window/ListView.h"

// Dialog 108 "ボタン割り当て": one row per game action with its key and joystick names, and two
// boxes to choose them for the selected row. The rows keep the choices until the sheet closes;
// OK writes them to the key assignment. A row whose index has no name shows an empty cell and
// keeps its index.
class ButtonPage final : public SettingsPage {
 public:
  static constexpr int32_t kTemplateId = 108;
  static constexpr int32_t kListId = 1093;
  static constexpr int32_t kKeyBoxId = 1016;
  static constexpr int32_t kJoystickBoxId = 1017;
  static constexpr int32_t kKeyColumn = 1;
  static constexpr int32_t kJoystickColumn = 2;

  using SettingsPage::SettingsPage;

 private:
  void Init() override;
  void Notify(const kvr::ui::NotifyHeader& header) override;
  void Command(int32_t id, uint32_t code) override;
  void Destroy() override;

  // The box selects the item with the cell's text (unchanged when it holds none).
  void SelectFromCell(ComboBox& box, int32_t row, int32_t column);
  // The position in the box of the item with the cell's text; -1 when it holds none.
  int32_t FindCell(ComboBox& box, int32_t row, int32_t column);

  ListView list_;
  ComboBox keyBox_;
  ComboBox joystickBox_;
};
