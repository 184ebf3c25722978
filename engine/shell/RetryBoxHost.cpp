#include "engine/shell/RetryBoxHost.h"

#include "platform/ui/WindowSystem.h"

bool RetryBoxHost::AskRetry(const std::string& caption, const std::string& text) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  if (system == nullptr) return false;
  return system->MessageBox(owner_, text, caption,
                            kvr::ui::MB_RETRYCANCEL | kvr::ui::MB_ICONERROR) == kvr::ui::IDRETRY;
}
