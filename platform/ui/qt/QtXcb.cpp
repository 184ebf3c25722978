#include "platform/ui/qt/QtXcb.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kvr::ui::xcb {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A reply, or null when the request failed (the window is gone): the error is dropped here, so
// that the toolkit's event handling never hears of it.
template <typename T>
Reply<T> Take(T* reply, xcb_generic_error_t* error) {
  std::free(error);
  return Reply<T>(reply, &std::free);
}

// A property of 32-bit items (atoms, windows); empty when the window has none.
std::vector<uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property, xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_property_reply_t> reply = Take(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), &error),
      error);
  if (reply == nullptr || reply->format != 32) return {};
  const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(items, items + std::max(0, count));
}

}  // namespace

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

void Flush() {
  if (xcb_connection_t* connection = Connection()) xcb_flush(connection);
}

xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_intern_atom_reply_t> reply =
      Take(xcb_intern_atom_reply(connection, cookie, &error), error);
  return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool WindowManagerRuns(xcb_connection_t* connection) {
  return !Property32(connection, Root(connection), Atom(connection, "_NET_SUPPORTING_WM_CHECK"),
                     XCB_ATOM_WINDOW)
              .empty();
}

std::vector<xcb_window_t> RootChildren(xcb_connection_t* connection) {
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_query_tree_reply_t> tree =
      Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, Root(connection)), &error),
           error);
  if (tree == nullptr) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

xcb_window_t RootChild(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_window_t root = Root(connection);
  // Frames nest a few windows deep; the bound only guards against a server that answers nonsense.
  for (int depth = 0; window != XCB_WINDOW_NONE && depth < 16; ++depth) {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_query_tree_reply_t> tree =
        Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error), error);
    if (tree == nullptr) return XCB_WINDOW_NONE;
    if (tree->parent == root) return window;
    window = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

bool HasNetState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state) {
  const std::vector<uint32_t> states =
      Property32(connection, window, Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
  return state != XCB_ATOM_NONE && std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace kvr::ui::xcb
