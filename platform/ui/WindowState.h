#pragma once

#include <memory>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {

struct WindowCreate;

// What a window class keeps per window beyond the window system's own fields: the rows of a
// list, the items of a tree, the text of an edit control, the state of a dialog. Created with
// the window (before WM_CREATE) and destroyed after WM_DESTROY. Used on the window thread only.
class WindowState {
 public:
  virtual ~WindowState() = default;
};

class WindowSystem;
using WindowStateFactory = std::unique_ptr<WindowState> (*)(WindowSystem& system, Hwnd window,
                                                            const WindowCreate& create);

}  // namespace kvr::ui
