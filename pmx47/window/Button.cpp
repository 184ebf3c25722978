/*
 * Drives a button through window messages: the click and check objects hold a pointer to their
 * button and send through it, answering false while it has no window, and the command handler
 * records what the button reports to its parent.
 */
#include "pmx47/window/Button.h"

#include "platform/ui/ControlTypes.h"

namespace ui = kvr::ui;

bool ButtonClick::Click() {
  if (owner_ == nullptr || owner_->GetHwnd() == 0) return false;
  owner_->SendMessage(ui::BM_CLICK, 0, 0);
  return true;
}

bool ButtonCheck::Get() {
  return owner_ != nullptr && owner_->GetHwnd() != 0 &&
         owner_->SendMessage(ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
}

bool ButtonCheck::Set(bool checked) {
  if (owner_ == nullptr || owner_->GetHwnd() == 0) return false;
  owner_->SendMessage(ui::BM_SETCHECK, checked ? ui::BST_CHECKED : ui::BST_UNCHECKED, 0);
  return true;
}

Button::Button() {
  click.Bind(this);
  check.Bind(this);
}

bool Button::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle, uint32_t windowExStyle,
                    const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kButtonClass,
                               title);
}

bool Button::OnCommand(uintptr_t wParam, HWND control) {
  if (GetHwnd() == 0 || control != GetHwnd()) return false;
  // A wParam of 0x00010005 gives id 5 and notification code 1.
  lastId = ui::LowWord(wParam);
  lastCode = ui::HighWord(wParam);
  return true;
}
