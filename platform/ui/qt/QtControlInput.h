#pragma once

#include <QObject>
#include <QWidget>

#include "platform/ui/UiTypes.h"

class QKeyEvent;
class QMouseEvent;

namespace kvr::ui {

class WindowSystem;

// What the user does in a control's widget first goes through the window's procedures, as the
// system's controls do: each key becomes WM_KEYDOWN or WM_KEYUP (and WM_CHAR for the text it
// types), each click a button message, sent to the window so that a subclass procedure sees it
// first. What a subclass takes (does not hand on to the control's own procedure) never reaches
// the widget. Enter and Escape in a dialog become its OK and Cancel unless the control wants
// them. Focus changes are reported to the window system.
class QtControlInput : public QObject {
 public:
  QtControlInput(WindowSystem& system, Hwnd window, QWidget* widget);
  // Watches one more widget of the control (a view's viewport).
  void Watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Key(QKeyEvent* event, bool down);
  bool Mouse(QWidget* from, QMouseEvent* event, uint32_t message);

  WindowSystem& system_;
  Hwnd window_;
  QWidget* widget_;
};

}  // namespace kvr::ui
