#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/PollStamp.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/ListModel.h"
#include "tests/support/WaitUntil.h"

namespace kvr::ui {
namespace {

// Window procedures are plain functions: they record into this log.
std::vector<Msg>* gLog = nullptr;
WindowSystem* gSystem = nullptr;

intptr_t LoggingProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (gLog != nullptr) gLog->push_back({window, message, wParam, lParam});
  if (message == WM_USER) return static_cast<intptr_t>(wParam) * 2;
  if (message == WM_TIMER && gSystem != nullptr) gSystem->PostQuitMessage(static_cast<int>(wParam));
  return gSystem->DefWindowProc(window, message, wParam, lParam);
}

intptr_t SubclassProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_USER) return 1000 + static_cast<intptr_t>(wParam);
  return LoggingProc(window, message, wParam, lParam);
}

// A desktop's loop: a wake stands for one pump of the queues, and a wake that comes while one is
// pending is that same wake.
class CoalescingHost : public NullWindowHost {
 public:
  void Wake() override {
    pending = true;
    ++wakes;
  }
  // One turn of the loop: the pump a pending wake asked for (false: nothing woke it).
  bool Turn(WindowSystem& system) {
    if (!pending.exchange(false)) return false;
    system.Pump();
    return true;
  }
  bool SetCursorPos(Hwnd window, int32_t x, int32_t y) override {
    cursorWindow = window;
    cursorAt = {x, y};
    return true;
  }
  std::atomic<bool> pending{false};
  std::atomic<int> wakes{0};
  Hwnd cursorWindow = 0;  // where the pointer was last put, in the view's pixels
  ClientPoint cursorAt;
};

class WindowSystemTest : public ::testing::Test {
 protected:
  WindowSystemTest() : system_(host_) {
    gLog = &log_;
    gSystem = &system_;
  }
  ~WindowSystemTest() override {
    gLog = nullptr;
    gSystem = nullptr;
  }

  Hwnd MakeWindow(Hwnd parent = 0) {
    WindowCreate create;
    create.className = "test";
    create.title = "title";
    create.width = 640;
    create.height = 480;
    create.parent = parent;
    create.proc = &LoggingProc;
    return system_.CreateWindow(create);
  }

  // A report list, child of a new window, with columns of the widths and `rows` empty rows.
  Hwnd MakeList(const std::vector<int32_t>& widths, int32_t rows) {
    WindowCreate create;
    create.className = kListViewClass;
    create.parent = MakeWindow();
    create.style = WS_CHILD | LVS_REPORT;
    create.id = 7;
    const Hwnd list = system_.CreateWindow(create);
    for (const int32_t width : widths) {
      ListColumnRecord column;
      column.mask = LVCF_WIDTH;
      column.width = width;
      system_.SendMessage(list, LVM_INSERTCOLUMN, widths.size(),
                          reinterpret_cast<intptr_t>(&column));
    }
    for (int32_t r = 0; r < rows; ++r) {
      ListItemRecord item;
      item.item = r;
      system_.SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item));
    }
    return list;
  }

  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> out;
    for (const auto& m : log_) out.push_back(m.message);
    return out;
  }

  CoalescingHost host_;
  WindowSystem system_;
  std::vector<Msg> log_;
};

// A window's WM_DESTROY comes before its children's, so that a dialog can still read its
// controls when it is destroyed.
TEST_F(WindowSystemTest, DestroySendsWmDestroyToTheWindowBeforeItsChildren) {
  const Hwnd main = MakeWindow();
  const Hwnd child = MakeWindow(main);
  ASSERT_NE(main, 0u);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(system_.FindWindow("test", "title"), main);  // children are not top-level
  log_.clear();
  system_.SendMessage(main, WM_CLOSE, 0, 0);  // the default handling destroys
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_EQ(log_[1].window, main);
  EXPECT_EQ(log_[1].message, WM_DESTROY);
  EXPECT_EQ(log_[2].window, child);
  EXPECT_EQ(log_[2].message, WM_DESTROY);
  EXPECT_FALSE(system_.IsWindow(main));
  EXPECT_FALSE(system_.IsWindow(child));
  EXPECT_FALSE(system_.PostMessage(main, WM_USER, 0, 0));
}

TEST_F(WindowSystemTest, SubclassingChainsToTheReplacedProcedure) {
  const Hwnd window = MakeWindow();
  const WindowProc original = system_.SetWindowProc(window, &SubclassProc);
  EXPECT_EQ(original, &LoggingProc);
  EXPECT_EQ(system_.SendMessage(window, WM_USER, 5, 0), 1005);
  EXPECT_EQ(WindowSystem::CallWindowProc(original, window, WM_USER, 5, 0), 10);
  EXPECT_EQ(system_.SetWindowProc(window, original), &SubclassProc);
  EXPECT_EQ(system_.SendMessage(window, WM_USER, 5, 0), 10);
}

TEST_F(WindowSystemTest, PostedMessagesKeepTheirOrderAndTheQuitEndsTheLoop) {
  const Hwnd window = MakeWindow();
  log_.clear();
  for (uintptr_t i = 0; i < 3; ++i) system_.PostMessage(window, WM_USER + 1, i, 0);
  system_.PostQuitMessage(7);
  EXPECT_EQ(system_.RunBlockingLoop(), 7);
  ASSERT_EQ(log_.size(), 3u);
  for (uintptr_t i = 0; i < 3; ++i) EXPECT_EQ(log_[i].wParam, i);
}

