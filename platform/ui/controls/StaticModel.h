#pragma once

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A static control ("STATIC"): its text is the window text; with SS_ICON or SS_BITMAP it shows
// the picture set with STM_SETICON or STM_SETIMAGE (a bitmap of the window system).
class StaticModel : public ControlState {
 public:
  StaticModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  uint32_t Type() const { return style_ & SS_TYPEMASK; }
  uintptr_t Icon() const { return icon_; }
  uintptr_t Bitmap() const { return bitmap_; }

 private:
  uint32_t style_;
  uintptr_t icon_ = 0;
  uintptr_t bitmap_ = 0;
};

}  // namespace kvr::ui
