// The window reconciler's state machine, driven without X: a scripted window manager shows what
// the test says, in the order the test says, and the clock moves only when the test moves it.
// The record is a small stand-in that behaves as the window system's does (a window centred
// before its frame is final stays centred as its frame comes).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/qt/WindowReconciler.h"

namespace kvr::ui {
namespace {

using namespace std::chrono_literals;
using Clock = WindowReconciler::Clock;
using State = WindowReconciler::State;
using Wait = WindowReconciler::Wait;

constexpr QRect kScreen(0, 0, 1280, 1024);
constexpr QSize kGame(640, 480);
// The frame the manager gives the game's window: a title bar and thin edges.
constexpr QMargins kFrame(2, 24, 2, 3);

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// A request the reconciler sent.
struct Request {
  std::string what;  // "cover", "uncover" or "place"
  QRect place;       // for "place"
};

// The record, the display and a window manager the test scripts, with a clock of its own.
class Scripted : public WindowReconciler::Port {
 public:
  // The record: the whole window's corner, its client size, the frame it was told of, and the
  // point it was centred on while its frame is not final.
  QPoint corner;
  QSize client = kGame;
  QMargins frame;
  std::optional<QPoint> centre;
  bool frameFinal = false;
  bool shown = true;
  bool fullScreen = false;
  bool minimized = false;
  // A record that takes no move (to see a pass that wants another).
  bool stuck = false;

  // The display, as the scripted manager left it.
  bool made = true;
  WindowReconciler::Seen seen;
  std::optional<QMargins> learnt = kFrame;

  // What the reconciler did.
  std::vector<Request> asked;
  std::vector<std::string> said;
  std::optional<bool> mappedFullScreen;
  int raised = 0;
  int passesLater = 0;

  // The clock and the one timer.
  Clock::time_point now{};
  std::optional<Clock::time_point> due;

  WindowReconciler* reconciler = nullptr;

  QRect Whole() const { return QRect(corner, client.grownBy(frame)); }
  // Centres the record on the screen, as a game centres its window before it is shown.
  void Centre() {
    centre = kScreen.center() + QPoint(1, 1);
    CentreOn(*centre);
  }
  // Moves the clock, and lets the timer lapse on the way when it is due.
  void Advance(Clock::duration by) {
    const Clock::time_point until = now + by;
    while (due && *due <= until) {
      now = *due;
      due.reset();
      reconciler->Due();
    }
    now = until;
  }

  // The scripted manager's moves. Each changes what the display shows; the reconciler hears of it
  // when the test says (Tell), as a toolkit hears of several changes at once or one by one.
  void Tell() { reconciler->Heard(); }
  // Holds the window in its frame at the corner, the window at the size.
  void Frames(QPoint at, QSize size = kGame, QMargins around = kFrame) {
    seen.known = true;
    seen.managed = true;
    seen.framed = true;
    seen.frame = around;
    seen.size = size;
    seen.outer = QRect(at, size.grownBy(around));
    seen.fullScreen = false;
  }
  // Holds the window in full screen: its frame has no decoration then.
  void Covers() {
    Frames(kScreen.topLeft(), kScreen.size(), QMargins());
    seen.fullScreen = true;
  }