TEST_F(WindowSystemTest, SendFromAnotherThreadWaitsForTheWindowThread) {
  const Hwnd window = MakeWindow();
  std::atomic<intptr_t> result{-1};
  std::thread sender([&] {
    result = system_.SendMessage(window, WM_USER, 21, 0);
    system_.PostQuitMessage(0);
  });
  EXPECT_EQ(system_.RunBlockingLoop(), 0);
  sender.join();
  EXPECT_EQ(result.load(), 42);
}

TEST_F(WindowSystemTest, CancelReleasesWaitingAndLaterSends) {
  const Hwnd window = MakeWindow();
  std::atomic<int> finished{0};
  std::vector<std::thread> senders;
  const int wakesBefore = host_.wakes;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      EXPECT_EQ(system_.SendMessage(window, WM_USER, 1, 0), 0);
      ++finished;
    });
  }
  // The window thread never pumps (it is busy shutting down): cancelling must free everyone
  // waiting (each sender has woken the host once it queued its send).
  ASSERT_TRUE(WaitUntil([&] { return host_.wakes == wakesBefore + 3; }));
  EXPECT_EQ(finished.load(), 0);
  system_.CancelSends();
  for (auto& t : senders) t.join();
  EXPECT_EQ(finished.load(), 3);
  std::thread late([&] { EXPECT_EQ(system_.SendMessage(window, WM_USER, 1, 0), 0); });
  late.join();
  EXPECT_EQ(system_.SendMessage(window, WM_USER, 4, 0), 8);  // the window thread still calls
}

TEST_F(WindowSystemTest, TimersFireOnTheWindowThreadUntilKilled) {
  const Hwnd window = MakeWindow();
  ASSERT_TRUE(system_.SetTimer(window, 9, 5));
  EXPECT_EQ(system_.RunBlockingLoop(), 9);  // the procedure quits with the timer id
  EXPECT_TRUE(system_.KillTimer(window, 9));
  EXPECT_FALSE(system_.KillTimer(window, 9));
  EXPECT_FALSE(system_.NextTimerDue().has_value());
  EXPECT_FALSE(system_.SetTimer(0, 1, 5));
}

TEST_F(WindowSystemTest, MessageFilterTakesMessagesBeforeDispatch) {
  const Hwnd window = MakeWindow();
  system_.SetMessageFilter([](const Msg& m) { return m.wParam == 1; });
  log_.clear();
  system_.PostMessage(window, WM_USER + 1, 1, 0);
  system_.PostMessage(window, WM_USER + 1, 2, 0);
  system_.Pump();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].wParam, 2u);
}

TEST_F(WindowSystemTest, MenuItemsByPositionAndId) {
  const Hmenu menu = system_.CreateMenu();
  EXPECT_EQ(system_.GetMenuItemCount(menu), 0);
  EXPECT_EQ(system_.GetMenuItemCount(999), -1);
  ASSERT_TRUE(system_.AppendMenu(menu, "a", 7));
  ASSERT_TRUE(system_.AppendMenu(menu, "b", 7));
  ASSERT_TRUE(system_.AppendMenu(menu, "c", 9));
  EXPECT_EQ(system_.FindMenuItem(menu, 7), 0);  // the lower position of a shared id
  EXPECT_EQ(system_.FindMenuItem(menu, 9), 2);
  auto item = system_.GetMenuItem(menu, 1);
  ASSERT_TRUE(item);
  item->checked = true;
  EXPECT_TRUE(system_.SetMenuItem(menu, 1, *item));
  EXPECT_TRUE(system_.GetMenuItem(menu, 1)->checked);
  EXPECT_FALSE(system_.GetMenuItem(menu, 3));
  EXPECT_TRUE(system_.DeleteMenuItem(menu, 0));
  EXPECT_EQ(system_.GetMenuItem(menu, 0)->text, "b");
  const Hwnd window = MakeWindow();
  EXPECT_TRUE(system_.SetMenu(window, menu));
  EXPECT_EQ(system_.GetMenu(window), menu);
  EXPECT_FALSE(system_.SetMenu(window, 999));
  EXPECT_FALSE(system_.TrackPopupMenu(menu, window));  // the null host chooses nothing
}

TEST_F(WindowSystemTest, BoxesGoToTheResponderFromAnyThread) {
  const Hwnd window = MakeWindow();
  EXPECT_EQ(system_.MessageBox(window, "t", "c", MB_YESNO), IDYES);  // null host: first button
  std::vector<BoxRequest> seen;
  system_.SetBoxResponder([&](const BoxRequest& box) {
    seen.push_back(box);
    return IDNO;
  });
  std::thread other([&] { EXPECT_EQ(system_.MessageBox(window, "q", "c", MB_YESNO), IDNO); });
  other.join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "q");
}

TEST_F(WindowSystemTest, StateOfAWindow) {
  const Hwnd window = MakeWindow();
  EXPECT_TRUE(system_.SetClientSize(window, 800, 600));
  EXPECT_TRUE(system_.MoveWindow(window, 10, 20));
  const WindowRect rect = system_.GetWindowRect(window);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.bottom, 620);
  EXPECT_EQ(system_.GetClientRect(window).right, 800);
  EXPECT_FALSE(system_.IsVisible(window));
  EXPECT_TRUE(system_.ShowWindow(window, true));
  EXPECT_TRUE(system_.GetStyle(window) & WS_VISIBLE);
  system_.ReportActivation(window, true);
  EXPECT_EQ(system_.GetForegroundWindow(), window);
  system_.ReportCursor(window, -5, 7);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(system_.GetCursorPos(window, x, y));
  EXPECT_EQ(x, -5);
  EXPECT_EQ(SignedLow(MakeLParam(-5, -300)), -5);
  EXPECT_EQ(SignedHigh(MakeLParam(-5, -300)), -300);
}

