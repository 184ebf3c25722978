#pragma once

#include <memory>
#include <string>

#include "platform/ui/WindowHost.h"

namespace kvr::ui {

class FramePresenter;

// The window layer on Qt 6 Widgets: each top-level window is a Qt main window whose central
// view is the client area (the menu bar sits above it and takes none of it). Posted messages,
// sends and timers are pumped from Qt's event loop, so they are served inside modal boxes and
// menus too. Construct on the main thread; with `offscreen` Qt draws to no display.
class QtWindowHost : public WindowHost {
 public:
  QtWindowHost(int& argc, char** argv, bool offscreen);
  ~QtWindowHost() override;

  // The window system to pump; set before the loop runs.
  void Attach(WindowSystem& system);
  // Shows the presenter's newest frame in the client area of `window` (0: the first top-level
  // window created from now on).
  void SetPresenter(FramePresenter& presenter, Hwnd window = 0);
  // Saves every presented frame as FOLDER/frame-NNNNNN.png (headless runs).
  void DumpFramesTo(const std::string& folder);
  // Grabs the client area of a window as a PNG file (tests under a real display).
  [[nodiscard]] bool SaveScreenshot(Hwnd window, const std::string& path);

  void Wake() override;
  int RunLoop(WindowSystem& system) override;
  void Quit(int code) override;
  void WindowCreated(Hwnd window) override;
  void WindowDestroyed(Hwnd window) override;
  void WindowChanged(Hwnd window) override;
  int32_t ShowMessageBox(const BoxRequest& box) override;
  uint32_t TrackPopupMenu(Hwnd owner, Hmenu menu) override;
  bool SetCursorPos(Hwnd window, int32_t x, int32_t y) override;
  DesktopMode Desktop() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kvr::ui
