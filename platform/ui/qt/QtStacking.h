#pragma once

class QWidget;

namespace kvr::ui {

// Puts a top-level window just under another on the desktop. On X the request goes to the
// window manager when one runs (it stacks the frames it put the windows in), else to the server;
// where the platform has no such request, the window is raised and the other raised over it.
void StackWindowUnder(QWidget& window, QWidget& above);

}  // namespace kvr::ui
