#pragma once

#include <cstdint>

#include "pmx47/graphics/GraphicsWindow.h"

class WindowControl;
namespace kvr::ui {
class FramePresenter;
}

// The main window as the graphics devices see it: its styles, rectangles and menu bar through
// its WindowControl; full screen and the border colour through the presenter of its client
// area, which fits the picture to the desktop and paints the border itself. Window thread.
class MainGraphicsWindow final : public GraphicsWindow {
 public:
  MainGraphicsWindow(WindowControl& window, kvr::ui::FramePresenter& presenter)
      : window_(window), presenter_(presenter) {}

  uint32_t GetStyle() const override;
  uint32_t GetExStyle() const override;
  void SetStyle(uint32_t style, uint32_t exStyle) override;
  Rect GetWindowRect() const override;
  int32_t GetClientWidth() const override;
  int32_t GetClientHeight() const override;
  void SetClientSize(int32_t width, int32_t height) override;
  void MoveTo(int32_t x, int32_t y) override;
  void RaiseToTop() override;
  uint32_t GetMenu() const override;
  void SetMenu(uint32_t menu) override;
  void SetFullScreen(bool fullScreen) override;
  Rect GetMonitorRect() const override;
  void SetMouseMapping(int32_t originX, int32_t originY, float scaleX, float scaleY) override;
  void FillClientRect(const Rect& rect, uint32_t rgb) override;

 private:
  WindowControl& window_;
  kvr::ui::FramePresenter& presenter_;
};
