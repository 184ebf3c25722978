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

  // A window of another program (this connection's) mapped at a place of the screen, on top of
  // the desktop's windows that are not kept above; its id. It lives until Destroy or until this
  // connection closes.
  unsigned long ShowOther(int x, int y, int width, int height);
  // Raises a window to the top as its own program would: through the window manager when one
  // runs (it handles the request), else directly.
  void Raise(unsigned long window);
  void Destroy(unsigned long window);
  // Whether the window manager's state of the window (_NET_WM_STATE) holds the state named.
  bool HasState(unsigned long window, const char* state);

 private:
  bool ShownBelow(unsigned long parent, const std::string& title);
  bool IsShown(unsigned long window, const std::string& title);

  struct _XDisplay* display_ = nullptr;
};
