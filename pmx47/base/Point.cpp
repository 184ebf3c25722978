#include "pmx47/base/Point.h"

#include "platform/ui/WindowSystem.h"
#include "pmx47/base/NumericCast.h"

namespace {

// The screen position of the window's client origin.
bool ClientOrigin(kvr::ui::Hwnd window, Point& out) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  return system != nullptr && system->ClientOrigin(window, out.x, out.y);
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