  WindowReconciler::Wanted Want() override {
    WindowReconciler::Wanted wish;
    wish.shown = shown;
    wish.corner = corner;
    wish.size = client;
    wish.fixed = true;
    wish.fullScreen = fullScreen;
    return wish;
  }
  bool Minimized() override { return minimized; }
  bool ReportFrame(QMargins managers) override {
    if (managers == frame) return false;
    frame = managers;
    if (centre) CentreOn(*centre);
    return true;
  }
  void FrameFinal() override {
    frameFinal = true;
    centre.reset();
  }
  bool ReportMoved(QPoint at) override {
    if (stuck) return true;
    if (at == corner) return false;
    corner = at;
    return true;
  }
  bool ReportSize(QSize own) override {
    if (own == client) return false;
    client = own;
    return true;
  }
  bool OnDisplay() override { return true; }
  bool Made() override { return made; }
  WindowReconciler::Seen Look() override { return seen; }
  bool ManagerRuns() override { return seen.managed; }
  QRect Screen() override { return kScreen; }
  std::optional<QMargins> LearntFrame(bool) override { return seen.managed ? learnt : QMargins(); }
  void NoteFrame(bool, QMargins) override {}
  void KeepAbove(bool) override {}
  void Limit(const WindowReconciler::Wanted&, bool) override {}
  void Stand(const WindowReconciler::Wanted&, QRect) override {}
  bool Stands(QRect) override { return false; }
  void Map(bool fullScreenState, std::optional<QPoint>) override {
    mappedFullScreen = fullScreenState;
  }
  bool AskFullScreen(bool cover) override {
    asked.push_back({cover ? "cover" : "uncover", QRect()});
    return true;
  }
  bool AskGeometry(QPoint at, std::optional<QSize> size) override {
    asked.push_back({"place", QRect(at, size.value_or(QSize()))});
    return true;
  }
  void Activate() override {}
  void Raise() override { ++raised; }
  void Say(const std::string& line) override { said.push_back(line); }
  Clock::time_point Now() override { return now; }
  void Arm(Clock::duration after) override { due = now + after; }
  void Disarm() override { due.reset(); }
  void PassLater() override { ++passesLater; }

 private:
  void CentreOn(QPoint point) {
    const QSize whole = client.grownBy(frame);
    corner = point - QPoint(whole.width() >> 1, whole.height() >> 1);
  }
};

class WindowReconcilerTest : public ::testing::Test {
 protected:
  WindowReconcilerTest() { display_.reconciler = &reconciler_; }

  // A window shown under the manager, framed where the record has it, the wish reached.
  void ShownFramed(QPoint at) {
    display_.corner = at;
    display_.frame = kFrame;
    display_.frameFinal = true;
    reconciler_.Mapping();
    display_.Frames(at);
    display_.Tell();
    ASSERT_EQ(reconciler_.Current(), State::kReached);
    display_.asked.clear();
  }

  // A game that asks for full screen before its window is first shown: centred on the screen with
  // the frame its kind gets, mapped in full screen, which the manager gives it.
  void FullAtFirst() {
    display_.frame = kFrame;
    display_.Centre();
    display_.fullScreen = true;
    display_.seen.managed = true;
    reconciler_.Mapping();
    ASSERT_EQ(display_.mappedFullScreen, true);
    display_.Covers();
    display_.Tell();
    ASSERT_EQ(reconciler_.Current(), State::kReached);
    ASSERT_TRUE(display_.asked.empty());
  }

  // Where the game's window stands centred on the screen with the manager's frame.
  static QPoint CentredCorner() {
    const QSize whole = kGame.grownBy(kFrame);
    const QPoint centre = kScreen.center() + QPoint(1, 1);
    return centre - QPoint(whole.width() >> 1, whole.height() >> 1);
  }