// Full screen fits the game's 640 by 480 picture into a 1280 by 1024 view (twice the size, bars
// of 32 rows above and below): the pointer is read and put in the picture's pixels, for the window
// and for a child (whose rectangle is in the picture's pixels), and a mouse message's position
// maps the same way. Offsets on the bars truncate toward zero. Windowed, the view is the picture.
TEST_F(WindowSystemTest, InFullScreenThePointerIsInThePicturesPixels) {
  FramePresenter presenter;
  const std::vector<uint32_t> frame(640 * 480);
  presenter.Present(frame.data(), 640, 480, 640 * 4);
  presenter.SetViewSize(1280, 1024);
  presenter.SetFullScreen(true);
  const Hwnd window = MakeWindow();
  ASSERT_TRUE(system_.SetClientPresenter(window, &presenter));
  const Hwnd child = MakeWindow(window);
  ASSERT_TRUE(system_.MoveWindow(child, 100, 50));
  struct Case {
    ClientPoint shown, picture;
  };
  const Case cases[] = {{{640, 512}, {320, 240}}, {{0, 32}, {0, 0}},   {{1279, 1023}, {639, 495}},
                        {{10, 0}, {5, -16}},      {{-3, 31}, {-1, 0}}, {{201, 135}, {100, 51}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shown.x) + ", " + std::to_string(c.shown.y));
    system_.ReportCursor(window, c.shown.x, c.shown.y);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(system_.GetCursorPos(window, x, y));
    EXPECT_EQ(x, c.picture.x);
    EXPECT_EQ(y, c.picture.y);
    ASSERT_TRUE(system_.GetCursorPos(child, x, y));
    EXPECT_EQ(x, c.picture.x - 100);
    EXPECT_EQ(y, c.picture.y - 50);
    const std::optional<ClientPoint> message = system_.ClientToPicture(window, c.shown);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->x, c.picture.x);
    EXPECT_EQ(message->y, c.picture.y);
  }

  // Put: on the view where the picture's point is shown, and read back at once.
  ASSERT_TRUE(system_.SetCursorPos(window, 100, 52));
  EXPECT_EQ(host_.cursorWindow, window);
  EXPECT_EQ(host_.cursorAt.x, 200);
  EXPECT_EQ(host_.cursorAt.y, 136);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(system_.GetCursorPos(window, x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 52);
  ASSERT_TRUE(system_.SetCursorPos(child, 4, 6));
  EXPECT_EQ(host_.cursorWindow, window);
  EXPECT_EQ(host_.cursorAt.x, 208);
  EXPECT_EQ(host_.cursorAt.y, 144);

  presenter.SetFullScreen(false);
  presenter.SetViewSize(640, 480);
  system_.ReportCursor(window, 201, 135);
  ASSERT_TRUE(system_.GetCursorPos(window, x, y));
  EXPECT_EQ(x, 201);
  EXPECT_EQ(y, 135);
}

// On screens that the picture does not fill a whole number of times (scales 1.6 and 2.25, bars
// on the sides or none) a point put on the picture lands on the first screen pixel that shows it
// and is read back as it was put: 1.6 times 52 is 83.2, and pixel 83 is still the picture's 51.
TEST_F(WindowSystemTest, APointPutInFullScreenIsReadBackOnEveryScale) {
  struct Case {
    int32_t viewWidth, viewHeight;
    ClientPoint picture, shown;
  };
  const Case cases[] = {{1024, 768, {100, 52}, {160, 84}},
                        {1366, 768, {101, 53}, {171 + 162, 85}},
                        {1920, 1080, {201, 121}, {240 + 453, 273}},
                        {1920, 1080, {639, 479}, {240 + 1438, 1078}},
                        {1280, 1024, {101, 53}, {202, 32 + 106}}};
  const Hwnd window = MakeWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewWidth) + "x" + std::to_string(c.viewHeight) + " at " +
                 std::to_string(c.picture.x) + ", " + std::to_string(c.picture.y));
    FramePresenter presenter;
    const std::vector<uint32_t> frame(640 * 480);
    presenter.Present(frame.data(), 640, 480, 640 * 4);
    presenter.SetViewSize(c.viewWidth, c.viewHeight);
    presenter.SetFullScreen(true);
    ASSERT_TRUE(system_.SetClientPresenter(window, &presenter));
    ASSERT_TRUE(system_.SetCursorPos(window, c.picture.x, c.picture.y));
    EXPECT_EQ(host_.cursorAt.x, c.shown.x);
    EXPECT_EQ(host_.cursorAt.y, c.shown.y);
    // Read back from the display's word as much as from the record.
    system_.ReportCursor(window, host_.cursorAt.x, host_.cursorAt.y);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(system_.GetCursorPos(window, x, y));
    EXPECT_EQ(x, c.picture.x);
    EXPECT_EQ(y, c.picture.y);
    ASSERT_TRUE(system_.SetClientPresenter(window, nullptr));
  }
}

