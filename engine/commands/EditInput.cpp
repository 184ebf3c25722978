/*
 * Keeps the input boxes and carries out the window requests made for them. ServeInputRequest works
 * on the box its argument points to, and the handle a created box holds is what
 * EditInputWindowProc matches an incoming window against. Once a destroy request clears that
 * handle, the procedure no longer finds the box.
 */
#include "engine/commands/EditInput.h"

#include "engine/commands/InputDialogRequest.h"
#include "engine/script/MainWindowRequest.h"
#include "platform/ui/WindowSystem.h"

uint32_t EditInput::TextColorRef() const {
  // Red 255, green 128 and blue 0 give 0x000080FF.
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

bool ServeInputRequest(uint32_t code, intptr_t argument, HWND mainWindow) {
  if (code == kTextInputDialog || code == kNameInputDialog) {
    ServeInputDialogRequest(code, mainWindow);
    return true;
  }
  // Relies on the box codes being consecutive: a code between the two ends without its own case
  // below is served as focus.
  if (code < kSetInputBoxIme || code > kFocusInputBox) return false;
  auto* box = reinterpret_cast<EditInput*>(argument);
  if (box == nullptr) return true;
  switch (code) {
    case kSetInputBoxIme:
      box->ime.Set(box->imeOpen);
      break;
    case kCreateInputBox:
      if (box->Create(mainWindow, box->rect, kvr::ui::WS_CHILD, 0, "", "")) {
        box->zOrder.Set(WinZOrder::kTopMost);
      }
      break;
    case kDestroyInputBox: {
      // Copied first, because the handle is cleared before the window goes; messages sent during
      // the destruction then match no box.
      const HWND window = box->GetHwnd();
      box->handle.Set(0);
      if (window != 0) kvr::ui::WindowSystem::Current()->DestroyWindow(window);
      break;
    }
    default:  // focus
      box->focus.Set(true);
      box->cursor.pos.Set(0);
      break;
  }
  return true;
}