  Scripted display_;
  WindowReconciler reconciler_{display_, /*sizes=*/true};
};

// Leaving a full screen asked before the window was first shown: the manager says the window is
// no longer in full screen while the frame it had there (none) is all it says of the frame, then
// gives the window its frame. Nothing is taken from the display on its way out: the record keeps
// the centre it was given, the frame that comes keeps the window centred, and the window is asked
// to stand there. Each order the manager may tell it in ends the same.
TEST_F(WindowReconcilerTest, LeavingFullScreenWaitsForTheFrameTheWindowIsToHave) {
  struct Order {
    const char* name;
    std::vector<std::function<void(Scripted&)>> steps;
  };
  const QPoint managersPlace(100, 80);  // where the manager puts a window it lets go
  const std::vector<Order> orders = {
      {"the state, then the geometry with no frame, then the frame",
       {[](Scripted& d) { d.seen.fullScreen = false; },
        [&](Scripted& d) {
          d.Frames(managersPlace, kGame, QMargins());
          d.seen.outer = QRect(managersPlace, kGame);
        },
        [&](Scripted& d) { d.Frames(managersPlace); }}},
      {"the state, then the frame's word, then its geometry",
       {[](Scripted& d) { d.seen.fullScreen = false; }, [](Scripted& d) { d.seen.frame = kFrame; },
        [&](Scripted& d) { d.Frames(managersPlace); }}},
      {"the frame's word and geometry, then the state",
       {[&](Scripted& d) {
          d.Frames(managersPlace);
          d.seen.fullScreen = true;
        },
        [](Scripted& d) { d.seen.fullScreen = false; }}},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    Scripted display;
    WindowReconciler reconciler(display, /*sizes=*/true);
    display.reconciler = &reconciler;
    display.frame = kFrame;
    display.Centre();
    display.fullScreen = true;
    display.seen.managed = true;
    reconciler.Mapping();
    EXPECT_EQ(display.mappedFullScreen, true);
    display.Covers();
    display.Tell();
    ASSERT_EQ(reconciler.Current(), State::kReached);

    display.fullScreen = false;
    reconciler.Wish();
    ASSERT_EQ(display.asked.size(), 1u);
    EXPECT_EQ(display.asked[0].what, "uncover");
    for (size_t step = 0; step + 1 < order.steps.size(); ++step) {
      order.steps[step](display);
      display.Tell();
      EXPECT_EQ(reconciler.Current(), State::kAsking) << "after step " << step;
      EXPECT_EQ(display.asked.size(), 1u) << "after step " << step;
      EXPECT_EQ(display.frame, kFrame) << "after step " << step;
      EXPECT_FALSE(display.frameFinal) << "after step " << step;
      display.Advance(1s);
    }
    order.steps.back()(display);
    display.Tell();
    EXPECT_TRUE(display.frameFinal);
    EXPECT_EQ(display.corner, CentredCorner());
    ASSERT_EQ(display.asked.size(), 2u);
    EXPECT_EQ(display.asked[1].what, "place");
    EXPECT_EQ(display.asked[1].place, QRect(CentredCorner(), kGame))
        << Text(display.asked[1].place);
    EXPECT_EQ(reconciler.Current(), State::kAsking);

    display.Frames(CentredCorner());
    display.Tell();
    EXPECT_EQ(reconciler.Current(), State::kReached);
    EXPECT_TRUE(reconciler.Settled());
    EXPECT_EQ(display.due, std::nullopt) << "a timer left running";
    EXPECT_TRUE(display.said.empty());
  }
}

// A manager that lets the window go from full screen as it stands (at the screen's size, with the
// frame it had there: none) and says nothing more (icewm): once the quiet lapse has passed, the
// window is asked for its place and size, with the frame and the centre the record keeps; the
// manager frames it only then, around the window where it asked it (the frame's corner off the
// place asked), and once it has said nothing more the frame is taken and the place asked again.
TEST_F(WindowReconcilerTest, AManagerThatFramesTheWindowOnlyOnceItHasItsSize) {
  FullAtFirst();
  display_.fullScreen = false;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  display_.seen.fullScreen = false;  // at the screen's size, with no frame
  display_.Tell();
  EXPECT_EQ(display_.asked.size(), 1u);
  display_.Advance(WindowReconciler::kQuiet);
  ASSERT_EQ(display_.asked.size(), 2u);
  EXPECT_EQ(display_.asked[1].place, QRect(CentredCorner(), kGame))
      << Text(display_.asked[1].place);
  EXPECT_FALSE(display_.frameFinal);
  EXPECT_EQ(display_.frame, kFrame);
  // The window where asked, its frame grown around it.
  display_.Frames(CentredCorner() - QPoint(kFrame.left(), kFrame.top()));
  display_.Tell();
  EXPECT_EQ(display_.asked.size(), 2u);
  display_.Advance(WindowReconciler::kQuiet);
  EXPECT_TRUE(display_.frameFinal);
  EXPECT_EQ(display_.corner, CentredCorner());
  ASSERT_EQ(display_.asked.size(), 3u);
  EXPECT_EQ(display_.asked[2].place, QRect(CentredCorner(), kGame));
  display_.Frames(CentredCorner());
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kReached);
  EXPECT_TRUE(display_.said.empty());
}

// A place asked is answered when the window stands there at its size: a manager that moves the
// frame first and gives the size after is not answered half-way (nothing is asked again, the
// record takes nothing), and neither is a frame whose word on its extents comes before its size.
TEST_F(WindowReconcilerTest, APlaceIsAnsweredOnceTheWindowStandsThereWhole) {
  ShownFramed(QPoint(10, 10));
  display_.corner = QPoint(300, 200);
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  EXPECT_EQ(display_.asked[0].place, QRect(300, 200, 640, 480));

  display_.Frames(QPoint(300, 200), QSize(600, 400));  // the place, and the size before
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kAsking);
  display_.seen.size = kGame;  // the size, the frame's geometry not yet grown round it
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kAsking);
  EXPECT_EQ(display_.client, kGame) << "the record took a size on the way";
  display_.Frames(QPoint(300, 200));
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kReached);
  EXPECT_EQ(display_.asked.size(), 1u);
  EXPECT_EQ(display_.corner, QPoint(300, 200));
}

