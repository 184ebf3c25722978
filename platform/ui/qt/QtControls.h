#pragma once

#include <QWidget>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {

class WindowSystem;

// A widget that shows one window of the window system below a top-level window: a control
// (tree, list, header, rich edit, edit, button, combo box, static, trackbar, tab), a dialog or
// a plain child. The window's model stays the truth: the widget shows it and hands what the
// user does back to it. Window thread only.
class QtWindowWidget {
 public:
  virtual ~QtWindowWidget() = default;
  virtual QWidget* Widget() = 0;
  // Where the window's children are placed.
  virtual QWidget* Content() { return Widget(); }
  // The control's content (rows, items, text, colours, selection) changed.
  virtual void SyncContent() {}
  // The window's text, state or input method changed.
  virtual void SyncWindow() {}
  // Puts a top-level window's widget where its window is: `place` is its client area on the
  // desktop.
  virtual void PlaceWindow(const QRect& place);
  // The height the control shows of its window's `height` (a drop-down combo box's window
  // height includes its dropped list).
  virtual int ShownHeight(int height) { return height; }
  // Whether the window takes input: a disabled window (and everything in it) refuses it.
  virtual void SetInputEnabled(bool enabled) { Widget()->setEnabled(enabled); }

 protected:
  QtWindowWidget(WindowSystem& system, Hwnd window) : system_(system), window_(window) {}

  WindowSystem& system_;
  Hwnd window_;
};

// Makes the widget of a window of `system` (its class decides which) inside `parent`; a
// top-level dialog gets a dialog window of its own, placed over `parent` when one is given.
QtWindowWidget* MakeWindowWidget(WindowSystem& system, Hwnd window, QWidget* parent);

// A disabled top-level `window` that was activated, given the keyboard or clicked passes the
// activation on to the window that holds its input (the modal dialog over it: one of the window
// layer's, or a box or chooser of the toolkit), once Qt has finished with the event (`widget` is
// the window's widget).
void PassActivation(WindowSystem& system, Hwnd window, QWidget& widget);

// The widget of a window made by MakeWindowWidget, null for any other widget.
QtWindowWidget* WindowWidgetOf(QWidget* widget);

}  // namespace kvr::ui
