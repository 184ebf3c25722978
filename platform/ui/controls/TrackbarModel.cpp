#include "platform/ui/controls/TrackbarModel.h"

#include <algorithm>

#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

TrackbarModel::TrackbarModel(WindowSystem& system, Hwnd window, uint32_t style)
    : ControlState(system, window), style_(style) {}

void TrackbarModel::Clamp() {
  pos_ = std::clamp(pos_, min_, std::max(min_, max_));
}

void TrackbarModel::Scroll(uint32_t code) {
  const Hwnd parent = System().GetParent(Window());
  if (parent == 0) return;
  const uint32_t message = Vertical() ? WM_VSCROLL : WM_HSCROLL;
  System().SendMessage(parent, message, MakeWParam(code, static_cast<uint32_t>(pos_)),
                       static_cast<intptr_t>(Window()));
}

void TrackbarModel::DragFromWidget(int32_t position, bool ended) {
  pos_ = position;
  Clamp();
  Scroll(ended ? TB_ENDTRACK : TB_THUMBTRACK);
  if (!ended) return;
  NotifyHeader header;
  Notify(header, NM_RELEASEDCAPTURE);
}

intptr_t TrackbarModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case TBM_GETPOS:
      return pos_;
    case TBM_GETRANGEMIN:
      return min_;
    case TBM_GETRANGEMAX:
      return max_;
    case TBM_SETPOS:
      pos_ = static_cast<int32_t>(lParam);
      Clamp();
      Changed();
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (message == TBM_SETRANGEMIN ? min_ : max_) = static_cast<int32_t>(lParam);
      Clamp();
      Changed();
      return 0;
    case TBM_SETTIC: {
      const auto at = static_cast<int32_t>(lParam);
      if (at < min_ || at > max_) return 0;
      ticks_.insert(at);
      Changed();
      return 1;
    }
    case TBM_CLEARTICS:
      ticks_.clear();
      Changed();
      return 0;
    case TBM_GETNUMTICS:
      return static_cast<intptr_t>(ticks_.size());
    case TBM_GETTIC: {
      if (wParam >= ticks_.size()) return -1;
      return *std::next(ticks_.begin(), static_cast<std::ptrdiff_t>(wParam));
    }
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
