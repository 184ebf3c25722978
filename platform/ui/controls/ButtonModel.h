#pragma once

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A button ("BUTTON"): push button, check box, radio button or group box by its style. A click
// (the user's or BM_CLICK) reports BN_CLICKED to the parent; automatic check boxes toggle and
// automatic radio buttons check themselves and clear the others of their group.
class ButtonModel : public ControlState {
 public:
  ButtonModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  uint32_t Type() const { return style_ & BS_TYPEMASK; }
  bool Checkable() const;
  int32_t Check() const { return check_; }
  // A click of the user or of BM_CLICK.
  void Click();

 private:
  void SetCheck(int32_t check);
  void ClearGroup();

  uint32_t style_;
  int32_t check_ = BST_UNCHECKED;
};

}  // namespace kvr::ui
