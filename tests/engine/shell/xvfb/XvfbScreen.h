#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"

// The screen of the tests on the X display: where a 640 by 480 game picture lies on it in full
// screen, and a test played again on a screen of another size.
namespace xvfbscreen {

// The player's input and the view from outside, one connection each for all the tests of a
// process: a server that loses its last client between two tests resets itself.
inline XInput& Input() {
  static XInput input;
  return input;
}
inline XWindows& Windows() {
  static XWindows windows;
  return windows;
}

// The fitting of the picture into a screen, computed here on its own: the largest whole-aspect
// scale, the picture centred, the bars reading negative or past the picture.
struct Fitting {
  static constexpr int kPictureWidth = 640;
  static constexpr int kPictureHeight = 480;
  double scale = 1;
  int left = 0, top = 0;
  explicit Fitting(const XWindows::Geometry& screen) {
    scale = std::min(static_cast<double>(screen.width) / kPictureWidth,
                     static_cast<double>(screen.height) / kPictureHeight);
    left = static_cast<int>((screen.width - kPictureWidth * scale) / 2);
    top = static_cast<int>((screen.height - kPictureHeight * scale) / 2);
  }
  // The first screen pixel that shows a picture point: on a scale that is not whole (2.25 on a
  // 1920 by 1080 screen) the pixel at the truncated product still shows the picture's pixel
  // before.
  QPoint OnScreen(QPoint at) const {
    return {left + static_cast<int>(std::ceil(at.x() * scale)),
            top + static_cast<int>(std::ceil(at.y() * scale))};
  }
  // The picture point a screen pixel shows (truncated toward zero, as the game reads it).
  QPoint InPicture(QPoint at) const {
    return {static_cast<int>(std::trunc((at.x() - left) / scale)),
            static_cast<int>(std::trunc((at.y() - top) / scale))};
  }
};

// Runs the tests that the filter names again, in a child process on an X server of its own with
// a screen of that size, under the same window manager as this process, if any; the child finds
// KVR_TEST_CHILD set.
inline void PlayOnScreen(const std::string& filter, int width, int height) {
  std::vector<std::string> command = {
      "xvfb-run", "-a", "-s",
      "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24"};
  if (const char* manager = std::getenv("KVR_TEST_WINDOW_MANAGER"); manager != nullptr) {
    command.push_back(KVR_SOURCE_ROOT "/scripts/with-window-manager");
    command.push_back(manager);
  }
  command.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  command.push_back("--gtest_filter=" + filter);
  std::string line = "KVR_TEST_CHILD=1";
  for (const std::string& part : command) line += " '" + part + "'";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << line;
  EXPECT_EQ(WEXITSTATUS(status), 0) << line;
}
inline bool InChild() {
  return std::getenv("KVR_TEST_CHILD") != nullptr;
}

inline std::string Text(const std::optional<XWindows::Geometry>& g) {
  if (!g) return "none";
  return std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
         std::to_string(g->height);
}

}  // namespace xvfbscreen