// The fitting holds from the moment the picture's size is given, before any frame is presented;
// and a view that lies lower in its full-screen window (under the menu bar) maps through the
// whole window, where the picture stays: the same screen point reads the same picture point.
TEST_F(WindowSystemTest, TheFittingIsThePicturesBeforeAFrameAndUnderTheMenuBar) {
  FramePresenter presenter;
  presenter.SetPictureSize(640, 480);
  presenter.SetFullScreen(true);
  presenter.SetViewSize(1280, 1024);
  const Hwnd window = MakeWindow();
  ASSERT_TRUE(system_.SetClientPresenter(window, &presenter));
  EXPECT_EQ(presenter.FrameCount(), 0u);
  struct Case {
    int32_t viewY;  // the view's top in the window (a menu bar's height above it)
    ClientPoint screen, picture;
  };
  const Case cases[] = {{0, {201, 134}, {100, 51}},  {0, {0, 0}, {0, -16}},
                        {20, {201, 134}, {100, 51}}, {20, {0, 0}, {0, -16}},
                        {20, {1279, 40}, {639, 4}},  {25, {640, 32}, {320, 0}},
                        {25, {640, 24}, {320, -4}},  {0, {1279, 1023}, {639, 495}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewY) + ": " + std::to_string(c.screen.x) + ", " +
                 std::to_string(c.screen.y));
    presenter.SetViewPlace(1280, 1024, 0, c.viewY);
    system_.ReportCursor(window, c.screen.x, c.screen.y - c.viewY);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(system_.GetCursorPos(window, x, y));
    EXPECT_EQ(x, c.picture.x);
    EXPECT_EQ(y, c.picture.y);
    // Put: where the screen shows the point (twice its place, 32 rows down), in the view's
    // pixels.
    ASSERT_TRUE(system_.SetCursorPos(window, c.picture.x, c.picture.y));
    EXPECT_EQ(host_.cursorAt.x, 2 * c.picture.x);
    EXPECT_EQ(host_.cursorAt.y, 32 + 2 * c.picture.y - c.viewY);
  }
  // The picture is drawn where the pointer reads it: at (0, 32) of the screen, whatever the view.
  presenter.SetViewPlace(1280, 1024, 0, 20);
  const ViewRect shown = presenter.Fitting().Shown();
  EXPECT_EQ(shown, (ViewRect{0, 12, 1280, 960}));
}

// The pointer's lock-free copy goes with the presenter whose fitting it holds: a presenter that
// goes while its window lives leaves the window's pointer read unfitted, from the record, and no
// reader maps through the presenter that went.
TEST_F(WindowSystemTest, ThePublishedPointerGoesWithItsPresenter) {
  const Hwnd window = MakeWindow();
  auto presenter = std::make_unique<FramePresenter>();
  const std::vector<uint32_t> frame(640 * 480);
  presenter->Present(frame.data(), 640, 480, 640 * 4);
  presenter->SetViewSize(1280, 1024);
  presenter->SetFullScreen(true);
  ASSERT_TRUE(system_.SetClientPresenter(window, presenter.get()));
  system_.ReportCursor(window, 640, 512);
  int32_t x = 0, y = 0;
  bool published = false;
  ASSERT_TRUE(system_.GetCursorPos(window, x, y, published));
  EXPECT_TRUE(published);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  const uint64_t before = input::PollStamp::Now();
  presenter.reset();
  EXPECT_NE(input::PollStamp::Now(), before) << "the readers are told that the copy changed";
  ASSERT_TRUE(system_.GetCursorPos(window, x, y, published));
  EXPECT_FALSE(published);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 512);
  // A new presenter is published again.
  FramePresenter next;
  next.Present(frame.data(), 640, 480, 640 * 4);
  next.SetViewSize(1280, 1024);
  next.SetFullScreen(true);
  ASSERT_TRUE(system_.SetClientPresenter(window, &next));
  ASSERT_TRUE(system_.GetCursorPos(window, x, y, published));
  EXPECT_TRUE(published);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
}

// Another thread reads the game's window's pointer while the window thread moves it along the
// line x = 2y: every read is a position the pointer had (x and y never from two different
// moves), and the last move is read at once after it.
TEST_F(WindowSystemTest, AnotherThreadReadsWholePositions) {
  FramePresenter presenter;
  const Hwnd window = MakeWindow();
  ASSERT_TRUE(system_.SetClientPresenter(window, &presenter));
  system_.ReportCursor(window, 0, 0);
  constexpr int32_t kLast = 2000;
  std::atomic<bool> torn{false};
  std::atomic<bool> sawLast{false};
  std::thread reader([&] {
    const bool ended = WaitUntil([&] {
      int32_t x = -1, y = -1;
      if (!system_.GetCursorPos(window, x, y) || x != 2 * y) torn = true;
      return y == kLast;
    });
    sawLast = ended;
  });
  for (int32_t y = 1; y <= kLast; ++y) system_.ReportCursor(window, 2 * y, y);
  reader.join();
  EXPECT_FALSE(torn.load());
  EXPECT_TRUE(sawLast.load());
}

// A top-level window of 640 by 480 that answers every message the default way.
Hwnd PlainWindow(WindowSystem& system) {
  WindowCreate create;
  create.className = "test";
  create.width = 640;
  create.height = 480;
  create.proc = [](Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return WindowSystem::Current() != nullptr
               ? WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam)
               : intptr_t{0};
  };
  return system.CreateWindow(create);
}

// The display of the snapshot test: the pointer stands where the picture's point (100, 50) is
// shown, however the fitting places the picture (a whole scale: the point reads back exactly).
class FollowingHost : public CoalescingHost {
 public:
  std::optional<ClientPoint> PointerNow(Hwnd) override {
    if (presenter == nullptr) return std::nullopt;
    return presenter->Fitting().ToView({100, 50});
  }
  const FramePresenter* presenter = nullptr;
};

