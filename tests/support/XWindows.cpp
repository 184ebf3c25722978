/*
 * Answers questions about windows by asking the X server afresh: it walks the window tree down
 * from the root, reads properties and geometry, and copies screen pixels through shared memory.
 * The methods share one connection, display_, opened by the constructor; public methods check it
 * for null and then answer false, 0, zeros or nothing, while ShownBelow, FindBelow and HasTitle
 * rely on their callers having done so. A window that vanishes midway makes its request fail, and
 * that failure becomes the same kind of empty answer. Requests without a reply, such as mapping or
 * raising, are followed by XSync, so the server has processed them before the method returns.
 */
#include "tests/support/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>

namespace {

// Another program's windows come and go while they are looked at: a request that names one gone
// fails, and answers as for no window. Xlib's own handler would end the process.
int IgnoreGoneWindows(Display*, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable ||
                    error->error_code == BadMatch;
  // Other errors are reported but swallowed too: merely returning lets the process go on, as Xlib
  // ignores the value returned.
  if (!gone) std::fprintf(stderr, "XWindows: X error %d\n", error->error_code);
  return 0;
}

}  // namespace

XWindows::XWindows() : display_(XOpenDisplay(nullptr)) {
  // The handler belongs to the whole process, not to this connection: it replaces the one in force
  // for other displays too and stays set after this object is gone.
  XSetErrorHandler(&IgnoreGoneWindows);
}

XWindows::XWindows(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  XSetErrorHandler(&IgnoreGoneWindows);
}

// An image of the whole screen in memory shared with the server: read back in one request,
// without the pixels passing through the connection.
struct XWindows::SharedImage {
  Display* display = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  // Leaves one of three states that the destructor tells apart: no image, an image without data,
  // or an image whose data is the attached segment. Only the last is Usable.
  SharedImage(Display* on, int width, int height) : display(on) {
    const int screen = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screen),
                            static_cast<unsigned int>(DefaultDepth(display, screen)), ZPixmap,
                            nullptr, &segment, static_cast<unsigned int>(width),
                            static_cast<unsigned int>(height));
    if (image == nullptr) return;
    // Rows may be padded, so the size comes from bytes_per_line, not from width: 1280 by 1024 at
    // 5120 bytes a row takes 5242880 bytes.
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data =
        segment.shmid < 0 ? nullptr : static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    // A failed shmget gives null here, but a failed shmat gives -1. Both end as null, so that one
    // test tells whether there are pixels.
    if (image->data == nullptr || image->data == reinterpret_cast<char*>(-1) ||
        XShmAttach(display, &segment) == 0) {
      image->data = nullptr;
      return;
    }
    // XShmAttach is only queued until now. The server must hold the segment before it is marked
    // for removal, or there may be nothing left to attach.
    XSync(display, False);
    // Gone with the last detach: nothing is left behind when the test ends early.
    shmctl(segment.shmid, IPC_RMID, nullptr);
  }
  ~SharedImage() {
    if (image == nullptr) return;
    if (image->data != nullptr) {
      XShmDetach(display, &segment);
      XSync(display, False);
      shmdt(segment.shmaddr);
    } else if (segment.shmid >= 0) {
      shmctl(segment.shmid, IPC_RMID, nullptr);
    }
    // The pixels were never heap memory, so the pointer is cleared before XDestroyImage, which
    // frees the data of ordinary images.
    image->data = nullptr;
    XDestroyImage(image);
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;
  bool Usable() const { return image != nullptr && image->data != nullptr; }
};