// A manager that says nothing: the request is answered by the quiet lapse, asked again, and given
// up after its tries, with a line that says so; then nothing more is asked or waited for until the
// wish changes. Each thing heard of the window starts the lapse again, and however much is heard
// the request is judged once its longest wait is over.
TEST_F(WindowReconcilerTest, ASilentManagerIsGivenUpAfterItsTries) {
  FullAtFirst();
  display_.fullScreen = false;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  display_.Advance(WindowReconciler::kQuiet - 1ms);
  EXPECT_EQ(display_.asked.size(), 1u);
  EXPECT_EQ(reconciler_.Waiting(), Wait::kAnswer);
  display_.Tell();  // something was heard: the lapse starts again
  display_.Advance(WindowReconciler::kQuiet - 1ms);
  EXPECT_EQ(display_.asked.size(), 1u);
  display_.Advance(1ms);
  EXPECT_EQ(display_.asked.size(), 2u);
  display_.Advance(WindowReconciler::kQuiet);
  ASSERT_EQ(display_.asked.size(), 3u);
  for (const Request& request : display_.asked) EXPECT_EQ(request.what, "uncover");
  // A manager that keeps telling something, and never what was asked.
  for (auto waited = 0ms; waited < WindowReconciler::kLongest; waited += 500ms) {
    display_.Tell();
    display_.Advance(500ms);
  }
  EXPECT_EQ(display_.asked.size(), 3u);
  EXPECT_EQ(reconciler_.Current(), State::kGivenUp);
  ASSERT_EQ(display_.said.size(), 1u);
  EXPECT_EQ(display_.said[0],
            "kvr: the window manager kept the window covering the screen (asked 3 times)");
  EXPECT_EQ(display_.due, std::nullopt);
  display_.Advance(1h);
  display_.Tell();
  EXPECT_EQ(display_.asked.size(), 3u);
  EXPECT_TRUE(reconciler_.Settled()) << "the display's word holds";

  display_.fullScreen = true;  // a new wish is pursued afresh
  reconciler_.Wish();
  EXPECT_EQ(reconciler_.Current(), State::kReached);  // the display shows it already
  display_.fullScreen = false;
  reconciler_.Wish();
  EXPECT_EQ(display_.asked.size(), 4u);
}

// A manager that answers a place with another of its own, clearly and each time: after the tries
// the record takes the window where the manager keeps it, and the line names both places.
TEST_F(WindowReconcilerTest, AManagerThatRefusesAPlaceHasTheLastWord) {
  ShownFramed(QPoint(10, 10));
  display_.corner = QPoint(-50, 300);
  reconciler_.Wish();
  for (int round = 0; round < WindowReconciler::kTries; ++round) {
    ASSERT_EQ(display_.asked.size(), static_cast<size_t>(round + 1));
    display_.Frames(QPoint(0, 300));  // kept on the screen
    display_.Tell();
    EXPECT_EQ(reconciler_.Current(), State::kAsking);
    display_.Advance(WindowReconciler::kQuiet);
  }
  EXPECT_EQ(display_.asked.size(), static_cast<size_t>(WindowReconciler::kTries));
  EXPECT_TRUE(reconciler_.Settled());
  EXPECT_EQ(display_.corner, QPoint(0, 300));
  display_.Advance(1h);
  EXPECT_EQ(display_.asked.size(), static_cast<size_t>(WindowReconciler::kTries));
  ASSERT_EQ(display_.said.size(), 1u);
  EXPECT_EQ(display_.said[0],
            "kvr: the window manager put the window at 0,300 640x480, not at -50,300 640x480 as "
            "asked (asked 3 times)");
}

