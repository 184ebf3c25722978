#include "tests/support/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

XWindows::XWindows() : display_(XOpenDisplay(nullptr)) {}

XWindows::~XWindows() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XWindows::Shown(const std::string& title) {
  return display_ != nullptr && ShownBelow(DefaultRootWindow(display_), title);
}

bool XWindows::ShownBelow(unsigned long parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i)
    found = IsShown(children[i], title) || ShownBelow(children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

bool XWindows::IsShown(unsigned long window, const std::string& title) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return false;
  }
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* name = nullptr;
  const Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  if (XGetWindowProperty(display_, window, property, 0, 256, False, utf8, &type, &format, &items,
                         &left, &name) != Success ||
      name == nullptr) {
    return false;
  }
  const bool same = std::string(reinterpret_cast<const char*>(name), items) == title;
  XFree(name);
  return same;
}
