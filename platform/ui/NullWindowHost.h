#pragma once

#include "platform/ui/WindowHost.h"

namespace kvr::ui {

// The window layer without a display: the window system's own blocking loop, boxes answered
// with their first button, pop-up menus closed at once.
class NullWindowHost : public WindowHost {
 public:
  void Wake() override {}
  int RunLoop(WindowSystem& system) override;
  void Quit(int) override {}
  int32_t ShowMessageBox(const BoxRequest& box) override;
  uint32_t TrackPopupMenu(Hwnd, Hmenu, ClientPoint) override { return 0; }
  // The recorded cursor and stacking are all there is: changing them always works.
  bool SetCursorPos(Hwnd, int32_t, int32_t) override { return true; }
  bool Restack(Hwnd, intptr_t) override { return true; }
};

}  // namespace kvr::ui
