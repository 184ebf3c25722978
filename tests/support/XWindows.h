#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the X display shows, seen from outside the program that shows it: for tests that run a
// program on the display (Xvfb in CI) and wait for its windows.
class XWindows {
 public:
  // Opens its own connection to the display of $DISPLAY.
  XWindows();
  // Opens a connection to this display (":5") instead.
  explicit XWindows(const std::string& display);
  // Whether the connection was made.
  bool Connected() const { return display_ != nullptr; }
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  // Whether a mapped window of the display has this title (_NET_WM_NAME, UTF-8).
  bool Shown(const std::string& title);

  // A rectangle on the screen (root window coordinates).
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
  };
  // The size limits a window gives the window manager (WM_NORMAL_HINTS): 0 where it sets none.
  struct Limits {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  };

  // The top-level window with this title, mapped or not (0: none).
  unsigned long Find(const std::string& title);
  // The window as the screen shows it as a whole: under a window manager the frame that holds it
  // (the child of the root window it lies in), else the window itself; nothing when it is gone.
  std::optional<Geometry> Outer(unsigned long window);
  // The window itself on the screen (inside the frame a window manager puts it in); nothing when
  // it is gone.
  std::optional<Geometry> Inner(unsigned long window);
  Geometry Screen();
  // What the whole screen shows now, as the X server holds it: pixels 0xRRGGBB, rows top to
  // bottom, every `step`th pixel of every `step`th row (the screen's (x * step, y * step) at
  // (x, y)); empty on a screen whose pixels are not 32-bit red, green and blue.
  struct Pixels {
    int width = 0, height = 0, step = 1;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const {
      return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
  };
  Pixels ScreenPixels(int step = 1);
  Limits SizeLimits(unsigned long window);
  // Whether the window manager keeps the window minimised (ICCCM's iconic state).
  bool Iconic(unsigned long window);
  // Whether the window is mapped and viewable.
  bool Viewable(unsigned long window);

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
  // A property of 32-bit items of the window, of any type; nothing when the window has none.
  std::optional<std::vector<unsigned long>> Property32(unsigned long window, const char* name);
  // Whether the window's property of atoms (_NET_WM_STATE, _NET_WM_ALLOWED_ACTIONS) holds the
  // atom named.
  bool Holds(unsigned long window, const char* property, const char* name);

 private:
  unsigned long FindBelow(unsigned long parent, const std::string& title);
  bool HasTitle(unsigned long window, const std::string& title);
  bool ShownBelow(unsigned long parent, const std::string& title);
  bool IsShown(unsigned long window, const std::string& title);

  struct _XDisplay* display_ = nullptr;
  // The screen's pixels shared with the server, made at the first ScreenPixels.
  struct SharedImage;
  std::unique_ptr<SharedImage> shared_;
};
