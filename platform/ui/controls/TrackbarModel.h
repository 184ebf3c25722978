#pragma once

#include <set>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A trackbar ("msctls_trackbar32"): a position within a range and tick marks. A drag of the
// user reports WM_HSCROLL (WM_VSCROLL when vertical) with TB_THUMBTRACK while it moves and
// TB_ENDTRACK when it ends, then NM_RELEASEDCAPTURE.
class TrackbarModel : public ControlState {
 public:
  TrackbarModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  int32_t Pos() const { return pos_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  const std::set<int32_t>& Ticks() const { return ticks_; }
  bool Vertical() const { return (style_ & TBS_VERT) != 0; }
  // The user moved the thumb (`ended` when the drag is over).
  void DragFromWidget(int32_t position, bool ended);

 private:
  void Scroll(uint32_t code);
  void Clamp();

  uint32_t style_;
  int32_t pos_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 100;
  std::set<int32_t> ticks_;
};

}  // namespace kvr::ui
