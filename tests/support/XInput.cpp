/*
 * Drives an X display from outside the application under test, over a connection opened by the
 * constructor; when that connection or the test extension is missing, display_ stays null and the
 * public methods do nothing or answer false, zero or empty. Focus, moves and restores first ask
 * WindowManagerRunning, then either send the manager a message through SendToRoot or act on the
 * window directly. Keyboard input funnels through Key, which records what is down in held_ so that
 * ReleaseHeld can undo it while the connection is open. Most actions end in Sync, which waits for
 * the server but not for the manager or the application to react.
 */
#include "tests/support/XInput.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <thread>

XInput::XInput() {
  // A server whose last client has just left resets itself and refuses connections meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The attempt comes before the look at the clock, so at least one is made; after that a retry
  // follows every 20 ms until one succeeds or five seconds have passed.
  while ((display_ = XOpenDisplay(nullptr)) == nullptr && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (display_ == nullptr) return;
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  // Without the test extension no input could be sent, so the connection is given up at once and
  // the object counts as unavailable, just as when there is no display. The event, error and
  // version numbers are asked for only because the call needs somewhere to put them.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XInput::~XInput() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void XInput::Focus(unsigned long window) {
  if (display_ == nullptr) return;
  if (WindowManagerRunning()) {
    // Source 2: the request comes from the user (a pager), which the manager always honours.
    SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
  } else {
    XRaiseWindow(display_, window);
    // Through the root first, so that the window hears the focus come even when the server
    // already gave it the focus (a request of the application's own may have been refused).
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    // The window has to be viewable by now: the server answers a focus request for an unmapped
    // window with an error. RevertToParent hands the focus to the parent if the window later stops
    // being viewable.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  }
  // After this the server has handled the requests, but a window manager acts on its message in
  // its own time, so a caller still has to wait for the focus to arrive.
  Sync();
}

// Expects an open display, which the callers check. The five longs are the message's payload, and
// their meaning depends on the message type; format 32 means they travel as 32-bit values though
// they are held as longs here.
void XInput::SendToRoot(unsigned long window, const char* type, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, type, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  // A window manager selects these substructure events on the root window, so the mask is what
  // makes the message reach it, although the event's window field names another window.
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

namespace {

// The window a window names in _NET_SUPPORTING_WM_CHECK; None when it names none (or is gone).
Window Named(Display* display, Window window) {
  // With True the atom is looked up but not created: None means that no client has used the name
  // on this server, so no window can carry the property.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return None;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window found = None;
  // Reads a single 32-bit item and accepts it only with the expected type, format and count, so a
  // property that is absent or of another shape counts as naming no window.
  if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    found = static_cast<Window>(*reinterpret_cast<const long*>(data));
  }
  // Data may have been allocated even when the checks above failed, so whether to free it depends
  // on the pointer alone.
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

bool XInput::WindowManagerNamed() const {
  return display_ != nullptr && Named(display_, DefaultRootWindow(display_)) != None;
}

bool XInput::WindowManagerRunning() const {
  if (display_ == nullptr) return false;
  // The root names the manager's window, and that window names itself: a manager that ended
  // leaves the root's word behind, naming a window that is gone.
  const Window manager = Named(display_, DefaultRootWindow(display_));
  if (manager == None) return false;
  // A window that is gone answers with an error, which the handler installed here drops.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const bool alive = Named(display_, manager) == manager;
  // The error handler belongs to the whole process, not to this connection. Errors still under way
  // must arrive before the former handler returns, since Xlib's default one ends the process.
  XSync(display_, False);
  XSetErrorHandler(previous);
  return alive;
}

// Climbs from the window towards the root and answers the last window before it. With window 30
// inside frame 20 inside root 1, the first step finds parent 20 and moves up, the second finds
// parent 1 and answers 20; a window directly under the root answers itself. The root has no
// parent, so it gives 0, as does a failed query. The display must be open.
unsigned long XInput::RootChild(unsigned long window) const {
  const Window root = DefaultRootWindow(display_);
  Window current = window;
  while (current != 0) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root) return current;
    current = parent;
  }
  return 0;
}

unsigned long XInput::FocusWindow() const {
  if (display_ == nullptr) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // None means that no window has the focus, PointerRoot that it follows the pointer; neither is a
  // window's id, so both become 0.
  return focus == None || focus == PointerRoot ? 0 : focus;
}

bool XInput::FrameCorner(unsigned long window, int& x, int& y) const {
  if (display_ == nullptr) return false;
  const unsigned long frame = RootChild(window);
  Window root = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  // Geometry is given relative to the parent, and the frame's parent is the root, so x and y are
  // already root coordinates. When no frame is found the query is skipped and both are left as
  // they were.
  return frame != 0 &&
         XGetGeometry(display_, frame, &root, &x, &y, &width, &height, &border, &depth) != 0;
}

bool XInput::FramedSize(unsigned long window, int& width, int& height, int& framedWidth,
                        int& framedHeight) const {
  if (display_ == nullptr) return false;
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (XGetGeometry(display_, window, &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
  // Both pairs start as the client size, so without a manager the framed size equals it, and it
  // also stays so when the extents cannot be read and the answer is false.
  width = framedWidth = static_cast<int>(w);
  height = framedHeight = static_cast<int>(h);
  if (!WindowManagerRunning()) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  const bool framed = XGetWindowProperty(display_, window, extents, 0, 4, False, XA_CARDINAL, &type,
                                         &format, &count, &after, &data) == Success &&
                      type == XA_CARDINAL && format == 32 && count == 4;
  if (framed) {
    // Left, right, top, bottom; format 32 comes as longs.
    const auto* sides = reinterpret_cast<const long*>(data);
    // For example, a 640 by 480 client with sides 4, 4, 24 and 4 gives a framed size of 648 by
    // 508.
    framedWidth += static_cast<int>(sides[0] + sides[1]);
    framedHeight += static_cast<int>(sides[2] + sides[3]);
  }
  if (data != nullptr) XFree(data);
  return framed;
}

bool XInput::Viewable(unsigned long window) const {
  XWindowAttributes attributes{};
  // IsViewable requires every ancestor to be mapped as well, so a mapped window inside a frame not
  // yet shown does not count.
  return display_ != nullptr && XGetWindowAttributes(display_, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

bool XInput::IsAbove(unsigned long window, unsigned long other) const {
  const std::vector<unsigned long> stacked = StackedBottomFirst({other, window});
  // If either window is missing from the desktop the list is shorter than two, and the answer is
  // false.
  return stacked.size() == 2 && stacked[1] == window;
}

std::vector<unsigned long> XInput::StackedBottomFirst(
    const std::vector<unsigned long>& windows) const {
  std::vector<unsigned long> stacked;
  if (display_ == nullptr) return stacked;
  std::vector<unsigned long> tops;
  // Keeps one entry per window, zeros included, so that tops and windows share their indices in
  // the loop below.
  for (const unsigned long window : windows) tops.push_back(RootChild(window));
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &rootReturn, &parent, &children, &count))
    return stacked;
  // The root's children come bottom first.
  for (unsigned int i = 0; i < count; ++i) {
    // The outer loop follows the server's order, so the result does too, whatever order was asked
    // for. With frames 10 and 20 for the first and second window and root children 5, 20, 10, the
    // second window is listed before the first.
    for (size_t w = 0; w < windows.size(); ++w) {
      if (tops[w] != 0 && tops[w] == children[i]) stacked.push_back(windows[w]);
    }
  }
  if (children != nullptr) XFree(children);
  return stacked;
}

void XInput::MoveResize(unsigned long window, int x, int y, int width, int height) {
  if (display_ == nullptr) return;
  if (WindowManagerRunning()) {
    // Gravity north-west: (x, y) is where the frame's corner goes; flags: x, y, width and height
    // given; source 2: the user.
    constexpr long kFlags = (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12) | 1;
    SendToRoot(window, "_NET_MOVERESIZE_WINDOW", {kFlags, x, y, width, height});
  } else {
    XMoveResizeWindow(display_, window, x, y, static_cast<unsigned int>(width),
                      static_cast<unsigned int>(height));
  }
  Sync();
}

void XInput::Move(unsigned long window, int x, int y) {
  if (display_ == nullptr) return;
  if (WindowManagerRunning()) {
    // Gravity north-west; x and y given; source 2: the user.
    constexpr long kFlags = (1 << 8) | (1 << 9) | (2 << 12) | 1;
    // The width and height flags are not set, so the two zeros are ignored and the size is kept.
    SendToRoot(window, "_NET_MOVERESIZE_WINDOW", {kFlags, x, y, 0, 0});
  } else {
    XMoveWindow(display_, window, x, y);
  }
  Sync();
}

void XInput::Close(unsigned long window) {
  if (display_ == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events it selected. Nothing is destroyed here: closing is left to the
  // application, which may ask the player first or decline.
  XSendEvent(display_, window, False, NoEventMask, &event);
  Sync();
}

void XInput::Minimize(unsigned long window) {
  if (display_ == nullptr) return;
  XIconifyWindow(display_, window, DefaultScreen(display_));
  Sync();
}

void XInput::Restore(unsigned long window) {
  if (display_ == nullptr) return;
  if (WindowManagerRunning()) {
    // The same activation request as in Focus, marked as coming from the user; here it is the
    // manager that maps the minimised window again.
    SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
  } else {
    XMapRaised(display_, window);
  }
  Sync();
}

void XInput::Unshade(unsigned long window) {
  if (display_ == nullptr) return;
  const long shaded = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_SHADED", False));
  // The payload is the action, the state to change, no second state, and source 2 for the user.
  SendToRoot(window, "_NET_WM_STATE", {0 /* remove */, shaded, 0, 2, 0});
  Sync();
}

void XInput::Configure(unsigned long window, int x, int y, int width, int height) {
  if (display_ == nullptr) return;
  // A manager that redirects its children's configuration receives this as a request to grant,
  // alter or ignore, unlike the message MoveResize sends it. The position is relative to the
  // window's parent.
  XMoveResizeWindow(display_, window, x, y, static_cast<unsigned int>(width),
                    static_cast<unsigned int>(height));
  Sync();
}

void XInput::Key(unsigned long keysym, bool down) {
  if (display_ == nullptr) return;
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  // No key of the current layout carries the symbol, so nothing is sent and nothing is recorded as
  // held.
  if (code == 0) return;
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  // Sends the event on without waiting for the server, so Press and Release return sooner than
  // Tap, which ends with Sync.
  XFlush(display_);
  if (down) {
    // Held keys are kept by key code, so pressing the same key twice still leaves one entry, and a
    // single release clears it.
    held_.insert(code);
  } else {
    held_.erase(code);
  }
}

void XInput::ReleaseHeld() {
  if (display_ == nullptr) return;
  for (const unsigned char code : held_) XTestFakeKeyEvent(display_, code, False, CurrentTime);
  held_.clear();
  Sync();
}

void XInput::Press(unsigned long keysym) {
  Key(keysym, true);
}
void XInput::Release(unsigned long keysym) {
  Key(keysym, false);
}

void XInput::Modifiers(uint32_t modifiers, bool down) {
  if ((modifiers & kShift) != 0) Key(XK_Shift_L, down);
  if ((modifiers & kControl) != 0) Key(XK_Control_L, down);
  if ((modifiers & kAlt) != 0) Key(XK_Alt_L, down);
}

void XInput::Tap(unsigned long keysym, uint32_t modifiers) {
  // The modifiers must go down before the key and up after it, or the application would see the
  // key without them. With kControl and 'c' the server gets Control down, c down, c up, Control
  // up.
  Modifiers(modifiers, true);
  Key(keysym, true);
  Key(keysym, false);
  Modifiers(modifiers, false);
  Sync();
}

void XInput::Type(const std::string& text) {
  for (const char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    // Key symbols of printable ASCII are the characters themselves; the shifted ones need Shift
    // on a US layout, which is what Xvfb starts with.
    const bool shifted =
        std::isupper(ch) != 0 || std::string("~!@#$%^&*()_+{}|:\"<>?").find(c) != std::string::npos;
    // Upper and lower case share one key, so the symbol only picks the key and Shift picks the
    // character: 'A' is the A key with Shift held, 'a' the same key without.
    Tap(ch == '\n' ? XK_Return : static_cast<unsigned long>(ch), shifted ? kShift : 0);
  }
}

bool XInput::NumLockOn() const {
  if (display_ == nullptr) return false;
  unsigned int state = 0;
  XkbGetIndicatorState(display_, XkbUseCoreKbd, &state);
  // Num Lock is the second indicator on the servers we run under; ask by name to be sure.
  const Atom name = XInternAtom(display_, "Num Lock", False);
  int index = 0;
  Bool on = False;
  if (XkbGetNamedIndicator(display_, name, &index, &on, nullptr, nullptr)) return on != False;
  // Reached only when the server has no indicator of that name. Bit 1 is the second indicator: a
  // state of 2 or 3 means on, 1 means off.
  return (state & 2u) != 0;
}

void XInput::SetNumLock(bool on) {
  // The key toggles, so it is tapped only when the present state differs from the wanted one.
  if (display_ == nullptr || NumLockOn() == on) return;
  Tap(XK_Num_Lock);
}

void XInput::SetAutoRepeat(bool on) {
  if (display_ == nullptr) return;
  if (on) {
    XAutoRepeatOn(display_);
  } else {
    XAutoRepeatOff(display_);
  }
  Sync();
}

void XInput::MoveTo(int x, int y) {
  if (display_ == nullptr) return;
  // Screen -1 means the screen the pointer is on now.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  Sync();
}

void XInput::MoveTo(unsigned long window, int x, int y) {
  if (display_ == nullptr) return;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  // Turns a point of the window into a root point: with the window's corner at (100, 50), the
  // point (10, 20) becomes (110, 70).
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                        &child);
  MoveTo(rootX, rootY);
}

void XInput::PointerAt(int& x, int& y) const {
  x = 0;
  y = 0;
  if (display_ == nullptr) return;
  Window root = 0;
  Window child = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int buttons = 0;
  XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &windowX, &windowY,
                &buttons);
}

void XInput::ButtonDown(int button) {
  if (display_ == nullptr) return;
  XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), True, CurrentTime);
  Sync();
}

void XInput::ButtonUp(int button) {
  if (display_ == nullptr) return;
  XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), False, CurrentTime);
  Sync();
}

void XInput::Click(int button) {
  ButtonDown(button);
  ButtonUp(button);
}

void XInput::DoubleClick(int button) {
  if (display_ == nullptr) return;
  // Xlib buffers the four events until the Sync after the loop; two calls of Click would wait for
  // the server after each event.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), True, CurrentTime);
    XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), False, CurrentTime);
  }
  Sync();
}

void XInput::Sync() {
  // False keeps the events already queued on this connection instead of discarding them.
  if (display_ != nullptr) XSync(display_, False);
}

bool XInput::GrabKeyboard() {
  if (display_ == nullptr) return false;
  // The asynchronous modes let keyboard and pointer events go on flowing during the grab. It is
  // refused, for one, when another client already holds the keyboard.
  const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  Sync();
  return status == GrabSuccess;
}

void XInput::UngrabKeyboard() {
  if (display_ == nullptr) return;
  XUngrabKeyboard(display_, CurrentTime);
  Sync();
}
