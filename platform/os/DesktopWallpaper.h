#pragma once

#include <string>
#include <vector>

#include "platform/os/ProcessLauncher.h"

namespace os {

// How the desktop lays the picture out.
enum class WallpaperPlacement { kCentred, kTiled, kStretched };

// The desktop picture, set through the desktop's own settings: gsettings for GNOME (and Unity),
// Cinnamon and MATE, each under its own schema; the Plasma shell's scripting interface, reached
// with dbus-send, for KDE. The desktop is the first one named in XDG_CURRENT_DESKTOP that is
// known here, and its tool is looked up on PATH. Tools are started with an argument vector,
// never through a shell, and the picture's path reaches them only as a quoted settings value or
// a percent-encoded file URI. Any other desktop has no wallpaper that this can set.
class DesktopWallpaper {
 public:
  struct Environment {
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP: names separated by ':'
    std::string searchPath;      // PATH
  };
  // A settings tool's argument vector (after the program's own name).
  using Command = std::vector<std::string>;

  // The process's own environment.
  static Environment ProcessEnvironment();

  explicit DesktopWallpaper(ProcessLauncher& launcher = SystemProcessLauncher(),
                            Environment environment = ProcessEnvironment());

  // Whether the desktop is known and its tool is there.
  bool Available() const { return !tool_.empty(); }
  // Makes `picture` (an absolute host path) the wallpaper; false when the desktop has no setting
  // for it, or its tool does not start, fails or does not end within a few seconds.
  // `why` then says which, naming the tool.
  bool Set(const std::string& picture, WallpaperPlacement placement, std::string& why) const;
  bool Set(const std::string& picture, WallpaperPlacement placement) const {
    std::string why;
    return Set(picture, placement, why);
  }

  // The commands Set runs, in order, for the desktop of the environment; none for a desktop
  // that is not known.
  static std::vector<Command> Commands(const std::string& currentDesktop,
                                       const std::string& picture, WallpaperPlacement placement);
  // "file://" and the path with every byte but letters, digits, "-._~/" percent-encoded.
  static std::string FileUri(const std::string& path);

 private:
  ProcessLauncher& launcher_;
  Environment environment_;
  std::string tool_;  // the desktop's tool found on PATH; empty when there is none
};

}  // namespace os
