#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The player's own input path for tests on the X display: key presses, pointer moves and clicks
// made by the X server's test extension, so that they reach the application exactly as a
// keyboard and a mouse would: through the server, to the window that has the input focus, with
// real key codes, scan codes and modifier state. A test focuses the game's top-level window (or
// a dialog), sends input, and then waits for the state it expects (never for a time).
class XInput {
 public:
  // Opens its own connection to the display of $DISPLAY; Available() says whether it and the
  // test extension are there.
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool Available() const { return display_ != nullptr; }

  // Raises the X window (a top-level window's id, as QWidget::winId() gives it) and gives it the
  // input focus. Under a window manager it asks the manager to activate it, as a click on its
  // title bar or the task list would.
  void Focus(unsigned long window);
  // Whether a window manager runs on the display: it announces itself on the root window with a
  // window of its own that names itself (a manager that ended leaves the root's word behind).
  bool WindowManagerRunning() const;
  // Whether the root window names a window manager's window, the manager alive or not.
  bool WindowManagerNamed() const;
  // The window that has the input focus, as the top-level window that holds it (0: none).
  unsigned long FocusWindow() const;
  // Where the X server has a top-level window's frame (the window itself without a window
  // manager): its corner in root window coordinates; false when the window is not on the desktop.
  bool FrameCorner(unsigned long window, int& x, int& y) const;
  // A top-level window's own size (its client area, without the frame), and its size with the
  // frame the window manager says it draws around it (_NET_FRAME_EXTENTS; none without a
  // manager). False when the window is gone, or a manager runs that has not framed it yet.
  bool FramedSize(unsigned long window, int& width, int& height, int& framedWidth,
                  int& framedHeight) const;
  // Whether a top-level window is mapped and viewable: under a window manager, once the manager
  // has taken it and shown it (it answers no request about a window it has not taken yet).
  bool Viewable(unsigned long window) const;
  // Whether the first window lies above the second on the desktop (their frames, under a window
  // manager).
  bool IsAbove(unsigned long window, unsigned long other) const;
  // Which of the top-level windows lie on the desktop, in the order the X server stacks them
  // (their frames under a window manager), bottom first; a window not on the desktop is left out.
  std::vector<unsigned long> StackedBottomFirst(const std::vector<unsigned long>& windows) const;
  // Moves a top-level window's frame to (x, y) and gives its client area the size, as the player
  // does by dragging its title bar or frame: through the window manager when one runs, else
  // directly (which is what a window manager does).
  void MoveResize(unsigned long window, int x, int y, int width, int height);
  // Moves a top-level window's frame to (x, y), keeping its size, as dragging its title bar does.
  void Move(unsigned long window, int x, int y);
  // Asks a top-level window to close, as the window manager does when the player clicks the close
  // button of its title bar (the WM_DELETE_WINDOW protocol).
  void Close(unsigned long window);
  // Minimises a top-level window as the button of its title bar does: through the window manager
  // (ICCCM's iconify request), which is what does it; without one nothing happens.
  void Minimize(unsigned long window);
  // Brings a minimised window back as a click on it in the task list does: the window manager
  // activates it (without one the window is mapped and raised).
  void Restore(unsigned long window);
  // Opens a window the manager rolled up to its title bar (fluxbox does at a double click on the
  // title), as the player does with the manager's own menu: through the manager's state.
  void Unshade(unsigned long window);
  // Gives a top-level window a place and a size through the X server itself, as any program may:
  // a window manager may refuse it.
  void Configure(unsigned long window, int x, int y, int width, int height);
  // Presses or releases the key of an X key symbol (XK_Return, XK_KP_8, XK_F6, 'a', ...).
  void Press(unsigned long keysym);
  void Release(unsigned long keysym);
  // Presses and releases a key, with the modifiers of `modifiers` (kShift, kControl, kAlt)
  // held around it.
  void Tap(unsigned long keysym, uint32_t modifiers = 0);
  // Releases every key pressed here and not released: a test that stopped half-way leaves the
  // server's keyboard as it found it, for the next test on the display.
  void ReleaseHeld();
  // Types ASCII text, one tap a character (Shift where the character needs it).
  void Type(const std::string& text);
  // Turns Num Lock on or off, whatever it is now.
  void SetNumLock(bool on);
  bool NumLockOn() const;
  // Turns the keyboard's repeat of held keys on or off for the whole display, as `xset r` does
  // (a held key sends no presses after the first while it is off).
  void SetAutoRepeat(bool on);

  // Moves the pointer to a point of the screen (root window coordinates), or of a window.
  void MoveTo(int x, int y);
  void MoveTo(unsigned long window, int x, int y);
  // Where the pointer is on the screen (root window coordinates).
  void PointerAt(int& x, int& y) const;
  // Presses and releases a mouse button (1 left, 2 middle, 3 right, 4/5 wheel up/down).
  void Click(int button = 1);
  // Two clicks as quick as a hand gives them: the four button events go to the server at once,
  // so that however long this process or the server is held up, the second press comes well
  // within a double click's time of the first.
  void DoubleClick(int button = 1);
  void ButtonDown(int button = 1);
  void ButtonUp(int button = 1);

  // Waits until the server has handled every request sent so far.
  void Sync();

  // Takes the whole keyboard for this connection, as a desktop's window switcher or a global
  // hot key does while it runs: keys pressed and released meanwhile come here, and the window
  // that had the focus hears it go and come back. True when the server granted it.
  bool GrabKeyboard();
  void UngrabKeyboard();

  static constexpr uint32_t kShift = 1;
  static constexpr uint32_t kControl = 2;
  static constexpr uint32_t kAlt = 4;

 private:
  void Key(unsigned long keysym, bool down);
  // The child of the root window that holds the window: its frame under a window manager.
  unsigned long RootChild(unsigned long window) const;
  // Sends a client message about a window to the root window, as a pager does.
  void SendToRoot(unsigned long window, const char* type, const long (&data)[5]);
  void Modifiers(uint32_t modifiers, bool down);

  struct _XDisplay* display_ = nullptr;
  std::set<unsigned char> held_;  // the key codes pressed and not released
};