// Another thread reads the game's window's pointer while the window thread changes the fitting
// (the screen the picture fits, the view's place in its window) again and again, and the
// display's pointer with it, standing over the picture's point (100, 50): every reading is that
// point. A reading that took the fitting's screen from one change, the view's place from another
// or the pointer from a third would read another point.
TEST(PointerSnapshotTest, AReaderSeesOneWholePublicationWhileTheFittingChanges) {
  FollowingHost host;
  WindowSystem system(host);
  const Hwnd window = PlainWindow(system);
  FramePresenter presenter;
  presenter.SetPictureSize(640, 480);
  presenter.SetFullScreen(true);
  presenter.SetViewPlace(640, 480, 0, 0);
  host.presenter = &presenter;
  ASSERT_TRUE(system.SetClientPresenter(window, &presenter));
  system.ReadPointer(window);
  std::atomic<bool> done{false};
  std::atomic<int64_t> reads{0}, wrong{0}, unpublished{0};
  std::atomic<int32_t> wrongX{0}, wrongY{0};
  std::thread reader([&] {
    while (!done.load(std::memory_order_relaxed)) {
      int32_t x = 0, y = 0;
      bool published = false;
      if (!system.GetCursorPos(window, x, y, published) || !published) {
        ++unpublished;
      } else if (x != 100 || y != 50) {
        wrongX = x;
        wrongY = y;
        ++wrong;
      }
      ++reads;
    }
  });
  for (int32_t change = 0; change < 100000; ++change) {
    const int32_t scale = 1 + change % 3;
    presenter.SetViewPlace(640 * scale, 480 * scale, change % 7, (change * 5) % 41);
  }
  // A few more reads after the last change.
  const int64_t before = reads.load();
  EXPECT_TRUE(WaitUntil([&] { return reads.load() > before + 10; }, std::chrono::seconds(20)));
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0) << "of " << reads.load() << " readings; one read " << wrongX.load()
                             << ", " << wrongY.load();
  EXPECT_EQ(unpublished.load(), 0);
}

// The watch that ties a presenter and a window system ends with either of them: a presenter that
// outlives the system that showed it tells it nothing more (the system's memory is gone), one
// that goes first leaves the system nothing to call; and the two going at once on two threads,
// with the fitting changing meanwhile, leave no call into either that is gone.
TEST(PointerSnapshotTest, TheWatchBetweenAPresenterAndAWindowSystemEndsWithEither) {
  NullWindowHost host;
  FramePresenter kept;
  {
    WindowSystem system(host);
    ASSERT_TRUE(system.SetClientPresenter(PlainWindow(system), &kept));
  }
  kept.SetFullScreen(true);
  kept.SetViewPlace(1280, 1024, 0, 0);
  {
    WindowSystem system(host);
    const Hwnd window = PlainWindow(system);
    ASSERT_TRUE(system.SetClientPresenter(window, &kept));
    ASSERT_TRUE(system.SetClientPresenter(window, nullptr)) << "shown no more: no longer watched";
    kept.SetViewPlace(800, 600, 0, 0);
    {
      FramePresenter gone;
      ASSERT_TRUE(system.SetClientPresenter(window, &gone));
    }
    EXPECT_FALSE(system.ClientFitting(window).has_value());
  }
  for (int round = 0; round < 100; ++round) {
    auto system = std::make_unique<WindowSystem>(host);
    auto presenter = std::make_unique<FramePresenter>();
    ASSERT_TRUE(system->SetClientPresenter(PlainWindow(*system), presenter.get()));
    std::thread presenting([&] {
      for (int change = 0; change < 20; ++change) presenter->SetViewPlace(640 + change, 480, 0, 0);
      presenter.reset();
    });
    system.reset();
    presenting.join();
  }
}

