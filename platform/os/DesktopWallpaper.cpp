#include "platform/os/DesktopWallpaper.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

namespace os {

namespace {

// A settings tool that does not answer within this long is left to end on its own.
constexpr uint32_t kToolWaitMs = 5000;

enum class Tool { kGsettings, kDbusSend };

// A desktop whose wallpaper this can set. For gsettings: the schema, the key of the picture
// (a file URI, or a plain path when `pictureIsUri` is false), the key of the picture for the
// dark style (null when the desktop has none; older versions of the desktop may lack it).
struct Desktop {
  const char* name;
  Tool tool;
  const char* schema;
  const char* pictureKey;
  bool pictureIsUri;
  const char* darkPictureKey;
};

constexpr Desktop kDesktops[] = {
    {"GNOME", Tool::kGsettings, "org.gnome.desktop.background", "picture-uri", true,
     "picture-uri-dark"},
    {"Unity", Tool::kGsettings, "org.gnome.desktop.background", "picture-uri", true,
     "picture-uri-dark"},
    {"X-Cinnamon", Tool::kGsettings, "org.cinnamon.desktop.background", "picture-uri", true,
     nullptr},
    {"Cinnamon", Tool::kGsettings, "org.cinnamon.desktop.background", "picture-uri", true, nullptr},
    {"MATE", Tool::kGsettings, "org.mate.background", "picture-filename", false, nullptr},
    {"KDE", Tool::kDbusSend, nullptr, nullptr, false, nullptr},
};

bool IsAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The first desktop of the list that is known here.
const Desktop* FindDesktop(std::string_view names) {
  while (!names.empty()) {
    const size_t colon = names.find(':');
    const std::string_view name = names.substr(0, colon);
    for (const Desktop& desktop : kDesktops) {
      if (SameName(name, desktop.name)) return &desktop;
    }
    if (colon == std::string_view::npos) break;
    names.remove_prefix(colon + 1);
  }
  return nullptr;
}

const char* ProgramOf(Tool tool) {
  return tool == Tool::kGsettings ? "gsettings" : "dbus-send";
}

// The executable `program` in the first folder of the search path that has one.
std::string FindOnPath(const std::string& program, std::string_view searchPath) {
  while (!searchPath.empty()) {
    const size_t colon = searchPath.find(':');
    const std::string_view folder = searchPath.substr(0, colon);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / program;
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate.string();
      }
    }
    if (colon == std::string_view::npos) break;
    searchPath.remove_prefix(colon + 1);
  }
  return {};
}

// A text as a GVariant string literal, the form gsettings reads a value in.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "'";
}

const char* GnomeOption(WallpaperPlacement placement) {
  switch (placement) {
    case WallpaperPlacement::kTiled:
      return "wallpaper";
    case WallpaperPlacement::kStretched:
      return "stretched";
    case WallpaperPlacement::kCentred:
      break;
  }
  return "centered";
}

// The Plasma wallpaper's fill mode (the picture element's own values).
int PlasmaFillMode(WallpaperPlacement placement) {
  constexpr int kStretch = 0, kTile = 3, kPad = 6;
  switch (placement) {
    case WallpaperPlacement::kTiled:
      return kTile;
    case WallpaperPlacement::kStretched:
      return kStretch;
    case WallpaperPlacement::kCentred:
      break;
  }
  return kPad;
}

std::vector<DesktopWallpaper::Command> GsettingsCommands(const Desktop& desktop,
                                                         const std::string& picture,
                                                         WallpaperPlacement placement) {
  const std::string value =
      Quoted(desktop.pictureIsUri ? DesktopWallpaper::FileUri(picture) : picture);
  std::vector<DesktopWallpaper::Command> commands = {
      {"set", desktop.schema, "picture-options", Quoted(GnomeOption(placement))},
      {"set", desktop.schema, desktop.pictureKey, value},
  };
  if (desktop.darkPictureKey != nullptr)
    commands.push_back({"set", desktop.schema, desktop.darkPictureKey, value});
  return commands;
}

// Every desktop of the Plasma shell shows the picture. The URI is percent-encoded, so it cannot
// end the script's string.
std::vector<DesktopWallpaper::Command> PlasmaCommands(const std::string& picture,
                                                      WallpaperPlacement placement) {
  const std::string script =
      "var all = desktops();"
      "for (var i = 0; i < all.length; ++i) {"
      "var d = all[i];"
      "d.wallpaperPlugin = 'org.kde.image';"
      "d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
      "d.writeConfig('Image', '" +
      DesktopWallpaper::FileUri(picture) +
      "');"
      "d.writeConfig('FillMode', " +
      std::to_string(PlasmaFillMode(placement)) + ");}";
  return {{"--session", "--print-reply", "--type=method_call", "--dest=org.kde.plasmashell",
           "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script}};
}

// Runs the tool with the arguments; true when it ended with status 0.
// Runs the tool; why not when it does not start, does not end in time or fails.
bool RunTool(ProcessLauncher& launcher, const std::string& tool,
             const DesktopWallpaper::Command& arguments, std::string& why) {
  std::string launchProblem;
  const std::unique_ptr<ChildProcess> child = launcher.Launch({tool, arguments, {}}, launchProblem);
  if (child == nullptr) {
    why = tool + " cannot be started: " + launchProblem;
    return false;
  }
  if (!child->Wait(kToolWaitMs)) {
    why = tool + " did not end within " + std::to_string(kToolWaitMs) + " ms";
    return false;
  }
  if (child->ExitStatus() != 0) {
    why = tool + " failed with status " + std::to_string(child->ExitStatus());
    return false;
  }
  return true;
}

}  // namespace

DesktopWallpaper::Environment DesktopWallpaper::ProcessEnvironment() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  return {desktop != nullptr ? desktop : "", path != nullptr ? path : ""};
}

DesktopWallpaper::DesktopWallpaper(ProcessLauncher& launcher, Environment environment)
    : launcher_(launcher), environment_(std::move(environment)) {
  if (const Desktop* desktop = FindDesktop(environment_.currentDesktop))
    tool_ = FindOnPath(ProgramOf(desktop->tool), environment_.searchPath);
}

bool DesktopWallpaper::Set(const std::string& picture, WallpaperPlacement placement,
                           std::string& why) const {
  if (!Available()) {
    why = "the desktop \"" + environment_.currentDesktop + "\" has no wallpaper setting we know";
    return false;
  }
  const std::vector<Command> commands = Commands(environment_.currentDesktop, picture, placement);
  const Desktop* desktop = FindDesktop(environment_.currentDesktop);
  for (size_t i = 0; i < commands.size(); ++i) {
    const bool ran = RunTool(launcher_, tool_, commands[i], why);
    // The dark style's picture is a later addition to the desktop: older ones refuse it.
    const bool mayFail = desktop->darkPictureKey != nullptr && i + 1 == commands.size();
    if (!ran && !mayFail) return false;
  }
  return true;
}

std::vector<DesktopWallpaper::Command> DesktopWallpaper::Commands(const std::string& currentDesktop,
                                                                  const std::string& picture,
                                                                  WallpaperPlacement placement) {
  const Desktop* desktop = FindDesktop(currentDesktop);
  if (desktop == nullptr) return {};
  if (desktop->tool == Tool::kDbusSend) return PlasmaCommands(picture, placement);
  return GsettingsCommands(*desktop, picture, placement);
}

std::string DesktopWallpaper::FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri.push_back(c);
      continue;
    }
    uri.push_back('%');
    uri.push_back(kHex[byte >> 4]);
    uri.push_back(kHex[byte & 0xF]);
  }
  return uri;
}

}  // namespace os
