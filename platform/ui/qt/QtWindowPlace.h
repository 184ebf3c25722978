#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <functional>
#include <optional>

#include "platform/ui/UiTypes.h"

class QEvent;
class QWidget;

namespace kvr::ui {

class WindowSystem;

// Keeps a top-level widget where its window's record says, and tells the record what the display
// did to the widget. The record's rectangle is the whole window: the frame that a window manager
// draws, and inside the widget the parts around the client area (the menu bar). The manager
// frames the widget's own window without moving it, so the widget goes to the record's corner
// plus the frame's left and top. Window thread only.
class QtWindowPlace {
 public:
  // `inside`: the widget's own margins around the client area now (the menu bar on top).
  // `clientResized`: the record's client area changed size with the frame (its whole size was
  // asked), and the widget is to take the record's client size.
  QtWindowPlace(WindowSystem& system, Hwnd window, QWidget& widget,
                std::function<QMargins()> inside, std::function<void()> clientResized);

  // Before the widget is first shown: learns the frame a window manager will draw around it, so
  // that the record's rectangle and the first place are the framed window's.
  void LearnFrame();
  // Tells the record the frame around the client area as it is now (the parts inside the widget
  // changed, or the manager's frame).
  void ReportFrame();
  // Puts the widget where the record says: its frame's corner at the record's corner, when that
  // differs from where the widget was last put or seen (always with `again`). While the window
  // manager still shows the widget covering the screen, it is put there once the manager has let
  // it go and framed it again.
  void Place(bool again = false);
  // The widget is about to change as a whole (it leaves full screen): what the display says of it
  // is held back until it is placed again.
  void Hold();
  // Before the widget handles any of its events: tells the record where the display has put it,
  // and the frame and the state the window manager gave it.
  void Heard(const QEvent& event);
  // Whether what the display last said of the widget's geometry is its own: not while it covers
  // the screen, nor while the display still reports a geometry from before it was last placed.
  bool Settled() const { return settled_; }

 private:
  static constexpr int kMaxStaleReports = 4;

  bool Sizable() const;
  bool Covering() const;
  QPoint CentredCorner(const WindowRect& rect) const;
  bool Judge(bool reported);
  void Settle(bool reported);
  void FrameChanged();
  void ReportCorner();

  WindowSystem& system_;
  Hwnd window_;
  QWidget& widget_;
  std::function<QMargins()> inside_;
  std::function<void()> clientResized_;
  QMargins extents_;                   // the window manager's frame
  std::optional<QPoint> shownCorner_;  // where the frame's corner was last put or seen
  std::optional<QPoint> awaited_;      // the place last asked of the display, until it has it
  std::optional<QSize> heldSize_;      // the size of the screen the widget covered
  int staleReports_ = 0;
  bool placeLater_ = false;  // a place asked while the window covered the screen
  bool settled_ = true;
};

}  // namespace kvr::ui
