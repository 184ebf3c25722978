/*
 * Answers true only when Retry is pressed; without a window system no box appears and the answer
 * is false.
 */
#include "engine/shell/RetryBoxHost.h"

#include "platform/ui/WindowSystem.h"
#include "pmx47/window/InputQueues.h"

bool RetryBoxHost::AskRetry(const std::string& caption, const std::string& text) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  if (system == nullptr) return false;
  // Held until the return, so it covers the whole time the box is open.
  const InputQueues::ModalBlock block(InputQueues::Main());
  return system->MessageBox(owner_, text, caption,
                            kvr::ui::MB_RETRYCANCEL | kvr::ui::MB_ICONERROR) == kvr::ui::IDRETRY;
}