// The manager ends while a request awaits its answer: nobody will answer it, so it is not waited
// for; the window, left covering the screen without a frame, is put back by the reconciler itself.
TEST_F(WindowReconcilerTest, AManagerThatEndsMidRequestIsNotWaitedFor) {
  FullAtFirst();
  display_.fullScreen = false;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  display_.seen.managed = false;
  display_.seen.framed = false;
  display_.seen.fullScreen = false;
  display_.seen.frame = QMargins();
  display_.Tell();
  EXPECT_EQ(display_.frame, QMargins()) << "no manager, no frame";
  ASSERT_EQ(display_.asked.size(), 2u);
  EXPECT_EQ(display_.asked[1].what, "place");
  const QSize whole = kGame;
  const QPoint centred =
      kScreen.center() + QPoint(1, 1) - QPoint(whole.width() >> 1, whole.height() >> 1);
  EXPECT_EQ(display_.asked[1].place, QRect(centred, kGame)) << Text(display_.asked[1].place);
  display_.seen.outer = QRect(centred, kGame);
  display_.seen.size = kGame;
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kReached);
}

// The window is destroyed while a request awaits its answer: the request is dropped and no timer
// is left to fire; the window made again is asked afresh.
TEST_F(WindowReconcilerTest, AWindowDestroyedMidRequestDropsIt) {
  ShownFramed(QPoint(10, 10));
  display_.corner = QPoint(200, 100);
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  display_.seen = {};  // gone
  display_.Tell();
  EXPECT_EQ(display_.due, std::nullopt);
  EXPECT_EQ(reconciler_.Waiting(), Wait::kNone);
  display_.Advance(1h);
  EXPECT_EQ(display_.asked.size(), 1u);
  display_.Frames(QPoint(10, 10));
  display_.Tell();
  ASSERT_EQ(display_.asked.size(), 2u);
  EXPECT_EQ(display_.asked[1].place, QRect(200, 100, 640, 480));
}

// The wish changes while a request is out (full screen asked, then the window again at once): the
// request out is answered first, however late, and only then is the next asked, so that the
// manager's answer to the first is never read as its answer to the second.
TEST_F(WindowReconcilerTest, AWishChangedWhileARequestIsOutWaitsForItsAnswer) {
  ShownFramed(QPoint(100, 100));
  display_.fullScreen = true;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  EXPECT_EQ(display_.asked[0].what, "cover");
  display_.fullScreen = false;
  reconciler_.Wish();
  display_.Tell();
  EXPECT_EQ(display_.asked.size(), 1u) << "the window, as it still stands, is not the answer";
  display_.Advance(1s);
  display_.Covers();
  display_.Tell();
  ASSERT_EQ(display_.asked.size(), 2u);
  EXPECT_EQ(display_.asked[1].what, "uncover");
  display_.Frames(QPoint(100, 100));
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kReached);
  EXPECT_EQ(display_.asked.size(), 2u);
  EXPECT_EQ(display_.corner, QPoint(100, 100));
}

