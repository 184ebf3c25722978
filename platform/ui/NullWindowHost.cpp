/*
 * Serves the window layer without a display, leaving the waiting to the system's loop and box
 * answers to BoxResponder.
 */
#include "platform/ui/NullWindowHost.h"

#include "platform/ui/BoxResponder.h"
#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

int NullWindowHost::RunLoop(WindowSystem& system) {
  return system.RunBlockingLoop();
}

int32_t NullWindowHost::ShowMessageBox(const BoxRequest& box) {
  return BoxResponder::ResultFor(IDOK, box.type);
}

}  // namespace kvr::ui
