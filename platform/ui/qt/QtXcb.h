#pragma once

#include <xcb/xcb.h>

#include <vector>

// Small requests on the toolkit's X connection, for what the toolkit does not offer: where windows
// lie in the desktop's stacking, the window manager's state of a window. libxcb is thread-safe,
// but the connection is looked up on the window thread (Connection), and a request that names a
// window may fail once the window is gone: such a request answers as for no window.
namespace kvr::ui::xcb {

// The toolkit's connection; null where the platform is not X. Window thread.
xcb_connection_t* Connection();
// Sends what the toolkit has asked of the X server so far; the toolkit itself sends it only when
// its loop is about to wait. Nothing off X.
void Flush();
xcb_window_t Root(xcb_connection_t* connection);
xcb_atom_t Atom(xcb_connection_t* connection, const char* name);

// Whether a window manager runs: it announces itself on the root window.
bool WindowManagerRuns(xcb_connection_t* connection);
// The root window's children, bottom first.
std::vector<xcb_window_t> RootChildren(xcb_connection_t* connection);
// The child of the root that holds the window: the window itself without a window manager, the
// frame the manager put it in under one; 0 when there is none.
xcb_window_t RootChild(xcb_connection_t* connection, xcb_window_t window);
// Whether the window's _NET_WM_STATE (what the window manager keeps of it) holds the state.
bool HasNetState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state);

}  // namespace kvr::ui::xcb
