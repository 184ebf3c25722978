/*
 * Holds the parts of InputDevices that need the window system, the thread's clock or the joystick
 * device. Unset fields are allowed: without a main window a move fails, the client area is empty
 * and a point comes back unscaled.
 */
#include "engine/commands/InputDevices.h"

#include <chrono>
#include <thread>

#include "platform/input/JoystickDevice.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/WindowControl.h"

bool InputDevices::SetMousePos(int32_t x, int32_t y) const {
  return mainWindow != nullptr && mainWindow->mouse.SetPos(x, y);
}

Rect InputDevices::ClientRect() const {
  const kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  const input::WindowId window = MainWindowId();
  // MainWindowId gives 0 without a main window, so this covers that case too.
  if (system == nullptr || window == 0) return Rect();
  const kvr::ui::WindowRect client = system->GetClientRect(window);
  return Rect(client.left, client.top, client.right, client.bottom);
}

Point InputDevices::ScaledFromClient(Point client) const {
  if (mainWindow == nullptr) return client;
  return mainWindow->mouse.Scaled(client.x, client.y);
}

void InputDevices::Sleep(int32_t milliseconds) const {
  if (sleep) {
    sleep(milliseconds);
    return;
  }
  // Zero or negative times return at once; an installed `sleep` receives them unchanged.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

input::JoystickDevice& InputDevices::Joystick() const {
  return joystick != nullptr ? *joystick : input::JoystickDevice::System();
}
