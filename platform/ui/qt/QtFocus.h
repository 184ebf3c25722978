#pragma once

#include <functional>

#include "platform/ui/UiTypes.h"

class QFocusEvent;
class QWidget;

namespace kvr::ui {

class WindowSystem;

// Reports the focus a widget of `window` took. As a window is activated the toolkit gives the
// focus to the widget that last took it there if that is shown, else to the first that takes the
// focus: the client view, past a box that the window system had given the focus while its widget
// was hidden (not shown yet, or hidden for good). The box keeps the focus then (and its widget
// takes it once shown; until then the view hands it the keys).
void ReportFocusIn(WindowSystem& system, Hwnd window, const QFocusEvent& event);

// Raises a top-level window and gives it the keyboard. Under a window manager the toolkit asks the
// manager; without one the X server is told at once and with no time stamp: the toolkit stamps its
// request with the time of the last event it saw, and the server refuses a request older than the
// last change of the focus, which another program may have made since. Window thread.
void GiveKeyboard(QWidget& window);

// The window of the window layer's that holds the input of a top-level widget while that refuses
// it (the dialog over a disabled window), or null.
using InputHolderOf = std::function<QWidget*(QWidget& window)>;

// The keyboard given to a window whose input another holds (a dialog of the window layer's over
// it, named by `holderOf`, or a modal box or chooser of the toolkit) goes on to the holder:
// - Where no window manager runs, the X focus given to such a window is passed to the box (the
//   toolkit passes it on only to a box already shown on the screen, and with its own time stamp).
// - Keys that reach such a window before the holder has the keyboard are the holder's: the X
//   server gives the keys to whichever window has the focus, and a box that has just appeared, or
//   that the player gave the keyboard to the window under, has it only a moment later (once the
//   window manager or this process has moved the focus). They are kept, in order, and handed to
//   the holder once it has the keyboard; dropped if it goes first.
// Call once, after the application is made; does nothing where the platform is not X.
void PassKeyboardToHolders(InputHolderOf holderOf);

}  // namespace kvr::ui
