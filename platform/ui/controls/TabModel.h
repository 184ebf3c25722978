#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A tab control ("SysTabControl32"): a strip of tabs (along the top, or the bottom with
// TCS_BOTTOM) over a display area where its owner shows the current page. A tab chosen by the
// user is announced with TCN_SELCHANGING (the parent may refuse it) and TCN_SELCHANGE.
class TabModel : public ControlState {
 public:
  static constexpr int32_t kStripHeight = 24;  // the row of tabs
  static constexpr int32_t kMargin = 4;        // around the display area

  struct Tab {
    std::string text;  // Shift-JIS
    intptr_t param = 0;
  };

  TabModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  const std::vector<Tab>& Tabs() const { return tabs_; }
  int32_t Selection() const { return selection_; }
  bool AtBottom() const { return (style_ & TCS_BOTTOM) != 0; }
  // The display area of a window rectangle (or the reverse with `larger`).
  WindowRect Adjust(WindowRect rect, bool larger) const;
  // The user chose a tab.
  void ChooseFromWidget(int32_t index);

 private:
  // A key that reached the control: the parent hears of it (WM_NOTIFY).
  void AnnounceKey(uint32_t key);
  intptr_t Insert(uintptr_t index, const TabItemRecord* record);
  intptr_t Delete(uintptr_t index);
  intptr_t Get(uintptr_t index, TabItemRecord* record) const;
  intptr_t Set(uintptr_t index, const TabItemRecord* record);
  bool Valid(uintptr_t index) const { return index < tabs_.size(); }

  uint32_t style_;
  std::vector<Tab> tabs_;
  int32_t selection_ = -1;
};

}  // namespace kvr::ui
