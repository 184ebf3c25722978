#include "platform/ui/controls/DialogState.h"

#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

DialogState::DialogState(WindowSystem& system, Hwnd window, uint32_t)
    : ControlState(system, window) {}

intptr_t DialogState::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == DM_SETMSGRESULT) {
    msgResult_ = lParam;
    msgResultSet_ = true;
    return 1;
  }
  // The answer of a message served inside the procedure (a nested send) is its own.
  const intptr_t savedResult = msgResult_;
  const bool savedSet = msgResultSet_;
  msgResult_ = 0;
  msgResultSet_ = false;
  const intptr_t handled = proc != nullptr ? proc(Window(), message, wParam, lParam) : 0;
  const intptr_t answer = msgResult_;
  const bool answered = msgResultSet_;
  msgResult_ = savedResult;
  msgResultSet_ = savedSet;
  if (answered) return answer;
  if (message == WM_INITDIALOG) return handled;
  if (handled != 0) return 0;
  switch (message) {
    case WM_CLOSE:
      // Closing a dialog is its Cancel.
      System().SendMessage(Window(), WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
      return 0;
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
