#pragma once

#include <xcb/xcb.h>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// The one door to the X server for what the toolkit does not offer: the window manager's frame
// and states of a window, where windows lie in the desktop's stacking, whether a manager runs.
// It uses the toolkit's connection while a Session holds it (the desktop watch of QtKeepAbove
// reads with a connection of its own through the same functions).
//
// - Atoms are interned once per session, all in one round trip.
// - Properties are read one way (Property32); a property of one of the toolkit's own windows is
//   read once and kept until the server says it changed (PropertyNotify), so asking again costs
//   no round trip.
// - X errors are handled one way: a request that names a window may fail once the window is gone
//   (another program's, or ours being destroyed); its error is dropped here (a reply's with the
//   reply, a request without reply through Send), and the request answers as for no window. No
//   error of ours reaches the toolkit's loop.
//
// Off X (offscreen), and outside a session, there is no connection: no window manager, no frame, no
// states. Window thread only, except where a function says otherwise.
namespace kvr::ui::xcb {

// The atoms this module and its users name.
enum class Name : int {
  kWmState,
  kNetWmState,
  kNetWmStateAbove,
  kNetWmStateFullScreen,
  kNetWmStateMaximizedVert,
  kNetWmStateMaximizedHorz,
  kNetFrameExtents,
  kNetSupportingWmCheck,
  kNetWmStateSkipTaskbar,
  kNetWmStateSkipPager,
  kMotifWmHints,
};

// The toolkit's connection; null where the platform is not X.
xcb_connection_t* Connection();
// Sends what the toolkit has asked of the X server so far; the toolkit itself sends it only when
// its loop is about to wait. Nothing off X.
void Flush();
xcb_window_t Root(xcb_connection_t* connection);
// The atom's number: the same on every connection to the display. XCB_ATOM_NONE off X.
xcb_atom_t Atom(Name name);

// A property of 32-bit items (atoms, windows, cardinals) of the type; empty when the window has
// none, has it of another type, or is gone.
std::vector<uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property, xcb_atom_t type);
// Takes a request sent without a reply (its _checked form): its error, if any, is dropped.
void Send(xcb_connection_t* connection, xcb_void_cookie_t checked);

// Whether a window manager runs: the root window names a window of the manager's that exists and
// names itself (a manager that ended leaves the root's word behind). Kept from the server's
// events: asking costs no round trip. Any thread.
bool WindowManagerRuns();

// The keys held down on the keyboard now, by X key code (a bit per code); nothing off X.
std::optional<std::bitset<256>> KeysHeld(xcb_connection_t* connection);

// Whether the window is shown (mapped and viewable) and placed by the window manager (not an
// override-redirect window: a menu or a tip).
bool Shown(xcb_connection_t* connection, xcb_window_t window);
// The root window's children, bottom first.
std::vector<xcb_window_t> RootChildren(xcb_connection_t* connection);
// The child of the root that holds the window: the window itself without a window manager, the
// frame the manager put it in under one; 0 when there is none.
xcb_window_t RootChild(xcb_connection_t* connection, xcb_window_t window);
// Whether the window's _NET_WM_STATE (what the window manager keeps of it) holds the state.
bool HasNetState(xcb_connection_t* connection, xcb_window_t window, Name state);
// Adds the state to the window's _NET_WM_STATE, or takes it out, on the window itself: what a
// window manager reads as it takes the window, and what stands for it where none runs.
void WriteNetState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, bool held);

// What the window manager says of a top-level widget's window.

