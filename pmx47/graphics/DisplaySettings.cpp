#include "pmx47/graphics/DisplaySettings.h"

#include <mutex>

#include "pmx47/graphics/GraphicsWindow.h"

namespace {

std::mutex sourceMutex;
DisplaySettings::DesktopSource desktopSource;

DisplaySettings::DesktopMode QueryDesktop() {
  std::lock_guard lock(sourceMutex);
  if (desktopSource) return desktopSource();
  return DisplaySettings::DesktopMode{1024, 768, 32, 60};
}

}  // namespace

void DisplaySettings::SetDesktopSource(DesktopSource source) {
  std::lock_guard lock(sourceMutex);
  desktopSource = std::move(source);
}

void DisplaySettings::Reset() {
  changed = false;
  width = height = bitsPerPixel = 0;
  refresh = -1;
}

bool DisplaySettings::ReadDesktopMode(const GraphicsWindow* window) {
  const DesktopMode desktop = QueryDesktop();
  width = desktop.width;
  height = desktop.height;
  bitsPerPixel = desktop.bitsPerPixel;
  refresh = desktop.refresh;
  monitorRect = window != nullptr ? window->GetMonitorRect() : Rect(0, 0, width, height);
  if (monitorRect.IsValid()) {
    width = monitorRect.Width();
    height = monitorRect.Height();
  }
  return true;
}

bool DisplaySettings::Apply(const GraphicsWindow*) {
  changed = true;
  return true;
}

bool DisplaySettings::Restore() {
  changed = false;
  return true;
}
