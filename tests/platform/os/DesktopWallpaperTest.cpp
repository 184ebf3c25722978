#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/DesktopWallpaper.h"
#include "tests/support/TempFolder.h"

namespace {

using os::DesktopWallpaper;
using os::WallpaperPlacement;

// A program of that name in the folder (it is never run: the launcher only records).
std::string WriteTool(const TempFolder& folder, const std::string& name) {
  const std::string tool = folder / name;
  std::ofstream(tool) << "#!/bin/sh\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  return tool;
}

// The desktop is the first known one that XDG_CURRENT_DESKTOP names, and its tool must be on
// PATH; each asks its own settings for the picture and its layout.
TEST(DesktopWallpaperTest, EachDesktopIsAskedThroughItsOwnSettings) {
  TempFolder bin;
  const std::string gsettings = WriteTool(bin, "gsettings");
  const std::string dbusSend = WriteTool(bin, "dbus-send");
  TempFolder empty;
  // A file name with a space, a quote and Japanese letters: the URI keeps none of them bare.
  const std::string picture = "/home/p/it's ピクチャ.bmp";
  const std::string uri = "'file:///home/p/it%27s%20%E3%83%94%E3%82%AF%E3%83%81%E3%83%A3.bmp'";
  using Calls = std::vector<std::vector<std::string>>;
  struct Case {
    const char* desktop;
    std::string path;
    WallpaperPlacement placement;
    std::string tool;  // empty: not available
    Calls calls;
  };
  const std::string gnome = "org.gnome.desktop.background";
  const std::string plasmaScript =
      "string:var all = desktops();for (var i = 0; i < all.length; ++i) {var d = all[i];"
      "d.wallpaperPlugin = 'org.kde.image';d.currentConfigGroup = ['Wallpaper', "
      "'org.kde.image', 'General'];d.writeConfig('Image', '" +
      uri.substr(1, uri.size() - 2) + "');d.writeConfig('FillMode', ";
  const std::vector<std::string> dbusHead = {
      "--session",          "--print-reply",
      "--type=method_call", "--dest=org.kde.plasmashell",
      "/PlasmaShell",       "org.kde.PlasmaShell.evaluateScript"};
  auto plasma = [&](const char* mode) {
    std::vector<std::string> call = dbusHead;
    call.push_back(plasmaScript + mode + ");}");
    return call;
  };
  const Case cases[] = {
      {"GNOME",
       bin.Path(),
       WallpaperPlacement::kStretched,
       gsettings,
       {{"set", gnome, "picture-options", "'stretched'"},
        {"set", gnome, "picture-uri", uri},
        {"set", gnome, "picture-uri-dark", uri}}},
      {"ubuntu:GNOME",
       empty.Path() + "::" + bin.Path(),
       WallpaperPlacement::kTiled,
       gsettings,
       {{"set", gnome, "picture-options", "'wallpaper'"},
        {"set", gnome, "picture-uri", uri},
        {"set", gnome, "picture-uri-dark", uri}}},
      {"X-Cinnamon",
       bin.Path(),
       WallpaperPlacement::kCentred,
       gsettings,
       {{"set", "org.cinnamon.desktop.background", "picture-options", "'centered'"},
        {"set", "org.cinnamon.desktop.background", "picture-uri", uri}}},
      {"MATE",
       bin.Path(),
       WallpaperPlacement::kCentred,
       gsettings,
       {{"set", "org.mate.background", "picture-options", "'centered'"},
        {"set", "org.mate.background", "picture-filename", "'/home/p/it\\'s ピクチャ.bmp'"}}},
      {"KDE", bin.Path(), WallpaperPlacement::kCentred, dbusSend, {plasma("6")}},
      {"KDE", bin.Path(), WallpaperPlacement::kTiled, dbusSend, {plasma("3")}},
      {"KDE", bin.Path(), WallpaperPlacement::kStretched, dbusSend, {plasma("0")}},
      {"XFCE", bin.Path(), WallpaperPlacement::kCentred, "", {}},
      {"", bin.Path(), WallpaperPlacement::kCentred, "", {}},
      {"GNOME", empty.Path(), WallpaperPlacement::kCentred, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " on " + c.path);
    os::RecordingProcessLauncher launcher;
    const DesktopWallpaper wallpaper(launcher, {c.desktop, c.path});
    EXPECT_EQ(wallpaper.Available(), !c.tool.empty());
    EXPECT_EQ(wallpaper.Set(picture, c.placement), !c.tool.empty());
    ASSERT_EQ(launcher.requests.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(launcher.requests[i].program, c.tool);
      EXPECT_EQ(launcher.requests[i].arguments, c.calls[i]);
    }
  }
}

// A tool that cannot be started, or that does not end, leaves the wallpaper unset.
TEST(DesktopWallpaperTest, AToolThatFailsIsReported) {
  TempFolder bin;
  (void)WriteTool(bin, "gsettings");
  for (const bool starts : {false, true}) {
    SCOPED_TRACE(starts);
    os::RecordingProcessLauncher launcher;
    launcher.succeed = starts;
    launcher.childrenEnded = false;
    const DesktopWallpaper wallpaper(launcher, {"GNOME", bin.Path()});
    EXPECT_FALSE(wallpaper.Set("/tmp/ev01.bmp", WallpaperPlacement::kCentred));
    // Nothing more is asked once the layout is refused.
    EXPECT_LE(launcher.requests.size(), 1u);
  }
}

}  // namespace