// A live manager that never frames a shown window: after its wait the window's frame is none, the
// record takes it, and the window is placed as wished.
TEST_F(WindowReconcilerTest, AManagerThatNeverFramesTheWindowFramesItWithNothing) {
  display_.frame = kFrame;
  display_.Centre();
  reconciler_.Mapping();
  display_.seen.known = true;
  display_.seen.managed = true;
  display_.seen.outer = QRect(0, 0, 640, 480);  // mapped, never framed
  display_.seen.size = kGame;
  display_.Tell();
  EXPECT_EQ(reconciler_.Waiting(), Wait::kFrame);
  EXPECT_TRUE(display_.asked.empty());
  display_.Advance(WindowReconciler::kFrameWait);
  EXPECT_EQ(display_.frame, QMargins());
  // Not final: a frame the manager gives after all still keeps the window centred.
  EXPECT_FALSE(display_.frameFinal);
  ASSERT_EQ(display_.asked.size(), 1u);
  EXPECT_EQ(display_.asked[0].place.size(), kGame);
}

// A game that starts in full screen before its kind's frame was learnt is centred with no frame.
// Let go from full screen, the window stands there, unframed, for longer than the waits (a
// manager on a loaded machine), then the manager frames it: the window is centred with the frame
// it has, not left where the bare window was centred.
TEST_F(WindowReconcilerTest, AFrameThatComesAfterTheWaitsStillKeepsTheWindowCentred) {
  display_.learnt.reset();
  display_.Centre();
  const QPoint bare = display_.corner;
  display_.fullScreen = true;
  display_.seen.managed = true;
  reconciler_.Mapping();
  display_.Covers();
  display_.Tell();
  ASSERT_EQ(reconciler_.Current(), State::kReached);
  display_.fullScreen = false;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  display_.Frames(bare, kGame, QMargins());  // let go where it was, no frame yet
  display_.Tell();
  display_.Advance(WindowReconciler::kQuiet);
  display_.Advance(WindowReconciler::kFrameWait);
  display_.Frames(bare);
  display_.Tell();
  EXPECT_EQ(display_.frame, kFrame);
  EXPECT_EQ(display_.corner, CentredCorner());
  ASSERT_FALSE(display_.asked.empty());
  EXPECT_EQ(display_.asked.back().place, QRect(CentredCorner(), kGame))
      << Text(display_.asked.back().place);
  display_.Frames(CentredCorner());
  display_.Tell();
  EXPECT_EQ(reconciler_.Current(), State::kReached);
}

// A pass that wants another still gets one once the passes of a turn are spent: the reconciler
// asks for a pass at the next turn of the loop instead of stopping with work left.
TEST_F(WindowReconcilerTest, APassThatWantsAnotherGetsOne) {
  ShownFramed(QPoint(10, 10));
  display_.stuck = true;  // every move the display makes is a change to the record
  display_.Frames(QPoint(40, 40));
  display_.Tell();
  EXPECT_EQ(display_.passesLater, 1);
  display_.stuck = false;
  reconciler_.Wish();
  EXPECT_EQ(display_.corner, QPoint(40, 40));
  EXPECT_EQ(display_.passesLater, 1);
}

// Without a manager the window covers the screen itself and raises itself over the desktop; back
// as a window it stands where it stood.
TEST_F(WindowReconcilerTest, WithoutAManagerTheWindowCoversTheScreenItself) {
  display_.corner = QPoint(50, 60);
  display_.frameFinal = true;
  reconciler_.Mapping();
  display_.seen.known = true;
  display_.seen.outer = QRect(QPoint(50, 60), kGame);
  display_.seen.size = kGame;
  display_.Tell();
  ASSERT_EQ(reconciler_.Current(), State::kReached);
  display_.fullScreen = true;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 1u);
  EXPECT_EQ(display_.asked[0].place, kScreen);
  display_.seen.outer = QRect(kScreen.topLeft(), kGame);  // the place, then the size
  display_.Tell();
  EXPECT_EQ(display_.raised, 0);
  display_.seen.outer = kScreen;
  display_.seen.size = kScreen.size();
  display_.Tell();
  EXPECT_EQ(display_.raised, 1);
  display_.fullScreen = false;
  reconciler_.Wish();
  ASSERT_EQ(display_.asked.size(), 2u);
  EXPECT_EQ(display_.asked[1].place, QRect(QPoint(50, 60), kGame));
}

}  // namespace
}  // namespace kvr::ui