XWindows::~XWindows() {
  // The image's destructor still talks to the server. Left to the member's own destruction, it
  // would run after the connection is closed.
  shared_.reset();
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XWindows::Shown(const std::string& title) {
  return display_ != nullptr && ShownBelow(DefaultRootWindow(display_), title);
}

unsigned long XWindows::ShowOther(int x, int y, int width, int height) {
  if (display_ == nullptr) return 0;
  const Window root = DefaultRootWindow(display_);
  const Window window = XCreateSimpleWindow(display_, root, x, y, static_cast<unsigned int>(width),
                                            static_cast<unsigned int>(height), 0, 0,
                                            WhitePixel(display_, DefaultScreen(display_)));
  // A window manager places a window where its program asks only when told so.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(display_, window, &hints);
  XMapRaised(display_, window);
  // Under a window manager the map request is handed to it, so Viewable may still be false when
  // this returns.
  XSync(display_, False);
  return window;
}

void XWindows::Raise(unsigned long window) {
  if (display_ == nullptr) return;
  XRaiseWindow(display_, window);
  // Under a window manager that carries out no raise a program asks for (fluxbox), a program
  // brings its window up by asking for its activation.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // from an application
  event.xclient.data.l[1] = CurrentTime;
  // The message goes to the root window with these masks because a window manager listens there
  // for them; without one the plain raise above has done the work.
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
}

void XWindows::Destroy(unsigned long window) {
  if (display_ == nullptr) return;
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

bool XWindows::HasState(unsigned long window, const char* state) {
  return Holds(window, "_NET_WM_STATE", state);
}

// Returns at most the first 1024 items. A property that exists but is empty gives an empty vector,
// unlike a missing one, which gives nothing.
std::optional<std::vector<unsigned long>> XWindows::Property32(unsigned long window,
                                                               const char* name) {
  if (display_ == nullptr) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &items, &left, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<unsigned long>> values;
  // Xlib hands 32-bit items over as longs.
  if (format == 32) {
    // Where long has 8 bytes, three items fill 24 bytes, so the step must be a long and not a
    // uint32_t.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.emplace(longs, longs + items);
  }
  XFree(data);
  return values;
}

// Compares atom numbers without looking at the property's type; a missing property counts as not
// holding the atom.
bool XWindows::Holds(unsigned long window, const char* property, const char* name) {
  if (display_ == nullptr) return false;
  const std::optional<std::vector<unsigned long>> atoms = Property32(window, property);
  const Atom wanted = XInternAtom(display_, name, False);
  return atoms && std::find(atoms->begin(), atoms->end(), wanted) != atoms->end();
}

bool XWindows::ShownBelow(unsigned long parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return false;
  // A window with the right title that is not viewable does not end the search: its descendants
  // and later siblings are still tried.
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i)
    found = IsShown(children[i], title) || ShownBelow(children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

bool XWindows::IsShown(unsigned long window, const std::string& title) {
  return Viewable(window) && HasTitle(window, title);
}

// IsViewable needs the ancestors mapped as well; a mapped window inside an unmapped frame does not
// count.
bool XWindows::Viewable(unsigned long window) {
  XWindowAttributes attributes{};
  return display_ != nullptr && XGetWindowAttributes(display_, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

unsigned long XWindows::Find(const std::string& title) {
  return display_ != nullptr ? FindBelow(DefaultRootWindow(display_), title) : 0;
}

unsigned long XWindows::FindBelow(unsigned long parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return 0;
  // Depth first, and the server lists siblings from the bottom of the stack up, so of two siblings
  // with this title the lower one is found.
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i)
    found = HasTitle(children[i], title) ? children[i] : FindBelow(children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

namespace {

// What XGetGeometry tells of one window: its place within its parent, its size and border.
struct RawGeometry {
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int border = 0;
};

std::optional<RawGeometry> ReadGeometry(Display* display, Window window) {
  RawGeometry g;
  unsigned int depth = 0;
  if (XGetGeometry(display, window, &g.root, &g.x, &g.y, &g.width, &g.height, &g.border, &depth) ==
      0) {
    return std::nullopt;
  }
  return g;
}

}  // namespace

// XGetGeometry gives a position within the parent, so the window's own origin is translated to the
// root instead. With no borders, a window at (4, 24) in a frame at (100, 50) yields (104, 74).
std::optional<XWindows::Geometry> XWindows::Inner(unsigned long window) {
  if (display_ == nullptr) return std::nullopt;
  const std::optional<RawGeometry> g = ReadGeometry(display_, window);
  int x = 0;
  int y = 0;
  Window child = 0;
  if (!g || XTranslateCoordinates(display_, window, g->root, 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return Geometry{x, y, static_cast<int>(g->width), static_cast<int>(g->height)};
}

std::optional<XWindows::Geometry> XWindows::Outer(unsigned long window) {
  if (display_ == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display_);
  Window current = window;
  for (;;) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, current, &rootReturn, &parent, &children, &count) == 0)
      return std::nullopt;
    if (children != nullptr) XFree(children);
    // A parent of 0 means the window asked about is the root itself; otherwise the climb stops at
    // the root's direct child.
    if (parent == root || parent == 0) break;
    current = parent;
  }
  const std::optional<RawGeometry> g = ReadGeometry(display_, current);
  if (!g) return std::nullopt;
  // The position is already the border's outer corner, but the size leaves the border out: 640 by
  // 480 with a border of 1 becomes 642 by 482.
  return Geometry{g->x, g->y, static_cast<int>(g->width + 2 * g->border),
                  static_cast<int>(g->height + 2 * g->border)};
}

XWindows::Geometry XWindows::Screen() {
  if (display_ == nullptr) return {};
  const int screen = DefaultScreen(display_);
  return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

XWindows::Pixels XWindows::ScreenPixels(int step) {
  Pixels pixels;
  // A step below 1 would divide by zero or keep the loops from ending.
  if (display_ == nullptr || step < 1 || XShmQueryExtension(display_) == 0) return pixels;
  const Geometry screen = Screen();
  // The image is reused between calls and made again when the screen's size no longer matches, as
  // XShmGetImage fills exactly the image's own width and height.
  if (shared_ == nullptr || shared_->image == nullptr || shared_->image->width != screen.width ||
      shared_->image->height != screen.height) {
    shared_.reset();
    shared_ = std::make_unique<SharedImage>(display_, screen.width, screen.height);
  }
  XImage* image = shared_->image;
  if (!shared_->Usable() ||
      XShmGetImage(display_, DefaultRootWindow(display_), image, 0, 0, AllPlanes) == 0) {
    return pixels;
  }
  // Xvfb's 24-bit screens hold 32-bit pixels with red, green and blue in their own bytes.
  if (image->bits_per_pixel != 32 || image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 ||
      image->blue_mask != 0xFF || image->byte_order != LSBFirst) {
    return pixels;
  }
  // Rounds up to match the loops below: width 1280 with step 3 gives 427 columns, the last at x =
  // 1278.
  pixels.width = (screen.width + step - 1) / step;
  pixels.height = (screen.height + step - 1) / step;
  pixels.step = step;
  pixels.rgb.reserve(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
  for (int y = 0; y < screen.height; y += step) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
    // The fourth byte carries no colour and may hold anything: 0xFF336699 becomes 0x336699.
    for (int x = 0; x < screen.width; x += step) pixels.rgb.push_back(row[x] & 0xFFFFFF);
  }
  return pixels;
}

XWindows::Limits XWindows::SizeLimits(unsigned long window) {
  Limits limits;
  XSizeHints hints{};
  long supplied = 0;
  if (display_ == nullptr || XGetWMNormalHints(display_, window, &hints, &supplied) == 0)
    return limits;
  // The flags say which fields the window really set; a field without its flag has no meaning and
  // stays 0 in the result.
  if ((hints.flags & PMinSize) != 0) {
    limits.minWidth = hints.min_width;
    limits.minHeight = hints.min_height;
  }
  if ((hints.flags & PMaxSize) != 0) {
    limits.maxWidth = hints.max_width;
    limits.maxHeight = hints.max_height;
  }
  return limits;
}

bool XWindows::Iconic(unsigned long window) {
  if (display_ == nullptr) return false;
  const Atom state = XInternAtom(display_, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // The property's type bears the same name as the property, hence the same atom twice. One of
  // another type comes back without items, which the items check below turns into false.
  if (XGetWindowProperty(display_, window, state, 0, 2, False, state, &type, &format, &items, &left,
                         &data) != Success ||
      data == nullptr) {
    return false;
  }
  const bool iconic = format == 32 && items > 0 && reinterpret_cast<long*>(data)[0] == IconicState;
  XFree(data);
  return iconic;
}

bool XWindows::HasTitle(unsigned long window, const std::string& title) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* name = nullptr;
  const Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  // The length counts 4-byte units, so 1024 bytes of title are read; a longer one is cut and
  // cannot equal its full text. A window that sets just the older WM_NAME does not match.
  if (XGetWindowProperty(display_, window, property, 0, 256, False, utf8, &type, &format, &items,
                         &left, &name) != Success ||
      name == nullptr) {
    return false;
  }
  const bool same = std::string(reinterpret_cast<const char*>(name), items) == title;
  XFree(name);
  return same;
}
