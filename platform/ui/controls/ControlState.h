#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowState.h"

namespace kvr::ui {

class WindowSystem;

// Base of the controls' models: the window, its system, and the way a control talks to its
// parent (WM_NOTIFY and WM_COMMAND). A model lives on the window thread; its window's class
// procedure hands it every message.
class ControlState : public WindowState {
 public:
  ControlState(WindowSystem& system, Hwnd window);

  Hwnd Window() const { return window_; }
  WindowSystem& System() const { return system_; }
  virtual intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Key and mouse messages that reach the control's own procedure were not taken by a subclass:
  // the display then lets its widget handle them itself. The display sets `widgetEdits` while
  // it forwards a key its widget will handle, so the model leaves the editing to the widget.
  bool inputReachedControl = false;
  bool widgetEdits = false;

 protected:
  // WM_NOTIFY to the parent with the header filled in; the parent's answer.
  intptr_t Notify(NotifyHeader& header, int32_t code);
  // WM_COMMAND to the parent with the control id and the code.
  void Command(uint32_t code);
  // The display redraws the control.
  void Changed();
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  // Copies text into a caller's buffer of `capacity` bytes, cut at a character boundary and
  // terminated; answers the bytes copied.
  static int32_t CopyText(const std::string& text, char* buffer, int32_t capacity);

 private:
  Hwnd window_;
  WindowSystem& system_;
};

// Registers the controls and the dialog class with a window system.
void RegisterStandardClasses(WindowSystem& system);

}  // namespace kvr::ui
