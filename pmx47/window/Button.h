#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/WindowControl.h"

class Button;

// The button's two property objects: bound to the button by its constructor.
class ButtonClick {
 public:
  void Bind(Button* owner) { owner_ = owner; }
  bool Click();

 private:
  Button* owner_ = nullptr;
};

class ButtonCheck {
 public:
  void Bind(Button* owner) { owner_ = owner; }
  bool Get();
  bool Set(bool checked);

 private:
  Button* owner_ = nullptr;
};

// A button ("BUTTON"): push button, check box or radio button by its style.
class Button : public WindowControl {
 public:
  Button();

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  // True when the command came from this button; keeps its id and notification code.
  bool OnCommand(uintptr_t wParam, HWND control);

  uint32_t lastCode = 0;
  uint32_t lastId = 0;
  ButtonClick click;
  ButtonCheck check;
};
