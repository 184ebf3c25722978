#pragma once

class QWidget;

namespace kvr::ui {

// Raises a top-level window and gives it the keyboard. Under a window manager the toolkit asks the
// manager; without one the X server is told at once and with no time stamp: the toolkit stamps its
// request with the time of the last event it saw, and the server refuses a request older than the
// last change of the focus, which another program may have made since. Window thread.
void GiveKeyboard(QWidget& window);

// Where no window manager runs, the keyboard given to a window that a modal box or chooser of the
// toolkit holds goes on to that box (the toolkit passes it on only to a box already shown on the
// screen, and with its own time stamp). Call once, after the application is made; does nothing
// where the platform is not X.
void PassFocusToModals();

}  // namespace kvr::ui