// The display tells a top-level window's frame (a window manager's and the menu bar): the window
// keeps its corner and the size last asked of it, its client size or, once asked for a whole size,
// its whole size; a frame that changes the client area's size says so with WM_SIZE. A child lies
// in its parent's client area.
TEST_F(WindowSystemTest, TheWholeWindowIsTheClientAreaWithItsFrame) {
  const Hwnd window = MakeWindow();
  ASSERT_TRUE(system_.MoveWindow(window, 100, 50));
  const FrameInsets frame{1, 40, 1, 1};
  EXPECT_FALSE(system_.ReportFrame(window, frame)) << "the client area keeps its size";
  const auto edges = [&](const WindowRect& r) {
    return std::array{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(edges(system_.GetWindowRect(window)), (std::array{100, 50, 100 + 642, 50 + 521}));
  EXPECT_EQ(edges(system_.GetClientRect(window)), (std::array{0, 0, 640, 480}));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(system_.ClientOrigin(window, x, y));
  EXPECT_EQ(x, 101);
  EXPECT_EQ(y, 90);

  // A whole size: the client area is what the frame leaves, also when the frame changes later.
  ASSERT_TRUE(system_.SetWindowSize(window, 500, 400));
  EXPECT_EQ(edges(system_.GetClientRect(window)), (std::array{0, 0, 498, 359}));
  log_.clear();
  EXPECT_TRUE(system_.ReportFrame(window, {2, 20, 2, 2}));
  EXPECT_EQ(edges(system_.GetWindowRect(window)), (std::array{100, 50, 600, 450}));
  EXPECT_EQ(edges(system_.GetClientRect(window)), (std::array{0, 0, 496, 378}));
  Msg msg;
  ASSERT_TRUE(system_.PeekMessage(msg));
  EXPECT_EQ(msg.message, WM_SIZE);
  EXPECT_EQ(msg.lParam, MakeLParam(496, 378));
  // A frame wider than the whole window leaves no client area, never a negative one.
  EXPECT_TRUE(system_.ReportFrame(window, {300, 20, 300, 2}));
  EXPECT_EQ(system_.GetClientRect(window).right, 0);
  EXPECT_GE(system_.GetWindowRect(window).right - system_.GetWindowRect(window).left, 600);

  // A client size again: the frame grows the window around it.
  ASSERT_TRUE(system_.SetClientSize(window, 320, 240));
  EXPECT_FALSE(system_.ReportFrame(window, frame));
  EXPECT_EQ(edges(system_.GetWindowRect(window)), (std::array{100, 50, 100 + 322, 50 + 281}));

  const Hwnd child = MakeWindow(window);
  ASSERT_TRUE(system_.MoveWindow(child, 10, 5));
  ASSERT_TRUE(system_.ClientOrigin(child, x, y));
  EXPECT_EQ(x, 111);
  EXPECT_EQ(y, 95);
}

// Without a display a minimised window is the record alone; the display's reports of the state
// come to the window as WM_SIZE of their kind, once per change.
TEST_F(WindowSystemTest, ShowStatesComeBackAsWmSizeOfTheirKind) {
  const Hwnd window = MakeWindow();
  ASSERT_TRUE(system_.ShowWindow(window, true));
  Msg drained;
  while (system_.PeekMessage(drained)) {
  }
  const auto next = [&] {
    Msg msg;
    return system_.PeekMessage(msg)
               ? std::array<intptr_t, 3>{msg.message, static_cast<intptr_t>(msg.wParam), msg.lParam}
               : std::array<intptr_t, 3>{0, 0, 0};
  };
  ASSERT_TRUE(system_.Minimize(window));
  EXPECT_TRUE(system_.IsMinimized(window));
  EXPECT_EQ(next(), (std::array<intptr_t, 3>{WM_SIZE, SIZE_MINIMIZED, 0}));
  system_.ReportShowState(window, SIZE_MINIMIZED);
  EXPECT_EQ(next()[0], 0) << "no change, no message";
  EXPECT_TRUE(system_.ShowWindow(window, true));
  EXPECT_TRUE(system_.IsMinimized(window)) << "showing a window keeps it minimised";
  system_.ReportShowState(window, SIZE_RESTORED);
  EXPECT_FALSE(system_.IsMinimized(window));
  EXPECT_EQ(next(), (std::array<intptr_t, 3>{WM_SIZE, SIZE_RESTORED, MakeLParam(640, 480)}));
  system_.ReportShowState(window, SIZE_MAXIMIZED);
  EXPECT_TRUE(system_.IsMaximized(window));
  EXPECT_EQ(next(), (std::array<intptr_t, 3>{WM_SIZE, SIZE_MAXIMIZED, MakeLParam(640, 480)}));
  system_.ReportResized(window, 800, 600);
  EXPECT_EQ(next(), (std::array<intptr_t, 3>{WM_SIZE, SIZE_MAXIMIZED, MakeLParam(800, 600)}));
}

// A window's text is what the window makes of WM_SETTEXT: an edit control's content (each set
// replaces the last, and typing after it starts from it), a plain window's title; a procedure that
// refuses the message keeps the old text. Sets from another thread are served the same way.
intptr_t RefusesTextProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_SETTEXT) return 0;
  return gSystem->DefWindowProc(window, message, wParam, lParam);
}

TEST_F(WindowSystemTest, SettingATextSetsTheContentOfAControl) {
  WindowSystem::SetCurrent(&system_);  // the controls' procedures serve the current system
  const Hwnd window = MakeWindow();
  WindowCreate create;
  create.className = kEditClass;
  create.parent = window;
  create.width = 100;
  create.height = 20;
  create.style = WS_CHILD | WS_VISIBLE;
  const Hwnd edit = system_.CreateWindow(create);
  ASSERT_NE(edit, 0u);
  const auto content = [&] {
    char buffer[64] = {};
    system_.SendMessage(edit, WM_GETTEXT, sizeof(buffer), reinterpret_cast<intptr_t>(buffer));
    return std::string(buffer);
  };
  for (const char* text : {"3", "0", "307"}) {
    EXPECT_TRUE(system_.SetWindowText(edit, text));
    EXPECT_EQ(content(), text);
    EXPECT_EQ(system_.GetWindowText(edit), text);
  }
  // Typing after a set goes on from the text set.
  system_.SendMessage(edit, EM_SETSEL, static_cast<uintptr_t>(-1), 0);
  system_.SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<intptr_t>("5"));
  EXPECT_EQ(system_.GetWindowText(edit), "3075");
  std::thread other([&] { EXPECT_TRUE(system_.SetWindowText(edit, "170")); });
  EXPECT_TRUE(WaitUntil([&] {
    system_.ServeSends();
    return content() == "170";
  }));
  other.join();

  EXPECT_TRUE(system_.SetWindowText(window, "caption"));
  EXPECT_EQ(system_.GetWindowText(window), "caption");
  system_.SetWindowProc(window, &RefusesTextProc);
  EXPECT_FALSE(system_.SetWindowText(window, "other"));
  EXPECT_EQ(system_.GetWindowText(window), "caption");
  WindowSystem::SetCurrent(nullptr);
}

