#include "platform/ui/qt/WindowReconciler.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kvr::ui {

namespace {

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

}  // namespace

WindowReconciler::WindowReconciler(Port& port, bool sizes) : port_(port), sizes_(sizes) {}

void WindowReconciler::Wish() {
  Reconcile();
}

void WindowReconciler::Heard() {
  // Something more came: the quiet lapse that answers a request starts again.
  if (out_) out_->heard = port_.Now();
  Reconcile();
}

void WindowReconciler::Due() {
  switch (wait_) {
    case Wait::kAnswer:
      // Nothing more came: the display's word is the answer, whatever it shows.
      out_.reset();
      state_ = State::kPursuing;
      break;
    case Wait::kFrame:
      frameOverdue_ = true;
      break;
    case Wait::kNone:
      break;
  }
  wait_ = Wait::kNone;
  Reconcile();
}

void WindowReconciler::Reconcile() {
  if (busy_) {
    again_ = true;
    return;
  }
  busy_ = true;
  // A change the pass makes to the record (the frame it reports, the place it follows) is a new
  // wish, looked at in the next pass; a few passes settle any of them, and one that still wants
  // another gets it at the next turn of the loop.
  for (int pass = 0; pass < kPasses; ++pass) {
    again_ = false;
    Step();
    if (!again_) break;
  }
  busy_ = false;
  if (std::exchange(again_, false)) port_.PassLater();
}

// A new wish is pursued afresh (a request out for the one before still awaits its answer).
void WindowReconciler::Aim(const Wanted& wish) {
  if (wish == goal_) return;
  goal_ = wish;
  triesLeft_.fill(kTries);
  if (Reached()) state_ = State::kPursuing;
}

void WindowReconciler::Step() {
  const Wanted wish = port_.Want();
  Aim(wish);
  port_.KeepAbove(wish.above);
  if (!port_.OnDisplay()) {
    Offscreen(wish);
    return;
  }
  if (!wish.shown || !port_.Made()) {
    Unshown(wish);
    return;
  }
  if (state_ == State::kUnshown || state_ == State::kOff) state_ = State::kPursuing;
  // A minimised window is the manager's to show as it likes (some animate its frame into the
  // icon): the record keeps the rectangle it comes back with.
  if (port_.Minimized()) return;
  const Seen seen = port_.Look();
  if (!seen.known) {
    Forget();
    return;
  }
  if (Awaiting(seen)) return;
  bool frameKnown = false;
  if (!Framing(wish, seen, frameKnown)) return;
  Ask ask = Ask::kPlace;
  if (!Differs(wish, seen, ask)) {
    Reach(wish, seen);
    return;
  }
  if (Reached() && ask == Ask::kPlace && frameKnown) {
    Follow(seen);
    return;
  }
  if (triesLeft_[static_cast<size_t>(ask)] == 0) {
    // Given up once for the wish: the display has its way until the wish changes.
    if (!Reached()) Refused(ask, wish, seen);
    return;
  }
  Send(ask, wish, seen);
}

// Whether the request out still awaits its answer (the timer waits for its lapse meanwhile).
bool WindowReconciler::Awaiting(const Seen& seen) {
  if (!out_) return false;
  if (!Answered(seen)) {
    Await(Wait::kAnswer);
    return true;
  }
  out_.reset();
  StopWaiting();
  state_ = State::kPursuing;
  return false;
}

// Takes the window's frame once the display shows it whole (`known`); false while the pass waits
// for the manager's frame instead.
bool WindowReconciler::Framing(const Wanted& wish, const Seen& seen, bool& known) {
  // A manager builds its frame around the window before it places the frame (openbox makes it
  // 1 by 1 at the screen's corner first): a frame smaller than the window it holds stands nowhere
  // yet, and the window is looked at again once the manager has placed it.
  if (seen.framed &&
      (seen.outer.width() < seen.size.width() || seen.outer.height() < seen.size.height())) {
    Await(Wait::kFrame);
    return false;
  }
  known = wish.fullScreen || seen.fullScreen || FrameKnown(seen);
  if (known) {
    if (wait_ == Wait::kFrame) StopWaiting();
    TakeFrame(wish, seen);
    return !again_;
  }
  // A window that has its size and no whole frame yet is being framed: it is looked at once
  // framed. One that has not its size yet is given it first, with the frame and the centre the
  // record keeps (a manager that lets a window go from full screen at the screen's size, icewm,
  // frames it only once it has its own size).
  if (sizes_ && seen.size != wish.size) return true;
  Await(Wait::kFrame);
  return false;
}

// Off X the toolkit's own geometry is all there is.
void WindowReconciler::Offscreen(const Wanted& wish) {
  state_ = State::kOff;
  Forget();
  if (!sizes_) {
    port_.Stand(wish, QRect(wish.corner, QSize()));
    return;
  }
  port_.Stand(wish, wish.fullScreen ? port_.Screen() : QRect(wish.corner, wish.size));
  port_.Limit(wish, wish.fullScreen);
}

