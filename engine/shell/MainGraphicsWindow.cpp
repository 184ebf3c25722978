/*
 * Passes what the graphics devices ask of the main window on to two objects: styles, sizes, menu
 * and mouse mapping go to the WindowControl, full screen and border colour to the presenter. It
 * keeps no copy of any state, so both objects must outlive it.
 */
#include "engine/shell/MainGraphicsWindow.h"

#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/WindowControl.h"

// The properties read the window afresh on every call; const here only means this object.
uint32_t MainGraphicsWindow::GetStyle() const {
  return window_.style.Get();
}
uint32_t MainGraphicsWindow::GetExStyle() const {
  return window_.exStyle.Get();
}

void MainGraphicsWindow::SetStyle(uint32_t style, uint32_t exStyle) {
  window_.style.Set(style);
  window_.exStyle.Set(exStyle);
}

Rect MainGraphicsWindow::GetWindowRect() const {
  return window_.rect.Get();
}
int32_t MainGraphicsWindow::GetClientWidth() const {
  return window_.client.width.Get();
}
int32_t MainGraphicsWindow::GetClientHeight() const {
  return window_.client.height.Get();
}
void MainGraphicsWindow::SetClientSize(int32_t width, int32_t height) {
  window_.client.SetSize(width, height);
}
void MainGraphicsWindow::MoveTo(int32_t x, int32_t y) {
  window_.rect.Move(x, y);
}
void MainGraphicsWindow::RaiseToTop() {
  window_.zOrder.Set(WinZOrder::kTop);
}

uint32_t MainGraphicsWindow::GetMenu() const {
  return window_.menu.Get();
}

// The bar is redrawn after the change, since the new menu has to be in place when it is painted.
void MainGraphicsWindow::SetMenu(uint32_t menu) {
  window_.menu.Set(menu);
  window_.menu.Redraw();
}

void MainGraphicsWindow::SetFullScreen(bool fullScreen) {
  presenter_.SetFullScreen(fullScreen);
  window_.menu.Redraw();  // the window layer follows the presenter's mode
}

Rect MainGraphicsWindow::GetMonitorRect() const {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  // Without a current window system or a created window the answer is an empty rectangle, which
  // callers have to expect.
  if (system == nullptr || window_.GetHwnd() == 0) return Rect();
  const kvr::ui::DesktopMode desktop = system->Host().Desktop();
  // The desktop's size is placed at the origin; the window's own position plays no part.
  return Rect(0, 0, desktop.width, desktop.height);
}

void MainGraphicsWindow::SetMouseMapping(int32_t originX, int32_t originY, float scaleX,
                                         float scaleY) {
  window_.mouse.SetOrigin(originX, originY);
  window_.mouse.SetScale(scaleX, scaleY);
}

// The presenter paints everything around the fitted picture in the border colour.
void MainGraphicsWindow::FillClientRect(const Rect&, uint32_t rgb) {
  // The rectangle is ignored. The mask keeps the low 24 bits, so 0xFF102030 sets 0x102030.
  presenter_.SetBorderColor(rgb & 0xFFFFFF);
}