// The frame the window manager draws around the widget's window now: nothing while the manager
// has not framed the window yet (it is mapped but not yet taken), no frame where no window manager
// runs (a manager that ended leaves its word on the window).
std::optional<QMargins> FrameExtents(QWidget& window);
// The frame the window manager draws around a top-level window of the kind (`sizable`: its size
// hints let it take any size, else one fixed size, which a manager may frame without its sizing
// grips), as learnt once for the session: asked of the manager as the session starts about windows
// with the hints the toolkit gives its own, or seen around a window of the kind. Nothing until
// then; asking never waits.
std::optional<QMargins> LearntFrame(bool sizable);
// Notes the frame the manager drew around a shown window of the kind (as its size hints say).
void NoteFrame(bool sizable, QMargins frame);
// Whether the window manager shows the widget's window as covering the screen: it may do so for
// a while after the toolkit asked it to stop, and before it has framed the window again.
bool ManagedFullScreen(QWidget& window);
// The state the window manager keeps of the widget's window: SIZE_MINIMIZED, SIZE_MAXIMIZED or
// SIZE_RESTORED; nothing for a window it does not manage (a hidden one, or no manager runs).
std::optional<uint32_t> ManagedState(QWidget& window);
// Whether the window manager keeps the widget's window above the others.
bool ManagedAbove(const QWidget& window);
// The requests below answer whether they sent one (nothing is sent off X, or before the window is
// made).
//
// Asks the display to cover the screen with the widget's window or to stop (the window manager's
// full-screen state, asked as the desktop conventions say); nothing without a manager.
bool AskFullScreen(const QWidget& window, bool cover);
// Asks the display to put the window as the screen shows it (the frame's outer corner under a
// window manager, the window's own corner without one) at the rectangle's corner, and to give the
// window itself the rectangle's size: a manager is told that the corner is the frame's
// (north-west gravity), so the window lands there whatever frame it has; without a manager the
// server does it. The toolkit's idea of where the window is plays no part.
bool AskGeometry(const QWidget& window, QRect place);
// Raises the window to the top of the desktop's stacking: through the X server without a window
// manager (nothing under one, which stacks as it likes).
void RaiseUnmanaged(const QWidget& window);
// Writes the size limits a window manager reads (WM_NORMAL_HINTS), with the toolkit's own layout:
// `fixed` the one size the window may have, else any; the place given by the program, its corner
// the frame's (north-west gravity).
void WriteSizeHints(const QWidget& window, QRect geometry, std::optional<QSize> fixed);
// What a top-level window offers the player through the window manager's frame and menu: a title
// bar, the window's menu (and closing it), minimising, maximising, resizing. Moving it always.
struct Offers {
  bool title = true;
  bool menu = false;
  bool minimize = false;
  bool maximize = false;
  bool resize = false;
};
// What a window of the style offers (a caption, a system menu, the boxes, a sizing frame).
Offers OffersOf(uint32_t style);
// Writes what the window offers where managers read it (_MOTIF_WM_HINTS: its functions and
// decorations), over what the toolkit wrote, which always offers resizing. Before the window is
// mapped: the toolkit writes its own as it makes the window.
void WriteOffers(const QWidget& window, Offers offers);
// Before the window is mapped: the state it is to be mapped in (_NET_WM_STATE with or without the
// full-screen state), which the window manager reads as it takes the window.
void WriteMappingState(const QWidget& window, bool fullScreen);
// Where the widget's window stands as the server has it now (round trips): the window as the
// screen shows it as a whole (the frame that holds it under a window manager, with its border),
// the window's own size, and whether it lies in another window (a manager's frame). Nothing when
// it is gone or not made.
struct Placement {
  QRect outer;
  QSize size;
  bool inFrame = false;
};
std::optional<Placement> Placed(const QWidget& window);

// Asks the window manager to stack the widget's window directly above or below (`mode`: an X
// stack mode) the sibling's, through the desktop conventions' restack request as a pager sends it
// for the player. Some managers take the sibling as absent and raise the window to the top or
// lower it to the bottom (openbox). Nothing is asked off X, without a manager or before either
// window is made.
void Restack(const QWidget& window, const QWidget& sibling, uint32_t mode);

// The module's hold on the toolkit's connection, for the life of one application: made once the
// application is made, dropped before it goes (the connection goes with the application). While
// it lives, every top-level widget hears, as an event of its type, that the window manager changed
// its window's state (kStateChanged) or its frame (kFrameChanged: the manager framed the window,
// drew its frame anew, ended, or told the frame of a kind of window), and the frame is learnt.
// Everything learnt of the display (the atoms, the manager, the frames, the kept properties) lives
// and ends with it; without a session the module answers as off X. One session at a time; window
// thread.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
inline constexpr int kFrameChanged = 1000 + 47;  // QEvent::User + 47
inline constexpr int kStateChanged = 1000 + 48;  // QEvent::User + 48

}  // namespace kvr::ui::xcb
