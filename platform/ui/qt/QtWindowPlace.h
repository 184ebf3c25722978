#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/ui/UiTypes.h"

class QEvent;
class QWidget;

namespace kvr::ui {

class WindowSystem;

// Asks the display to put a top-level widget where its window's record says, and makes the record
// follow what the display says of the widget. The record's rectangle is the whole window: the
// frame that a window manager draws, and inside the widget the parts around the client area (the
// menu bar). The place asked is always the frame's corner (the manager frames the window around
// it), so no frame has to be known to place a window; the frame itself is the manager's word on
// the window (_NET_FRAME_EXTENTS), and until the manager has framed the window the frame it gives
// a window of its kind. Nothing of
// the geometry is kept here but the corner last asked or heard, so that a report is not asked back,
// and whether a move asked is still under way: until the display shows the window there (or its
// answer is overdue) the record keeps the corner asked, as what the display says meanwhile is where
// the window was. Window thread only.
class QtWindowPlace {
 public:
  // `inside`: the widget's own margins around the client area now (the menu bar on top).
  // `clientResized`: the record's client area changed size with the frame (its whole size was
  // asked), and the widget is to take the record's client size.
  // `mapAtFrameCorner` (a dialog kept where the player left it): a hidden window is mapped with
  // its corner taken as the frame's, and its corner is read from the server; else the toolkit maps
  // it at the client's corner, the place is asked again once it is framed, and its corner is the
  // toolkit's place less the frame.
  QtWindowPlace(WindowSystem& system, Hwnd window, QWidget& widget,
                std::function<QMargins()> inside, std::function<void()> clientResized,
                bool mapAtFrameCorner = false);

  // Tells the record the frame around the client area as it is now (the parts inside the widget
  // changed, or the manager's frame); before the widget is first shown, the frame it will get.
  // True when the record's corner moved with it (a window centred before its frame was final).
  bool ReportFrame();
  // Asks the display to put the frame's corner at the record's corner, when the record's corner
  // is not the one last asked or heard (always with `again`). While the window manager still
  // shows the widget covering the screen, it is asked once the manager has let it go.
  void Place(bool again = false);
  // The widget is about to leave full screen. The record kept the window's rectangle meanwhile
  // (it heard nothing while the window covered the screen); until the window manager says it has
  // let the window go (its _NET_WM_STATE without the full-screen state, and the window framed
  // again), what the display says of the window is the screen's. Then `letGo` runs (the toolkit's
  // own requests of size and place: a manager may keep a request it got while the window covered
  // the screen and carry it out after any later one), and the record's rectangle is asked back.
  void Uncover(std::function<void()> letGo);
  // The widget has asked to leave full screen: without a window manager it has left.
  void Uncovered();
  // The widget's place in the window the record keeps: its client area's place less the
  // widget's own parts around it (the menu bar).
  QPoint KeptPlace() const;
  // Before the widget handles any of its events: tells the record where the display has put it,
  // and the frame and the state the window manager gave it.
  void Heard(const QEvent& event);
  // Whether what the display says of the widget's geometry is the window's own: not while it
  // covers the screen, nor until the window manager has let it go.
  bool Settled() const;

 private:
  bool Sizable() const;
  bool Covering() const;
  bool LetGo() const;
  bool Own();
  void Follow();
  QMargins Frame() const;
  bool Framed() const;
  void Settle();
  void FrameChanged();
  void ReportCorner();
  // Where the frame's corner lies (see `mapAtFrameCorner`).
  QPoint ShownCorner() const;
  void Moving(bool moving);
  void AskFrameCornerAtMap();
  bool TakenForTheToolkits(QPoint corner);

  WindowSystem& system_;
  Hwnd window_;
  QWidget& widget_;
  std::function<QMargins()> inside_;
  std::function<void()> clientResized_;
  bool mapAtFrameCorner_;
  std::optional<QPoint> corner_;  // the frame's corner last asked of the display or heard
  bool leaving_ = false;         // out of full screen, and the window manager has not yet let it go
  bool placeLater_ = false;      // a place asked while the window covered the screen
  std::function<void()> letGo_;  // the toolkit's requests once the manager lets the window go
  bool takingBack_ = false;      // within `letGo_`: nothing is asked or heard
  bool reframe_ = false;         // let go with another kind's frame: the next place moves it aside
  bool aside_ = false;           // moved aside to be framed anew: asked back once it is there
  // A move asked of the window manager is not yet carried out: until the display shows the
  // window at the corner asked, or the answer is overdue.
  bool moving_ = false;
  QSize askedSize_;  // the widget's size when the move was asked
  // Let go from full screen: how many more times the record's corner is asked back when the
  // display puts the window where the toolkit asked for the widget (TakenForTheToolkits).
  int askBackLeft_ = 0;
  static constexpr int kAskBackTries = 3;
  QTimer answerDue_;
  static constexpr int kMoveAnswerMs = 1000;
};

}  // namespace kvr::ui
