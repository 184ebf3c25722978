#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/window/WindowControl.h"

class Slider;

// The slider's property objects reach the trackbar through their owner's window.
class SliderProperty {
 public:
  void Bind(Slider* owner) { owner_ = owner; }

 protected:
  bool IsValid() const;
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  Slider* owner_ = nullptr;
};

class SliderPos : public SliderProperty {
 public:
  int32_t Get();
  bool Set(int32_t position);
};
class SliderMax : public SliderProperty {
 public:
  int32_t Get();
  bool Set(int32_t value);
};
class SliderMin : public SliderProperty {
 public:
  int32_t Get();
  bool Set(int32_t value);
};
class SliderTick : public SliderProperty {
 public:
  // Ticks at min, min + step, ... below max; step 0 clears them; a negative step is refused.
  bool SetFrequency(int32_t step);
};

// A trackbar ("msctls_trackbar32"), most often a settings page's item attached by id.
class Slider : public WindowControl {
 public:
  Slider();
  ~Slider() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  void Setup(int32_t position, int32_t max, int32_t min, int32_t step);
  bool OnNotify(uintptr_t wParam, const kvr::ui::NotifyHeader* header);
  // WM_HSCROLL or WM_VSCROLL: true when it came from this slider; keeps the scroll code.
  bool OnScroll(uintptr_t wParam, HWND control);

  const kvr::ui::NotifyHeader* lastNotify = nullptr;
  int32_t lastCode = 0;
  uint32_t lastScroll = 0;
  SliderPos pos;
  SliderMax max;
  SliderMin min;
  SliderTick tick;
};
