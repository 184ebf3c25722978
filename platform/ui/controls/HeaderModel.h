#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A header ("SysHeader32"): a row of titled items with widths, side by side from the left. A
// click on an item reports HDN_ITEMCLICK; a width dragged by the user HDN_ITEMCHANGING and
// HDN_ITEMCHANGED.
class HeaderModel : public ControlState {
 public:
  struct Item {
    std::string text;  // Shift-JIS
    int32_t width = 0;
  };

  HeaderModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  const std::vector<Item>& Items() const { return items_; }
  void ClickFromWidget(int32_t index);
  void ResizeFromWidget(int32_t index, int32_t width);

 private:
  intptr_t Insert(uintptr_t position, const HeaderItemRecord* record);
  intptr_t Get(uintptr_t index, HeaderItemRecord* record) const;
  intptr_t Set(uintptr_t index, const HeaderItemRecord* record);
  intptr_t ItemRect(uintptr_t index, WindowRect* rect) const;
  bool Valid(uintptr_t index) const { return index < items_.size(); }

  std::vector<Item> items_;
};

}  // namespace kvr::ui
