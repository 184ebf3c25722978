/*
 * Gives the control models their common behaviour: default message handling, messages to the
 * parent and text copying. Derived models pass what they do not serve to Handle, which marks key
 * and mouse input as having reached the control and sends the rest to DefWindowProc. Notify and
 * Command both look up the parent at the time of the call and do nothing without one.
 */
#include "platform/ui/controls/ControlState.h"

#include <algorithm>

#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

ControlState::ControlState(WindowSystem& system, Hwnd window) : window_(window), system_(system) {}

intptr_t ControlState::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_IME_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      inputReachedControl = true;
      return 0;
    default:
      return system_.DefWindowProc(window_, message, wParam, lParam);
  }
}

intptr_t ControlState::Notify(NotifyHeader& header, int32_t code) {
  header.from = window_;
  header.id = static_cast<uintptr_t>(system_.GetDlgCtrlID(window_));
  header.code = code;
  const Hwnd parent = system_.GetParent(window_);
  if (parent == 0) return 0;
  // The header is usually part of a larger record on the caller's stack, so the pointer is good
  // only during this send.
  return system_.SendMessage(parent, WM_NOTIFY, header.id, reinterpret_cast<intptr_t>(&header));
}

void ControlState::Command(uint32_t code) {
  const Hwnd parent = system_.GetParent(window_);
  if (parent == 0) return;
  const auto id = static_cast<uint32_t>(system_.GetDlgCtrlID(window_));
  system_.SendMessage(parent, WM_COMMAND, MakeWParam(id, code), static_cast<intptr_t>(window_));
}

void ControlState::Changed() {
  system_.ContentChanged(window_);
}

int32_t ControlState::ClientWidth() const {
  return system_.GetClientRect(window_).right;
}

int32_t ControlState::ClientHeight() const {
  return system_.GetClientRect(window_).bottom;
}

int32_t ControlState::CopyText(const std::string& text, char* buffer, int32_t capacity) {
  // Without room for even the terminator nothing is written.
  if (buffer == nullptr || capacity <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  // Never leave half of a double-byte character at the end.
  size_t whole = 0;
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A lead byte that ends the text has no partner and counts as one byte. For "A" plus a
    // double-byte character and capacity 3, n is 2, the pair would end at 3, and only "A" is
    // copied.
    const size_t step = os::IsSjisLeadByte(c) && i + 1 < text.size() ? 2 : 1;
    if (i + step > n) break;
    i += step;
    whole = i;
  }
  n = whole;
  std::copy_n(text.data(), n, buffer);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace kvr::ui
