#pragma once

#include <cstdint>
#include <functional>

#include "pmx47/base/Rect.h"

class GraphicsWindow;

// The display-mode controller. The desktop keeps its mode: full screen is the desktop's own
// full screen, so Apply and Restore change nothing and only keep the bookkeeping, and the
// desktop mode is read from the window's monitor (or from the desktop source the window layer
// installs, for callers without a window).
class DisplaySettings {
 public:
  struct DesktopMode {
    int32_t width = 0, height = 0, bitsPerPixel = 32, refresh = 60;
  };
  using DesktopSource = std::function<DesktopMode()>;

  DisplaySettings() { Reset(); }
  ~DisplaySettings() { Reset(); }

  // Installs the desktop query (window thread); null restores the built-in 1024x768.
  static void SetDesktopSource(DesktopSource source);

  void Reset();
  // Wanted mode := the desktop's; the monitor rectangle := the window's monitor (null window:
  // the desktop at the origin).
  bool ReadDesktopMode(const GraphicsWindow* window);
  bool Apply(const GraphicsWindow* window);
  bool Restore();
  bool IsChanged() const { return changed; }

  bool changed = false;
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  int32_t refresh = -1;
  Rect monitorRect;
};
