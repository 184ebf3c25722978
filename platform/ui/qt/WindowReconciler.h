#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace kvr::ui {

// Keeps one top-level window on the display as its owner wishes, and the window's record as the
// display shows it. A state machine that reads and acts only through its Port: the record, the
// toolkit's widget and the X display in the program, a scripted window manager in its tests. It
// keeps nothing of the display's but what it asked, of whom and when, and the frame the manager
// last gave the window. Window thread only.
//
// The wish: shown or not, the place (the corner of the whole window, the frame's under a window
// manager), the window's own size, whether that size is fixed, full screen, kept above. Read
// afresh from the record each time.
// What the display shows: the window's geometry as a whole and its own size, whether a live
// window manager runs and holds the window in its frame (and says what the frame is), the
// manager's full-screen state. Read afresh whenever something changed.
//
// States:
// - off the display: the toolkit's geometry is all there is, and it is the wish;
// - not shown: the record's frame is the one the manager gives a window of its kind (none without
//   a manager), and the window stands as it is to be mapped; as it is mapped the wish is written
//   on it (its size limits, its frame's corner, full screen as a state the manager reads);
// - pursuing: the wish and the display differ, and the one request that comes next is asked, in
//   this order: full screen or not (the manager's state; without a manager the window covers the
//   screen itself), then the place and size together (the frame's corner, north-west gravity);
// - asking: a request is out, awaiting its answer;
// - reached: the wish holds; what the display does to the window afterwards (the player moves it,
//   the manager ends) is the window's own, and the record follows it;
// - given up: a kind of request was asked kTries times for one wish; the display's word holds
//   until the wish changes, and the record takes the window as it stands.
//
// An answer is the display settled at what was asked: covering the screen, the manager's full-
// screen state under one (the window takes the screen's size once its limits open); not covering
// it, the state gone, the window at its own size and framed whole; a place, the frame's corner
// there, the window at its size and framed whole. Framed whole: no live manager, or held in its
// frame, whose word agrees with the frame's geometry, and which is the frame the manager gave the
// window as a window before (the first time: a frame, not none). Else the manager's word, once a
// quiet lapse (kQuiet) passes with nothing more heard of the window, or kLongest after asking.
// Never the first event after the request: a manager tells its answer in several events in any
// order (the state before the frame, the place before the size), and nothing is taken from a
// display on its way (neither its frame nor its place). A wish that changes meanwhile waits until
// the request out is answered; a manager that ends, or a window that is gone, answers it.
// The frame is taken once it stands whole (the record's frame, final from then on), or once the
// manager has not framed the window whole for kFrameWait (not final: a whole frame that comes
// later keeps a centred window centred); a window not of its own size yet is
// given its size first, with the frame and centre the record keeps. A minimised window is the
// manager's to show.
class WindowReconciler {
 public:
  using Clock = std::chrono::steady_clock;

  struct Wanted {
    bool shown = false;
    QPoint corner;
    QSize size;  // the window's own size, where the reconciler sizes the window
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
  enum class State { kOff, kUnshown, kPursuing, kAsking, kReached, kGivenUp };
  // What the one timer waits for.
  enum class Wait { kNone, kAnswer, kFrame };

  // The record, the window and the display, as the reconciler reads them and acts on them.
  class Port {
   public:
    virtual ~Port() = default;

    // The record and its owner.
    virtual Wanted Want() = 0;
    virtual bool Minimized() = 0;
    // The frame the window manager draws around the window: true when the record's rectangle
    // changed with it (which is a new wish).
    virtual bool ReportFrame(QMargins managers) = 0;
    // The frame reported is the one the display gives the window: a frame that changes from now
    // on keeps the window's corner.
    virtual void FrameFinal() = 0;
    // The display moved the window, or gave it its own size: true when the record changed.
    virtual bool ReportMoved(QPoint corner) = 0;
    virtual bool ReportSize(QSize own) = 0;

