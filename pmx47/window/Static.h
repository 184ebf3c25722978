#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/WindowControl.h"

class Static;

// Base of the static control's properties: bound to it, valid while it holds a window.
class StaticProperty {
 public:
  virtual ~StaticProperty() = default;
  virtual void Attach(Static* owner) { owner_ = owner; }

 protected:
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  Static* owner_ = nullptr;
};

class StaticIcon : public StaticProperty {
 public:
  uintptr_t Get();
  bool Set(uintptr_t icon);
};
// The picture of a bitmap static: a picture of the window layer (WindowSystem::CreateIcon).
class StaticBitmap : public StaticProperty {
 public:
  uintptr_t Get();
  bool Set(uintptr_t bitmap);
};

// A static control ("STATIC"): a text, an icon or a picture.
class Static : public WindowControl {
 public:
  Static();
  ~Static() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;

  StaticIcon staticIcon;
  StaticBitmap bitmap;
};