// Not shown: the record's frame is the one the manager gives a window of its kind (learnt once
// for the session; none without a manager), and the window stands as it is to be mapped.
void WindowReconciler::Unshown(const Wanted& wish) {
  state_ = State::kUnshown;
  Forget();
  frameOverdue_ = false;
  if (port_.ReportFrame(port_.LearntFrame(!wish.fixed).value_or(QMargins()))) {
    again_ = true;
    return;
  }
  const bool screenSized = sizes_ && wish.fullScreen && !port_.ManagerRuns();
  port_.Stand(wish,
              screenSized ? port_.Screen() : QRect(wish.corner, sizes_ ? wish.size : QSize()));
}

// The window is about to be mapped, as wished: under a manager with its frame's corner at the
// wished place (north-west gravity: the frame lands there whatever it is), and with full screen
// as a state the manager reads as it takes the window (which then covers the screen from the
// start and keeps the wished rectangle to come back to); without one, covering the screen itself.
// Where the display then shows a window is its word, which the record follows (a frame that moves
// the record's corner as it comes, for a window centred before its frame was known, is a new
// wish); full screen is asked for until the manager holds it. Under a manager the window keeps its
// own limits in full screen too: see Reach.
void WindowReconciler::Mapping() {
  if (!port_.OnDisplay()) return;
  const Wanted wish = port_.Want();
  Aim(wish);
  Forget();
  const bool managed = port_.ManagerRuns();
  const bool covering = wish.fullScreen && !managed;
  state_ = !wish.fullScreen && port_.Stands(QRect(wish.corner, sizes_ ? wish.size : QSize()))
               ? State::kReached
               : State::kPursuing;
  if (sizes_) port_.Limit(wish, covering);
  port_.Map(wish.fullScreen && managed, covering ? std::nullopt : std::optional(wish.corner));
}

// Whether the display settled at what the request out asked: seen whole, not on its way.
bool WindowReconciler::Answered(const Seen& seen) {
  const Request& asked = *out_;
  // Whom it was asked of is gone, or a manager came: nobody will answer it.
  if (seen.managed != asked.managed) return true;
  const bool sized = !sizes_ || seen.size == asked.place.size();
  switch (asked.ask) {
    case Ask::kCover:
      // The manager's state says it holds the window so: the window takes the screen's size once
      // its limits are opened for it (some managers keep a window within them even there).
      return seen.managed ? seen.fullScreen : Covering(seen);
    case Ask::kUncover:
      return !seen.fullScreen && sized && FrameWhole(seen);
    case Ask::kPlace:
      return seen.outer.topLeft() == asked.place.topLeft() && sized && FrameWhole(seen);
  }
  return true;
}

// The window stands in the frame it is to have as a window: none without a live manager; under
// one, held in the manager's frame, whose word on the frame agrees with the frame's size, and
// which is the frame the manager gave the window as a window before (or, the first time, a frame
// at all). A manager tells its frame in several events, in any order: its word before or after
// the frame's geometry, and after letting a window go from full screen its state first, at times,
// while the frame it had there (none) is still all it says.
bool WindowReconciler::FrameWhole(const Seen& seen) const {
  if (!seen.managed) return true;
  if (!seen.framed || seen.outer.size() != seen.size.grownBy(seen.frame)) return false;
  return windowFrame_ ? seen.frame == *windowFrame_ : !seen.frame.isNull();
}

// The one timer waits for this now (the lapse that answers the request out is counted from the
// last thing heard of the window; the wait for a frame from when it began).
void WindowReconciler::Await(Wait wait) {
  const Clock::time_point now = port_.Now();
  Clock::time_point due;
  if (wait == Wait::kAnswer) {
    due = std::min(out_->heard + kQuiet, out_->asked + kLongest);
  } else {
    if (wait_ != Wait::kFrame) frameSince_ = now;
    due = frameSince_ + kFrameWait;
  }
  wait_ = wait;
  port_.Arm(std::max(Clock::duration::zero(), due - now));
}

void WindowReconciler::StopWaiting() {
  if (wait_ == Wait::kNone) return;
  wait_ = Wait::kNone;
  port_.Disarm();
}

// The window is gone or not shown: the request out goes unanswered, and nothing is waited for.
void WindowReconciler::Forget() {
  out_.reset();
  StopWaiting();
  if (state_ == State::kAsking) state_ = State::kPursuing;
}

// The display's frame of the window is known: the frame stands whole, or the manager has not
// framed the window whole for so long that its word is taken as it stands.
bool WindowReconciler::FrameKnown(const Seen& seen) const {
  return FrameWhole(seen) || frameOverdue_;
}

void WindowReconciler::TakeFrame(const Wanted& wish, const Seen& seen) {
  // While the window covers the screen (or is on its way in or out) the record keeps the frame it
  // has as a window.
  if (wish.fullScreen || seen.fullScreen || !FrameKnown(seen)) return;
  // A frame taken because the manager was slow to give a whole one is neither final nor the one
  // the window is to have again: the one the manager gives after all keeps a window centred before
  // its frame was known centred.
  const bool whole = FrameWhole(seen);
  if (whole) frameOverdue_ = false;
  if (seen.framed && whole) {
    windowFrame_ = seen.frame;
  } else if (!seen.managed) {
    windowFrame_.reset();
  }
  if (port_.ReportFrame(seen.frame)) again_ = true;
  if (whole) port_.FrameFinal();
  // Every window of the kind gets the same frame: the next one is sized with it before it shows.
  if (seen.managed) port_.NoteFrame(!wish.fixed, seen.frame);
}

