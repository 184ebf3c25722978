#pragma once

#include <cstdint>

#include "pmx47/base/Rect.h"

// What the graphics devices need of the main window. The window library implements it; its
// calls are made on the window thread. Full screen is the desktop's full screen on the window's
// monitor: no display mode changes.
class GraphicsWindow {
 public:
  virtual ~GraphicsWindow() = default;

  virtual uint32_t GetStyle() const = 0;
  virtual uint32_t GetExStyle() const = 0;
  // Sets both styles and applies the frame change.
  virtual void SetStyle(uint32_t style, uint32_t exStyle) = 0;
  // Window rectangle in screen coordinates.
  virtual Rect GetWindowRect() const = 0;
  virtual int32_t GetClientWidth() const = 0;
  virtual int32_t GetClientHeight() const = 0;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  // Not topmost, then at the top of the z-order, without activating.
  virtual void RaiseToTop() = 0;
  // The window's menu bar (0: none); setting it redraws the bar.
  virtual uint32_t GetMenu() const = 0;
  virtual void SetMenu(uint32_t menu) = 0;
  // Desktop full screen on the window's monitor, or back.
  virtual void SetFullScreen(bool fullScreen) = 0;
  // Rectangle of the monitor that holds the window's top-left corner, in screen coordinates;
  // all zero when none holds it.
  virtual Rect GetMonitorRect() const = 0;
  // Client mouse positions map to game pixels as (position - origin) / scale.
  virtual void SetMouseMapping(int32_t originX, int32_t originY, float scaleX, float scaleY) = 0;
  // Fills a rectangle of the client area with a colour (0x00RRGGBB) outside the game picture.
  virtual void FillClientRect(const Rect& rect, uint32_t rgb) = 0;
};
