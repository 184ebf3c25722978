#pragma once

#include <string>

// What the X display shows, seen from outside the program that shows it: for tests that run a
// program on the display (Xvfb in CI) and wait for its windows.
class XWindows {
 public:
  // Opens its own connection to the display of $DISPLAY.
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  // Whether a mapped window of the display has this title (_NET_WM_NAME, UTF-8).
  bool Shown(const std::string& title);

 private:
  bool ShownBelow(unsigned long parent, const std::string& title);
  bool IsShown(unsigned long window, const std::string& title);

  struct _XDisplay* display_ = nullptr;
};
