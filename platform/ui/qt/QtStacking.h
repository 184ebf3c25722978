#pragma once

class QWidget;

namespace kvr::ui {

// Puts a top-level window just under another on the desktop. On X the request goes to the
// window manager when one runs (it stacks the frames it put the windows in), else to the server;
// where the platform has no such request, the window is raised and the other raised over it.
void StackWindowUnder(QWidget& window, QWidget& above);

// Makes every top-level widget hear (as an event of type kFrameChanged) that a window manager
// framed it or changed its frame: the toolkit takes the new frame without telling the widget,
// though the widget's position (its frame's corner) moves with it. Call once, after the
// application is made; does nothing where the platform is not X.
void WatchWindowFrames();
inline constexpr int kFrameChanged = 1000 + 47;  // QEvent::User + 47

}  // namespace kvr::ui
