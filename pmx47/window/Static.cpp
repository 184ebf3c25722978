/*
 * Wraps a static control and exchanges its icon or bitmap handle by messages. The two properties
 * work only while bound to an owner that has a window; otherwise getters give 0 and setters false.
 */
#include "pmx47/window/Static.h"

#include "platform/ui/ControlTypes.h"

namespace ui = kvr::ui;

bool StaticProperty::IsValid() {
  return owner_ != nullptr && owner_->GetHwnd() != 0;
}

intptr_t StaticProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

uintptr_t StaticIcon::Get() {
  return IsValid() ? static_cast<uintptr_t>(Send(ui::STM_GETICON, 0, 0)) : 0;
}

bool StaticIcon::Set(uintptr_t icon) {
  if (!IsValid()) return false;
  // The icon travels in wParam, whereas STM_SETIMAGE below takes the image type there and the
  // handle in lParam.
  Send(ui::STM_SETICON, icon, 0);
  return true;
}

uintptr_t StaticBitmap::Get() {
  return IsValid() ? static_cast<uintptr_t>(Send(ui::STM_GETIMAGE, ui::IMAGE_BITMAP, 0)) : 0;
}

bool StaticBitmap::Set(uintptr_t picture) {
  if (!IsValid()) return false;
  Send(ui::STM_SETIMAGE, ui::IMAGE_BITMAP, static_cast<intptr_t>(picture));
  return true;
}

Static::Static() {
  staticIcon.Attach(this);
  bitmap.Attach(this);
}

Static::~Static() {
  // Unbinding makes IsValid fail instead of reaching into a control being destroyed.
  staticIcon.Attach(nullptr);
  bitmap.Attach(nullptr);
}

bool Static::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle, uint32_t windowExStyle,
                    const std::string&, const std::string& title) {
  // The class name passed in is ignored, so the window is always a static control.
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kStaticClass,
                               title);
}