// A font given by WM_SETFONT is the window's, for plain windows and controls alike, and WM_GETFONT
// answers it; a destroyed font's description is gone.
TEST_F(WindowSystemTest, FontsAreKeptUnderHandlesAndGivenToWindows) {
  WindowSystem::SetCurrent(&system_);  // the controls' procedures serve the current system
  const uintptr_t fixed = system_.CreateFont({.face = "Terminal", .height = 13, .weight = 400});
  const uintptr_t italic = system_.CreateFont({.face = "MS Gothic", .height = -20, .italic = true});
  ASSERT_NE(fixed, 0u);
  ASSERT_NE(italic, 0u);
  EXPECT_NE(fixed, italic);
  const std::optional<FontSpec> spec = system_.GetFontSpec(italic);
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->face, "MS Gothic");
  EXPECT_EQ(spec->height, -20);
  EXPECT_TRUE(spec->italic);

  const Hwnd window = MakeWindow();
  WindowCreate create;
  create.className = kListViewClass;
  create.parent = window;
  create.style = WS_CHILD;
  const Hwnd list = system_.CreateWindow(create);
  ASSERT_NE(list, 0u);
  for (const Hwnd target : {window, list}) {
    EXPECT_EQ(system_.SendMessage(target, WM_GETFONT, 0, 0), 0) << "the desktop's font at first";
    system_.SendMessage(target, WM_SETFONT, fixed, 0);
    EXPECT_EQ(system_.SendMessage(target, WM_GETFONT, 0, 0), static_cast<intptr_t>(fixed));
    EXPECT_EQ(system_.GetFont(target), fixed);
  }
  system_.SendMessage(list, WM_SETFONT, 0, 0);
  EXPECT_EQ(system_.GetFont(list), 0u);
  EXPECT_EQ(system_.GetFont(window), fixed) << "each window has its own";

  EXPECT_TRUE(system_.DestroyFont(fixed));
  EXPECT_FALSE(system_.DestroyFont(fixed));
  EXPECT_FALSE(system_.GetFontSpec(fixed).has_value());
  EXPECT_TRUE(system_.GetFontSpec(italic).has_value());
  WindowSystem::SetCurrent(nullptr);
}

// A window's accelerator table answers a key only with exactly its modifiers; other windows
// and keys have no command.
TEST_F(WindowSystemTest, AcceleratorsGiveTheCommandOfAKeyWithItsModifiers) {
  const Hwnd window = MakeWindow();
  const Hwnd other = MakeWindow();
  ASSERT_TRUE(system_.SetAccelerators(window, {{0x75, 0, 10030}, {0x75, kModShift, 10032}}));
  EXPECT_EQ(system_.AcceleratorCommand(window, 0x75, 0), std::optional<uint32_t>(10030));
  EXPECT_EQ(system_.AcceleratorCommand(window, 0x75, kModShift), std::optional<uint32_t>(10032));
  EXPECT_FALSE(system_.AcceleratorCommand(window, 0x75, kModControl));
  EXPECT_FALSE(system_.AcceleratorCommand(window, 0x76, 0));
  EXPECT_FALSE(system_.AcceleratorCommand(other, 0x75, 0));
  EXPECT_FALSE(system_.SetAccelerators(999, {}));
  EXPECT_FALSE(system_.AcceleratorCommand(999, 0x75, 0));
}

// A list whose widget shows another page than its own layout would: the page the widget
// reports is the list's page, and a list at its end stays there when the page changes.
TEST_F(WindowSystemTest, AListTakesItsPageFromItsWidgetAndKeepsItsEnd) {
  WindowSystem::SetCurrent(&system_);
  const Hwnd list = MakeList({100}, 100);
  auto* model = system_.State<ListModel>(list);
  ASSERT_NE(model, nullptr);
  const auto layout = model->Layout();
  const auto reshape = model->Reshape();
  ListItemRecord last;
  last.item = 100;
  system_.SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&last));
  EXPECT_NE(model->Layout(), layout);
  EXPECT_EQ(model->Reshape(), reshape) << "a row added at the end keeps the rows before";
  last.item = 0;
  system_.SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&last));
  EXPECT_NE(model->Reshape(), reshape);

  model->ScrollFromWidget(10, 30);
  EXPECT_EQ(system_.SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0), 30);
  EXPECT_EQ(system_.SendMessage(list, LVM_GETTOPINDEX, 0, 0), 10);
  system_.SendMessage(list, LVM_ENSUREVISIBLE, 101, 0);
  EXPECT_EQ(system_.SendMessage(list, LVM_GETTOPINDEX, 0, 0), 72);
  // The widget shows the list's top with a smaller page: the last row stays in view.
  model->ScrollFromWidget(72, 25);
  EXPECT_EQ(system_.SendMessage(list, LVM_GETTOPINDEX, 0, 0), 77);
  // Scrolled away from the end, a new page keeps the row the widget shows at the top.
  model->ScrollFromWidget(40, 20);
  EXPECT_EQ(system_.SendMessage(list, LVM_GETTOPINDEX, 0, 0), 40);
  WindowSystem::SetCurrent(nullptr);
}

// The notification codes a list's parent heard.
std::vector<int32_t> gNotifications;

intptr_t NotifiedProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_NOTIFY)
    gNotifications.push_back(reinterpret_cast<const NotifyHeader*>(lParam)->code);
  return gSystem->DefWindowProc(window, message, wParam, lParam);
}

