#pragma once

#include <QMargins>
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
// window of our own, and waited for a short while; none when no window manager runs or no answer
// came in time (a window's frame is then learnt once it is shown).
QMargins RequestFrameExtents();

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
