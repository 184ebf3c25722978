/*
 * Keeps the check state of a button and turns clicks into state changes and a report to the
 * parent. Handle serves the button messages and leaves the rest to ControlState; BM_CLICK ends in
 * Click, which changes the state by type and then notifies. Check changes pass through SetCheck,
 * which also asks for the redraw, so BM_SETCHECK updates the display without telling the parent or
 * touching the rest of a radio group.
 */
#include "platform/ui/controls/ButtonModel.h"

#include <algorithm>
#include <vector>

#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

ButtonModel::ButtonModel(WindowSystem& system, Hwnd window, uint32_t style)
    : ControlState(system, window), style_(style) {}

bool ButtonModel::Checkable() const {
  const uint32_t type = Type();
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
         type == BS_AUTORADIOBUTTON;
}

void ButtonModel::SetCheck(int32_t check) {
  // An unchanged value stops here and causes no redraw.
  if (check_ == check) return;
  check_ = check;
  Changed();
}

// Radio buttons form a group from one with WS_GROUP up to the next one with WS_GROUP, in the
// order the parent's children were created.
void ButtonModel::ClearGroup() {
  WindowSystem& system = System();
  const std::vector<Hwnd> siblings = system.Children(system.GetParent(Window()));
  const auto self = std::find(siblings.begin(), siblings.end(), Window());
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && (system.GetStyle(*first) & WS_GROUP) == 0) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    // The first member may itself carry WS_GROUP, so only a later one ends the walk. With WS_GROUP
    // on children 0 and 3, a click on 2 visits 0 and 1 and stops at 3.
    if (it != first && (system.GetStyle(*it) & WS_GROUP) != 0) break;
    if (*it == Window()) continue;
    auto* other = system.State<ButtonModel>(*it);
    if (other != nullptr && other->Type() == BS_AUTORADIOBUTTON) other->SetCheck(BST_UNCHECKED);
  }
}

void ButtonModel::Click() {
  if (!System().IsEnabled(Window())) return;
  if (Type() == BS_AUTOCHECKBOX) SetCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  if (Type() == BS_AUTORADIOBUTTON) {
    ClearGroup();
    SetCheck(BST_CHECKED);
  }
  // Sent last, so a parent that asks for BM_GETCHECK while handling it gets the new state.
  Command(BN_CLICKED);
}

intptr_t ButtonModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case BM_GETCHECK:
      return Checkable() ? check_ : BST_UNCHECKED;
    case BM_SETCHECK:
      if (Checkable()) SetCheck(static_cast<int32_t>(wParam));
      return 0;
    case BM_GETSTATE:
      return Checkable() ? check_ : 0;
    case BM_CLICK:
      Click();
      return 0;
    case WM_SETTEXT: {
      const intptr_t result = ControlState::Handle(message, wParam, lParam);
      Changed();
      return result;
    }
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