// A list's rectangles are those of the rows as its widget draws them (under its frame and
// header, rows as high as the widget's, moved when scrolled), and the parent hears when the rows
// move on screen by the widget's doing (only then).
TEST_F(WindowSystemTest, AListsCellsLieWhereItsWidgetDrawsThemAndItsParentHearsOfMoves) {
  WindowSystem::SetCurrent(&system_);
  const Hwnd list = MakeList({100, 50, 70}, 20);
  (void)system_.SetWindowProc(system_.GetParent(list), &NotifiedProc);
  auto* model = system_.State<ListModel>(list);
  ASSERT_NE(model, nullptr);
  const auto cell = [&](uintptr_t row, int32_t column) {
    WindowRect rect;
    rect.top = column;
    rect.left = static_cast<int32_t>(LVIR_BOUNDS);
    EXPECT_EQ(system_.SendMessage(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<intptr_t>(&rect)),
              1);
    return std::array<int32_t, 4>{rect.left, rect.top, rect.right, rect.bottom};
  };
  using Rect4 = std::array<int32_t, 4>;
  // Without a widget: under a header of kHeaderHeight, rows kRowHeight high.
  EXPECT_EQ(cell(1, 2), (Rect4{150, ListModel::kHeaderHeight + ListModel::kRowHeight, 220,
                               ListModel::kHeaderHeight + 2 * ListModel::kRowHeight}));
  gNotifications.clear();
  model->PlaceFromWidget({2, 27, 18});
  model->ScrollFromWidget(3, 10);
  EXPECT_EQ(cell(5, 2), (Rect4{152, 27 + 2 * 18, 222, 27 + 3 * 18}));
  EXPECT_EQ(cell(5, 0), (Rect4{2, 63, 102, 81}));
  ListHitTest hit;
  hit.x = 160;
  hit.y = 27 + 2 * 18 + 5;
  EXPECT_EQ(system_.SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)), 5);
  EXPECT_EQ(hit.subItem, 2);
  // Scrolled sideways by 30 pixels, with the second column 10 wider.
  model->PlaceFromWidget({-28, 27, 18});
  model->ColumnWidthFromWidget(1, 60);
  EXPECT_EQ(cell(5, 2), (Rect4{132, 63, 202, 81}));
  EXPECT_EQ(gNotifications, (std::vector<int32_t>(4, LVN_ENDSCROLL)));
  // Nothing moved: nothing heard. A row or rectangle that is not there answers 0.
  model->PlaceFromWidget({-28, 27, 18});
  model->ScrollFromWidget(3, 10);
  model->ColumnWidthFromWidget(1, 60);
  EXPECT_EQ(gNotifications.size(), 4u);
  WindowRect rect;
  rect.top = 3;
  EXPECT_EQ(system_.SendMessage(list, LVM_GETSUBITEMRECT, 5, reinterpret_cast<intptr_t>(&rect)), 0);
  rect.top = 0;
  EXPECT_EQ(system_.SendMessage(list, LVM_GETSUBITEMRECT, 20, reinterpret_cast<intptr_t>(&rect)),
            0);
  WindowSystem::SetCurrent(nullptr);
}

// A modal loop opened by work from the queues (a box, a menu): it turns the desktop's loop until
// what ends it has come.
struct ModalLoop {
  CoalescingHost* host = nullptr;
  WindowSystem* system = nullptr;
  bool ended = false;
  bool endedInside = false;
  void Run() {
    while (!ended && host->Turn(*system)) {
    }
    endedInside = ended;
  }
};
ModalLoop* gModal = nullptr;

intptr_t ModalProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_USER + 1) gModal->Run();
  if (message == WM_USER + 2) gModal->ended = true;
  return gModal->system->DefWindowProc(window, message, wParam, lParam);
}

// What waits behind work that opens a modal loop is served from inside that loop, though the one
// wake that led to both has been used: a posted message behind a posted message, and a send
// behind a send (another thread waits for each).
TEST(WindowSystemModalTest, WhatWaitsBehindAModalLoopIsServedInsideIt) {
  CoalescingHost host;
  WindowSystem system(host);
  ModalLoop modal{&host, &system};
  gModal = &modal;
  WindowCreate create;
  create.className = "test";
  create.proc = &ModalProc;
  const Hwnd window = system.CreateWindow(create);
  system.PostMessage(window, WM_USER + 1, 0, 0);
  system.PostMessage(window, WM_USER + 2, 0, 0);
  EXPECT_TRUE(host.Turn(system));
  EXPECT_TRUE(modal.endedInside) << "the posted message behind the modal loop waited for it";

  modal = ModalLoop{&host, &system};
  const int wakesBefore = host.wakes;
  std::thread opens([&] { system.RunOnWindowThread([&] { return modal.Run(), intptr_t{0}; }); });
  ASSERT_TRUE(WaitUntil([&] { return host.wakes == wakesBefore + 1; }));
  std::thread ends(
      [&] { system.RunOnWindowThread([&] { return modal.ended = true, intptr_t{0}; }); });
  ASSERT_TRUE(WaitUntil([&] { return host.wakes == wakesBefore + 2; }));
  EXPECT_TRUE(host.Turn(system));
  opens.join();
  ends.join();
  EXPECT_TRUE(modal.endedInside) << "the send behind the modal loop waited for it";
  gModal = nullptr;
}

}  // namespace
}  // namespace kvr::ui