bool WindowReconciler::Differs(const Wanted& wish, const Seen& seen, Ask& ask) {
  if (wish.fullScreen) {
    ask = Ask::kCover;
    // Without a manager nobody keeps a state: the window covers the screen itself.
    return seen.managed ? !seen.fullScreen : !Covering(seen);
  }
  if (seen.fullScreen) {
    ask = Ask::kUncover;
    return true;
  }
  ask = Ask::kPlace;
  // A window its owner sizes has the size the display gives it (the toolkit hears it later).
  return seen.outer.topLeft() != wish.corner || (sizes_ && seen.size != wish.size);
}

bool WindowReconciler::Covering(const Seen& seen) {
  const QRect screen = port_.Screen();
  return seen.outer == screen && seen.size == screen.size();
}

void WindowReconciler::Reach(const Wanted& wish, const Seen& seen) {
  StopWaiting();
  // A manager that holds the window in full screen lets it take any size then (some keep a window
  // within its limits even there); until it does, the window keeps its own limits (with others a
  // manager would frame the window anew as another kind while it is still a window).
  if (sizes_) port_.Limit(wish, /*covering=*/wish.fullScreen);
  const bool before = Reached();
  state_ = State::kReached;
  if (before) return;
  // Full screen covers the desktop: without a manager to raise it, the window raises itself.
  if (wish.fullScreen && !seen.managed) port_.Raise();
}

// The wish was reached, and the display shows the window otherwise since: the player moved it,
// or the manager did (one that ended leaves the window where it stood inside its frame), or
// another program gave it a size. The record follows. A window of fixed size given another under
// a manager (which holds a window to its limits, yet fluxbox grows one moved for another program
// by its title bar) is asked back to its size, as the wish is, and has the size it gets after.
void WindowReconciler::Follow(const Seen& seen) {
  if (port_.ReportMoved(seen.outer.topLeft())) again_ = true;
  if (sizes_ && seen.size != goal_.size) {
    if (goal_.fixed && seen.managed) {
      state_ = State::kPursuing;
      again_ = true;
      return;
    }
    if (port_.ReportSize(seen.size)) again_ = true;
  }
  // The record says what the display shows: a wish reached, not a new one to pursue. (A manager
  // may move a frame the player drags bigger before it gives the window its new size: that size,
  // heard next, is followed as well, not asked back.)
  goal_ = port_.Want();
}

void WindowReconciler::Send(Ask ask, const Wanted& wish, const Seen& seen) {
  state_ = State::kPursuing;
  --triesLeft_[static_cast<size_t>(ask)];
  QRect place(wish.corner, sizes_ ? wish.size : seen.size);
  bool sent = false;
  switch (ask) {
    case Ask::kCover:
      if (seen.managed) {
        sent = port_.AskFullScreen(true);
        port_.Activate();
      } else {
        place = port_.Screen();
        sent = port_.AskGeometry(place.topLeft(), place.size());
      }
      break;
    case Ask::kUncover:
      // The manager frames the window it lets go as a window of its kind: its limits first.
      if (sizes_) port_.Limit(wish, /*covering=*/false);
      sent = port_.AskFullScreen(false);
      break;
    case Ask::kPlace:
      if (sizes_) port_.Limit(wish, /*covering=*/false);
      sent = port_.AskGeometry(wish.corner, sizes_ ? std::optional(wish.size) : std::nullopt);
      break;
  }
  // Nothing went out (the window is not made yet): it is looked at again at its next event.
  if (!sent) return;
  const Clock::time_point now = port_.Now();
  out_ = Request{.ask = ask, .place = place, .managed = seen.managed, .asked = now, .heard = now};
  state_ = State::kAsking;
  Await(Wait::kAnswer);
}

void WindowReconciler::Refused(Ask ask, const Wanted& wish, const Seen& seen) {
  state_ = State::kGivenUp;
  std::string what;
  switch (ask) {
    case Ask::kCover:
      what = "did not let the window cover the screen";
      break;
    case Ask::kUncover:
      what = "kept the window covering the screen";
      break;
    case Ask::kPlace:
      what = "put the window at " + Text(QRect(seen.outer.topLeft(), seen.size)) + ", not at " +
             Text(QRect(wish.corner, sizes_ ? wish.size : seen.size)) + " as asked";
      break;
  }
  port_.Say("kvr: the " + std::string(seen.managed ? "window manager" : "X server") + " " + what +
            " (asked " + std::to_string(kTries) + " times)");
  if (ask != Ask::kPlace) return;
  // The display's word: the record takes the window as it stands.
  if (port_.ReportMoved(seen.outer.topLeft())) again_ = true;
  if (sizes_ && port_.ReportSize(seen.size)) again_ = true;
}

}  // namespace kvr::ui
