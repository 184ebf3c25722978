/*
 * Wraps a trackbar control whose position, range and ticks are read and written by messages to its
 * window. The values live in the control, so the property objects keep only their owner and do
 * nothing useful until it has a window. Notifications and scroll messages are handed in from
 * outside and filtered by window handle.
 */
#include "pmx47/window/Slider.h"

namespace ui = kvr::ui;

bool SliderProperty::IsValid() const {
  return owner_ != nullptr && owner_->GetHwnd() != 0;
}

// Uses owner_ unchecked: callers must have passed IsValid first.
intptr_t SliderProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

int32_t SliderPos::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TBM_GETPOS, 0, 0)) : 0;
}
bool SliderPos::Set(int32_t position) {
  if (!IsValid()) return false;
  Send(ui::TBM_SETPOS, 1, position);
  return true;
}
int32_t SliderMax::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TBM_GETRANGEMAX, 0, 0)) : 0;
}
bool SliderMax::Set(int32_t value) {
  if (!IsValid()) return false;
  Send(ui::TBM_SETRANGEMAX, 1, value);
  return true;
}
int32_t SliderMin::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::TBM_GETRANGEMIN, 0, 0)) : 0;
}
bool SliderMin::Set(int32_t value) {
  if (!IsValid()) return false;
  Send(ui::TBM_SETRANGEMIN, 1, value);
  return true;
}

bool SliderTick::SetFrequency(int32_t step) {
  if (!IsValid() || step < 0) return false;
  if (step == 0) {
    Send(ui::TBM_CLEARTICS, 1, 0);
    return true;
  }
  const int64_t low = owner_->min.Get();
  const int64_t high = owner_->max.Get();
  // With min 0, max 10 and step 4 the ticks fall at 0, 4 and 8. The 64-bit counter keeps at +=
  // step from overflowing when max is near the int32_t limit.
  for (int64_t at = low; at < high; at += step) Send(ui::TBM_SETTIC, 0, static_cast<intptr_t>(at));
  return true;
}

Slider::Slider() {
  pos.Bind(this);
  max.Bind(this);
  min.Bind(this);
  tick.Bind(this);
}

Slider::~Slider() {
  pos.Bind(nullptr);
  max.Bind(nullptr);
  min.Bind(nullptr);
  tick.Bind(nullptr);
}

bool Slider::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle, uint32_t windowExStyle,
                    const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kTrackbarClass,
                               title);
}

void Slider::Setup(int32_t position, int32_t maximum, int32_t minimum, int32_t step) {
  pos.Set(position);
  max.Set(maximum);
  min.Set(minimum);
  // Comes after the range, because the tick positions are worked out from the control's min and
  // max.
  tick.SetFrequency(step);
}

bool Slider::OnNotify(uintptr_t, const ui::NotifyHeader* header) {
  if (GetHwnd() == 0) return false;
  // The pointer is kept before the sender is checked, so it may be null or another control's
  // header; lastCode changes only for this slider. The header itself is not copied.
  lastNotify = header;
  if (header == nullptr || header->from != GetHwnd()) return false;
  lastCode = header->code;
  return true;
}

bool Slider::OnScroll(uintptr_t wParam, HWND control) {
  if (GetHwnd() == 0 || control != GetHwnd()) return false;
  lastScroll = ui::LowWord(wParam);
  return true;
}
