#include "engine/commands/EditInput.h"

#include "engine/script/MainWindowRequest.h"
#include "platform/ui/WindowSystem.h"

uint32_t EditInput::TextColorRef() const {
  return static_cast<uint32_t>(textColor.blue.Value()) << 16 |
         static_cast<uint32_t>(textColor.green.Value()) << 8 | textColor.red.Value();
}

std::array<EditInput, EditInput::kCount>& EditInputTable() {
  static std::array<EditInput, EditInput::kCount> table;
  return table;
}

intptr_t EditInputWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  for (EditInput& box : EditInputTable()) {
    if (box.GetHwnd() != window) continue;
    if (message == kvr::ui::WM_ERASEBKGND || message == kvr::ui::WM_KEYDOWN ||
        message == kvr::ui::WM_CHAR || message == kvr::ui::WM_USER) {
      box.Invalidate(Rect(), /*erase=*/false);
    }
    return box.subClass.CallOriginal(window, message, wParam, lParam);
  }
  return 0;
}

void ServeInputBoxRequest(uint32_t code, intptr_t argument, HWND mainWindow) {
  auto* box = reinterpret_cast<EditInput*>(argument);
  if (box == nullptr) return;
  switch (code) {
    case kSetInputBoxIme:
      box->ime.Set(box->imeOpen);
      return;
    case kCreateInputBox:
      if (box->Create(mainWindow, box->rect, kvr::ui::WS_CHILD, 0, "", "")) {
        box->zOrder.Set(WinZOrder::kTopMost);
      }
      return;
    case kDestroyInputBox: {
      const HWND window = box->GetHwnd();
      box->handle.Set(0);
      if (window != 0) kvr::ui::WindowSystem::Current()->DestroyWindow(window);
      return;
    }
    case kFocusInputBox:
      box->focus.Set(true);
      box->cursor.pos.Set(0);
      return;
    default:
      return;
  }
}
