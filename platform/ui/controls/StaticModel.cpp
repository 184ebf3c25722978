/*
 * Keeps the icon and bitmap handles of a static control, swaps them on request and leaves other
 * messages to ControlState. A replaced handle goes back to the sender and is not released here.
 */
#include "platform/ui/controls/StaticModel.h"

#include <utility>

namespace kvr::ui {

StaticModel::StaticModel(WindowSystem& system, Hwnd window, uint32_t style)
    : ControlState(system, window), style_(style) {}

intptr_t StaticModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case STM_SETICON: {
      const uintptr_t old = std::exchange(icon_, wParam);
      Changed();
      return static_cast<intptr_t>(old);
    }
    case STM_GETICON:
      return static_cast<intptr_t>(icon_);
    case STM_SETIMAGE: {
      // IMAGE_ICON shares its slot with STM_SETICON; every other image type lands in the bitmap
      // slot.
      uintptr_t& slot = wParam == IMAGE_ICON ? icon_ : bitmap_;
      const uintptr_t old = std::exchange(slot, static_cast<uintptr_t>(lParam));
      Changed();
      return static_cast<intptr_t>(old);
    }
    case STM_GETIMAGE:
      return static_cast<intptr_t>(wParam == IMAGE_ICON ? icon_ : bitmap_);
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