    // The window and the display.
    virtual bool OnDisplay() = 0;  // an X display: else the toolkit's geometry is all there is
    virtual bool Made() = 0;       // the toolkit shows the window
    virtual Seen Look() = 0;       // round trips
    virtual bool ManagerRuns() = 0;
    virtual QRect Screen() = 0;
    // The frame the manager gives a window of the kind, as learnt for the session; and a frame
    // seen around a window of the kind, for the next one.
    virtual std::optional<QMargins> LearntFrame(bool sizable) = 0;
    virtual void NoteFrame(bool sizable, QMargins frame) = 0;
    virtual void KeepAbove(bool above) = 0;
    // The size limits a manager reads: open while the window covers the screen or may take any
    // size, else its one size.
    virtual void Limit(const Wanted& wish, bool covering) = 0;
    // Before the window is mapped (or off the display): it stands at the place (the size only
    // where the reconciler sizes the window); and whether it stands there now.
    virtual void Stand(const Wanted& wish, QRect place) = 0;
    virtual bool Stands(QRect place) = 0;
    // The window is about to be mapped: written on it are full screen as the state it is to be
    // mapped in, and the corner its frame is to land at (none: the window covers the screen
    // itself).
    virtual void Map(bool fullScreenState, std::optional<QPoint> corner) = 0;
    // Requests: true when one went out.
    virtual bool AskFullScreen(bool cover) = 0;
    // The corner, and the size (none: the size the toolkit gives the window).
    virtual bool AskGeometry(QPoint corner, std::optional<QSize> size) = 0;
    virtual void Activate() = 0;
    // Raises the window over the desktop where no manager stacks it.
    virtual void Raise() = 0;
    // A line for the player who asked for the libraries' messages.
    virtual void Say(const std::string& line) = 0;

    // Time: the one timer calls Due() once it lapses; a pass asked later calls Wish().
    virtual Clock::time_point Now() = 0;
    virtual void Arm(Clock::duration after) = 0;
    virtual void Disarm() = 0;
    virtual void PassLater() = 0;
  };

  // `sizes`: the reconciler gives the window its size; else its owner sizes it and the window
  // keeps that size.
  WindowReconciler(Port& port, bool sizes);

  // The record or the owner's wish changed: asks for what differs.
  void Wish();
  // Something was heard of the window from the display (its geometry, its frame, its states).
  void Heard();
  // The window is made and about to be mapped.
  void Mapping();
  // The timer lapsed.
  void Due();

  // Whether what the display shows of the window's geometry is the window's own: it is a window
  // (not covering the screen, nor on its way in or out) and the wish was reached or given up.
  bool Settled() const { return Reached() && !goal_.fullScreen; }
  State Current() const { return state_; }
  Wait Waiting() const { return wait_; }

  static constexpr int kTries = 3;
  static constexpr int kPasses = 4;
  // A request is answered by silence once nothing was heard of the window for this long.
  static constexpr std::chrono::milliseconds kQuiet{2000};
  // However much is heard, a request is judged this long after it was asked.
  static constexpr std::chrono::milliseconds kLongest{8000};
  // A live manager that has not framed a shown window by then frames it with nothing.
  static constexpr std::chrono::milliseconds kFrameWait{2000};

 private:
  // The request out: what was asked, of whom, when, and when the display last said something.
  struct Request {
    Ask ask = Ask::kPlace;
    QRect place;
    bool managed = false;
    Clock::time_point asked;
    Clock::time_point heard;
  };

  bool Reached() const { return state_ == State::kReached || state_ == State::kGivenUp; }
  void Reconcile();
  void Aim(const Wanted& wish);
  void Step();
  void Offscreen(const Wanted& wish);
  void Unshown(const Wanted& wish);
  bool Awaiting(const Seen& seen);
  bool Framing(const Wanted& wish, const Seen& seen, bool& known);
  bool Answered(const Seen& seen);
  bool FrameWhole(const Seen& seen) const;
  void Await(Wait wait);
  void StopWaiting();
  void Forget();
  bool FrameKnown(const Seen& seen) const;
  void TakeFrame(const Wanted& wish, const Seen& seen);
  bool Differs(const Wanted& wish, const Seen& seen, Ask& ask);
  bool Covering(const Seen& seen);
  void Reach(const Wanted& wish, const Seen& seen);
  void Follow(const Seen& seen);
  void Send(Ask ask, const Wanted& wish, const Seen& seen);
  void Refused(Ask ask, const Wanted& wish, const Seen& seen);

  Port& port_;
  bool sizes_;

  State state_ = State::kUnshown;
  Wanted goal_;  // the wish being pursued
  // Requests of each kind left for it.
  std::array<int, 3> triesLeft_{};
  std::optional<Request> out_;
  Wait wait_ = Wait::kNone;
  Clock::time_point frameSince_;  // when the wait for the manager's frame began
  bool frameOverdue_ = false;     // a live manager that never framed the window: its frame is none
  // The frame the manager last gave the window as a window: what it is to have again (once let go
  // from full screen, framed anew).
  std::optional<QMargins> windowFrame_;
  bool busy_ = false;  // within Reconcile: a change it causes is looked at once it ends
  bool again_ = false;
};

}  // namespace kvr::ui
