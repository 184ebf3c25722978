#include "pmx47/base/Point.h"

#include "platform/ui/WindowSystem.h"
#include "pmx47/base/NumericCast.h"

namespace {

// The screen position of the window's client origin. The window layer's window rectangle is
// its client area (frames are the display's), so the two origins coincide.
bool ClientOrigin(kvr::ui::Hwnd window, Point& out) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  if (system == nullptr || !system->IsWindow(window)) return false;
  kvr::ui::WindowRect r = system->GetWindowRect(window);
  out = Point(r.left, r.top);
  return true;
}

}  // namespace

bool Point::ScreenToClient(kvr::ui::Hwnd window) {
  Point origin;
  if (!ClientOrigin(window, origin)) return false;
  x = WrapToInt32(int64_t{x} - origin.x);
  y = WrapToInt32(int64_t{y} - origin.y);
  return true;
}

bool Point::ClientToScreen(kvr::ui::Hwnd window) {
  Point origin;
  if (!ClientOrigin(window, origin)) return false;
  x = WrapToInt32(int64_t{x} + origin.x);
  y = WrapToInt32(int64_t{y} + origin.y);
  return true;
}

bool Point::SetToCursorPos() {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  if (system == nullptr) return false;
  // Any window converts the cursor; the foreground one is the one it was last seen over.
  kvr::ui::Hwnd window = system->GetForegroundWindow();
  Point cursor;
  if (!system->GetCursorPos(window, cursor.x, cursor.y)) return false;
  if (!cursor.ClientToScreen(window)) return false;
  *this = cursor;
  return true;
}
