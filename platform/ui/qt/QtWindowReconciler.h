#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/ui/UiTypes.h"
#include "platform/ui/qt/QtXcb.h"

class QEvent;
class QWidget;

namespace kvr::ui {

class WindowSystem;

// Keeps one top-level widget's window on the X display as its owner wishes, and the window's
// record as the display shows it. Window thread only.
//
// The wish: shown or not, the place (the corner of the whole window, the frame's under a window
// manager), the window's own size, whether its size is fixed, full screen, kept above. It comes
// from the record, the owner's parts around the client area (the menu bar) and the owner's full-
// screen wish, and is read afresh each time: nothing of it is kept here.
// What the display shows: the window's geometry as a whole and its own size, whether a live window
// manager runs and has framed the window, its frame (only while that manager frames the window),
// the manager's full-screen state. Read from the server whenever something changed.
//
// On every event about the window and every new wish, the reconciler compares the two and asks
// for what differs, one request at a time: full screen or not first (through the manager's state
// under one; without one the window itself covers the screen and is raised over the desktop), then
// the place and the size together, as the frame's corner. A request is answered by the first event
// about the window that the server sends after it reached it (or by the lapse of a deadline, for a
// manager that says nothing); each wish is asked at most kTries times. A wish reached, what the
// display does to the window afterwards (the player moves it, the manager ends) is the window's
// own: the record follows. A wish not reached after its tries is reported (on standard error when
// the libraries' messages are shown) and the record takes what the display shows.
// Before the window is shown, the wish is written on it as it is mapped: its size limits, its
// frame's corner, and full screen as a state the manager reads as it takes the window.
class QtWindowReconciler {
 public:
  struct Owner {
    // The widget's own parts around the client area now (the menu bar above it).
    std::function<QMargins()> inside;
    // Whether the window is to cover the screen; empty for a window that never does.
    std::function<bool()> fullScreen;
    // The reconciler gives the window its size (the record's client size with the parts around
    // it) and its size limits; else the owner sizes the widget and the window keeps that size.
    bool sizes = false;
    // The record's client area changed size with the frame: the owner lays the widget out anew.
    std::function<void()> clientResized;
  };

  QtWindowReconciler(WindowSystem& system, Hwnd window, QWidget& widget, Owner owner);

  // The record or the owner's wish changed: asks for what differs.
  void Wish();
  // Before the widget handles any of its events: what the display said of the window.
  void Heard(const QEvent& event);
  // Whether what the display shows of the window's geometry is the window's own: it is a window
  // (not covering the screen, nor on its way in or out) and the wish was reached or given up.
  bool Settled() const { return reached_ && !goal_.fullScreen; }

 private:
  struct Wanted {
    bool shown = false;
    QPoint corner;
    QSize size;
    bool fixed = false;
    bool fullScreen = false;
    bool above = false;
    bool operator==(const Wanted&) const = default;
  };
  struct Seen {
    bool known = false;  // the server answered (the window exists)
    bool managed = false;
    bool framed = false;  // held in the frame of a live manager, which says what it is
    QMargins frame;
    bool fullScreen = false;  // the manager's state
    QRect outer;              // the whole window on the screen
    QSize size;               // the window's own size
  };
  enum class Ask { kCover, kUncover, kPlace };

  Wanted Want() const;
  Seen Look() const;
  QMargins Inside() const;
  QRect Screen() const;
  void Reconcile();
  void Aim(const Wanted& wish);
  void Step();
  void Unshown(const Wanted& wish);
  void Mapping(const Wanted& wish);
  void Offscreen(const Wanted& wish);
  bool FrameKnown(const Seen& seen) const;
  void TakeFrame(const Wanted& wish, const Seen& seen);
  bool ReportFrame(QMargins managers);
  bool Waiting();
  bool Differs(const Wanted& wish, const Seen& seen, Ask& ask) const;
  void Reached(const Wanted& wish, const Seen& seen);
  void Follow(const Seen& seen);
  void TakeSize(const Seen& seen);
  void Send(Ask ask, const Wanted& wish, const Seen& seen);
  void Refused(Ask ask, const Wanted& wish, const Seen& seen);
  void Limit(const Wanted& wish, bool covering);

  WindowSystem& system_;
  Hwnd window_;
  QWidget& widget_;
  Owner owner_;

  Wanted goal_;  // the wish being pursued
  // Requests of each kind left for it.
  std::array<int, 3> triesLeft_{};
  bool reached_ = false;  // reached or given up: changes from now on are the display's
  uint32_t asked_ = 0;    // the request awaiting its answer (its sequence number), or 0
  xcb::Answer answer_ = xcb::Answer::kGeometry;  // what answers it
  bool frameOverdue_ = false;  // a live manager that never framed the window: its frame is none
  QTimer due_;                 // the lapse after which a request counts as answered
  // The window's size limits on the display are ones written directly, not the toolkit's.
  bool hintsAside_ = false;
  bool busy_ = false;          // within Reconcile: a change it causes is looked at once it ends
  bool again_ = false;

  static constexpr int kTries = 3;
  static constexpr int kAnswerMs = 2000;
};

}  // namespace kvr::ui
