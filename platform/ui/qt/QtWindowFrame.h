#pragma once

#include <QMargins>
#include <QPoint>
#include <cstdint>
#include <optional>

class QWidget;

namespace kvr::ui {

// What the X server and the window manager say of a top-level widget's window, which the toolkit
// learns late or not at all: the frame the manager draws around it and the state the manager
// gives it. Off X (offscreen) there is no window manager: no frame and no states. Window thread
// only.

// Whether a window manager runs on the display (it announces itself on the root window).
bool WindowManagerRuns();

// The frame the window manager draws around the widget's window now; none when it has not framed
// the window (or no window manager runs).
QMargins FrameExtents(QWidget& window);

// The frame the window manager will draw around a window not shown yet, asked of it once with a
// window of our own with the same size limits (`sizable`: any size, else one fixed size, which
// a manager frames without its sizing grips), and waited for a short while; none when no window
// manager runs or no answer came in time (a window's frame is then learnt once it is shown).
QMargins RequestFrameExtents(bool sizable);

// Whether the window manager shows the widget's window as covering the screen: it may do so for
// a while after the toolkit asked it to stop, and before it has framed the window again.
bool ManagedFullScreen(QWidget& window);

// Asks the display to put the widget's shown window at `at` (its own corner, without the frame),
// whatever the toolkit last heard of it: the toolkit skips a move to where it believes the window
// already is. False, with nothing asked, off X or before the window is made.
bool MoveWindow(QWidget& window, QPoint at);

// The state the window manager keeps of the widget's window: SIZE_MINIMIZED, SIZE_MAXIMIZED or
// SIZE_RESTORED; nothing for a window it does not manage (a hidden one, or no manager runs).
std::optional<uint32_t> ManagedState(QWidget& window);

// Asks the window manager to minimise the widget's window (as its title bar's button does);
// false, with nothing asked, when no window manager runs.
bool AskMinimize(QWidget& window);

// Makes every top-level widget hear (as an event of type kStateChanged) that the window manager
// changed its window's state. Call once, after the application is made; does nothing off X.
void WatchWindowStates();
inline constexpr int kStateChanged = 1000 + 48;  // QEvent::User + 48

}  // namespace kvr::ui
