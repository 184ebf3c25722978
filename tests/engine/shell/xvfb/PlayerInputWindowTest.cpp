// Keys, mouse buttons and the pointer through the player's own path: a game runs in a real window
// on the X display (Xvfb in CI), the X server's test extension presses keys (with their real
// scan codes and Num Lock state), clicks and moves the pointer, asks the window to close as the
// title bar's close button does, and the game's script reports what its input statements saw
// through global variables.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/commands/EditInput.h"
#include "engine/shell/Engine.h"
#include "engine/shell/Message.h"
#include "platform/input/InputState.h"
#include "pmx47/window/InputQueues.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/XInput.h"
#include "tools/BmpPictureWriter.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;
using xvfbgame::GlobalInt;

namespace {

// Every game of these tests has the global Int `polls` first: its wait function "poll.spt",
// which a script sets when it needs it, counts the polls of its input waits there.
constexpr int kPolls = 0;

// What a player does while the game runs; the game ends when it returns.
struct Player {
  QtDesktop& desktop;
  Engine& engine;
  XInput& keys;

  ui::WindowSystem& Windows() { return desktop.windows; }
  bool Until(const std::function<bool()>& test,
             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return xvfbgame::Eventually(Windows(), test, limit);
  }
  // A global Int variable of the game (read on the window thread, as the waits do).
  int32_t Read(int index) {
    return static_cast<int32_t>(Windows().RunOnWindowThread([&] { return GlobalInt(index); }));
  }
  bool Global(int index, int32_t value) {
    return Until([&] { return GlobalInt(index) == value; });
  }
  // Waits until the game's script has set the global Int to 1 as it starts: the game's start
  // (the first of the process also makes the graphics device and reads the fonts, some three
  // seconds) takes many times longer on a heavily loaded machine than any step after it.
  bool Started(int index) {
    return Until([&] { return GlobalInt(index) == 1; }, std::chrono::seconds(60));
  }

  // Waits until the script's input wait has polled twice more: the second poll has seen what the
  // key state held before.
  bool TwoPolls() {
    const int32_t before = Read(kPolls);
    return Until([&] { return GlobalInt(kPolls) >= before + 2; });
  }
  // Presses a key and holds it until the script's input wait has seen it down.
  bool PressSeen(unsigned long keysym, int code) {
    keys.Press(keysym);
    return Until([&] { return input::InputState::System().IsKeyDown(code); }) && TwoPolls();
  }

  // The game's top-level window, raised and given the keyboard; true once it has the X focus
  // and the game sees it as the foreground window.
  bool FocusGame() {
    const unsigned long id = GameWindow();
    return id != 0 && GiveKeysTo(id) && Until([&] {
             return input::InputState::System().ForegroundWindow() == engine.MainWindow();
           });
  }

  // Gives the X keyboard focus to `window` (a top-level window of the game) once, as the player
  // clicks a window once it is on the screen, and waits until it has it and the toolkit has taken
  // it too: the keys typed next go to that window. (A window manager ignores the request for a
  // window it does not show yet, as the player cannot click it.)
  bool GiveKeysTo(unsigned long window) {
    if (!Until([&] { return keys.Viewable(window); })) return false;
    if (keys.FocusWindow() != window) keys.Focus(window);
    return Until([&] { return keys.FocusWindow() == window && ActiveWindow() == window; });
  }

  // The X id of the toolkit's active window (0 while there is none).
  unsigned long ActiveWindow() {
    return static_cast<unsigned long>(Windows().RunOnWindowThread([] {
      const QWidget* active = QApplication::activeWindow();
      return active == nullptr ? intptr_t{0} : static_cast<intptr_t>(active->winId());
    }));
  }

  // The X id of the game's top-level window (0 while there is none).
  unsigned long GameWindow() {
    return static_cast<unsigned long>(Windows().RunOnWindowThread([&] {
      QWidget* view = desktop.host.Widget(engine.MainWindow());
      return view == nullptr ? intptr_t{0} : static_cast<intptr_t>(view->window()->winId());
    }));
  }

  // The X id of the dialog shown over the game (0 while there is none).
  unsigned long DialogWindow(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    intptr_t id = 0;
    const auto shown = [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Dialog)
          id = static_cast<intptr_t>(widget->winId());
      }
      return id != 0;
    };
    Until(shown, limit);
    return static_cast<unsigned long>(id);
  }

  // Where a window of the game (the main window's client area, a control) lies on the screen.
  QRect OnScreen(ui::Hwnd window) {
    QRect rect;
    Windows().RunOnWindowThread([&] {
      if (QWidget* widget = desktop.host.Widget(window))
        rect = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
      return intptr_t{0};
    });
    return rect;
  }
};

class PlayerInputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(Keys().Available()) << "the X server has no test extension";
    root_ =
        fs::temp_directory_path() / ("kvr-input-game-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs a game while `play` acts: its global Ints are `polls` and then `globals` (names), its
  // start script declares the Input `in` and then runs `script`. Answers the first ten global
  // Ints as the game left them when `play` returned.
  std::vector<int32_t> Play(const std::string& globals, const std::string& script,
                            const std::function<void(Player&)>& play) {
    const std::string declarations = "global int polls, " + globals + "\n";
    xvfbgame::WriteStartupFiles(root_, "Input test");
    AssembleFile(root_ / "global.dat", ".globaldata\n" + declarations);
    AssembleFile(root_ / "poll.spt", declarations + "polls += 1\nSleep(2)\n");
    // The queues are the process's: what earlier games left in them is not this game's.
    AssembleFile(root_ / "start.spt", declarations + "input in\nInput.ClearKeyQueues()\n" + script +
                                          "\nwhile (true) {\n  Sleep(10)\n}\n");
    // The boxes live as long as the process: an earlier game's are gone with its windows.
    for (EditInput& box : EditInputTable()) box.handle.Set(0);
    std::vector<int32_t> seen;
    QtDesktop desktop;
    Engine::Settings settings;
    settings.gameFolder = root_.string();
    settings.lockFolder = root_.string();
    settings.presenter = &desktop.presenter;
    settings.timeLimitMs = 120000;
    Engine engine(desktop.windows, settings);
    std::thread player([&] {
      Player p{desktop, engine, Keys()};
      play(p);
      // A step that failed may have left a key down.
      Keys().ReleaseHeld();
      // A dialog that a failed step left open would hold the game: it is cancelled.
      if (const unsigned long dialog = p.DialogWindow(std::chrono::milliseconds(0))) {
        Keys().Focus(dialog);
        Keys().Tap(XK_Escape);
      }
      desktop.windows.RunOnWindowThread([&] {
        for (int i = 0; i < 10; ++i) seen.push_back(GlobalInt(i));
        return intptr_t{0};
      });
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    player.join();
    return seen;
  }

  // The globals of the games that watch Enter.
  enum { kEnterReady = 1, kEnterHeld };

  // Plays a game whose script notes at every poll whether Enter is held, presses Enter over the
  // game's window until the script sees it held, and has another program take the keyboard (a
  // desktop's window switcher, a global hot key); then `grabbed` acts. The keyboard repeats no key
  // meanwhile (as a player may have it, and as a key held for less than the repeat's delay does):
  // the game hears no press of Enter after the first.
  void PlayEnterHeldAsTheKeyboardGoes(const std::function<void(Player&)>& grabbed) {
    const char* script = R"(
ready = 1
while (true) {
  enterHeld = 0
  if (bool(Input.IsKeyDown(in, 13))) { enterHeld = 1 }
  polls += 1
  Sleep(2)
}
)";
    Play("ready, enterHeld", script, [&](Player& p) {
      ASSERT_TRUE(p.Started(kEnterReady));
      ASSERT_TRUE(p.FocusGame());
      p.keys.SetAutoRepeat(false);
      struct Repeat {
        XInput& keys;
        ~Repeat() { keys.SetAutoRepeat(true); }
      } repeat{p.keys};
      p.keys.Press(XK_Return);
      ASSERT_TRUE(p.Global(kEnterHeld, 1)) << "Enter pressed over the game is not held";
      ASSERT_TRUE(p.keys.GrabKeyboard()) << "the X server did not grant the keyboard";
      grabbed(p);
    });
  }

  // One connection for all the tests: a server that loses its last client between two tests
  // resets itself.
  static XInput& Keys() {
    static XInput keys;
    return keys;
  }

  fs::path root_;
};

// A name-entry screen: the player types a name into a text-input box on the game window and
// presses Enter, which the script waits for with a trigger wait; the name is in the box.
TEST_F(PlayerInputWindowTest, EnterTypedIntoATextInputBoxEndsATriggerWait) {
  enum { kReady = 1, kEntered, kNamed };
  const char* script = R"(
string name
EditInput.SetBoxRect(0, 20, 20, 300, 50)
EditInput.CreateBox(0)
EditInput.ShowBox(0, true)
Input.SetWaitFunction(in, "poll.spt")
ready = 1
Input.WaitKeyTrigger(in, 13)
name = string(EditInput.GetBoxText(0))
if (name == "Taro") { named = 1 }
entered = 1
)";
  bool entered = false;
  const auto seen = Play("ready, entered, named", script, [&](Player& p) {
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(p.FocusGame());
    // The keys go to the box, which has the focus inside the game's window.
    ASSERT_TRUE(p.Until([&] {
      QWidget* box = p.desktop.host.Widget(EditInputTable()[0].GetHwnd());
      return box != nullptr && box->hasFocus();
    }));
    p.keys.Type("Taro");
    EXPECT_TRUE(p.PressSeen(XK_Return, 13));
    p.keys.Release(XK_Return);
    entered = p.Global(kEntered, 1);
  });
  EXPECT_TRUE(entered) << "the trigger wait never saw Enter";
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[kNamed], 1) << "the box does not hold the typed name";
}

// A game that draws the typed text itself keeps its text-input box hidden: showing it or hiding
// it gives the box the keyboard, so what the player types at the game's window goes into the
// hidden box. Once with a box never shown, once with one shown and hidden again at once.
TEST_F(PlayerInputWindowTest, KeysTypedAtTheGameReachTheHiddenTextInputBoxThatHasTheFocus) {
  enum { kReady = 1, kTyped, kHiddenAgain, kTypedAgain };
  const char* script = R"(
string name
EditInput.SetBoxRect(0, 20, 20, 300, 50)
EditInput.CreateBox(0)
EditInput.ShowBox(0, false)
ready = 1
while (typed == 0) {
  name = string(EditInput.GetBoxText(0))
  if (name == "Taro") { typed = 1 }
  Sleep(2)
}
EditInput.SetBoxText(0, "")
EditInput.ShowBox(0, true)
EditInput.ShowBox(0, false)
hiddenAgain = 1
while (typedAgain == 0) {
  name = string(EditInput.GetBoxText(0))
  if (name == "Jiro") { typedAgain = 1 }
  Sleep(2)
}
)";
  bool hidden = false, hiddenAfterShown = false;
  const auto seen = Play("ready, typed, hiddenAgain, typedAgain", script, [&](Player& p) {
    const auto boxHidden = [&] {
      return p.Until([&] {
        QWidget* box = p.desktop.host.Widget(EditInputTable()[0].GetHwnd());
        return box != nullptr && !box->isVisible();
      });
    };
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(p.FocusGame());
    hidden = boxHidden();
    p.keys.Type("Taro");
    ASSERT_TRUE(p.Global(kTyped, 1)) << "the hidden box does not hold what was typed";
    ASSERT_TRUE(p.Global(kHiddenAgain, 1));
    hiddenAfterShown = boxHidden();
    p.keys.Type("Jiro");
    EXPECT_TRUE(p.Global(kTypedAgain, 1)) << "the box hidden again does not hold what was typed";
  });
  EXPECT_TRUE(hidden) << "the box is shown";
  EXPECT_TRUE(hiddenAfterShown) << "the box is shown after it was hidden again";
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[kTyped], 1);
  EXPECT_EQ(seen[kTypedAgain], 1);
}

// The name-entry dialog: the player types a name and presses Enter there, which closes the
// dialog; the script then waits for Enter with a trigger wait, which sees the Enter that is
// still held (pressed in the dialog) go up over the game's window.
TEST_F(PlayerInputWindowTest, EnterPressedInTheNameEntryDialogReachesTheKeyState) {
  enum { kReady = 1, kNamed, kEntered };
  const char* script = R"(
string first, second
Input.SetWaitFunction(in, "poll.spt")
ready = 1
if (bool(EditInput.AskName("name", first, second, 10, 10))) {
  if (first == "Taro") { named = 1 }
}
Input.WaitKeyTrigger(in, 13)
entered = 1
)";
  bool entered = false;
  bool heldAtRelease = false;
  Play("ready, named, entered", script, [&](Player& p) {
    ASSERT_TRUE(p.Started(kReady));
    const unsigned long dialog = p.DialogWindow();
    ASSERT_NE(dialog, 0u) << "no dialog";
    // (A window manager may hand the keyboard round before it settles on the new dialog: keys
    // typed meanwhile may go to a window of its own.)
    ASSERT_TRUE(p.GiveKeysTo(dialog)) << "the dialog never had the keyboard";
    p.keys.Type("Taro");
    p.keys.Press(XK_Return);
    ASSERT_TRUE(p.Global(kNamed, 1)) << "the dialog did not take the name";
    // The game's window takes the keyboard back, as a window manager would give it.
    ASSERT_TRUE(p.FocusGame());
    EXPECT_TRUE(p.TwoPolls());
    heldAtRelease = input::InputState::System().IsKeyDown(13);
    p.keys.Release(XK_Return);
    entered = p.Global(kEntered, 1);
  });
  EXPECT_TRUE(entered) << "the trigger wait never saw the Enter of the dialog (Enter "
                       << (heldAtRelease ? "held" : "not held") << " before its release)";
}

// The player lets Enter go while the other program holds the keyboard: the release goes to that
// program, and the game hears only that its window lost the keyboard for a moment and has it
// back. Enter is not held once the game's window has the keyboard again.
TEST_F(PlayerInputWindowTest, AKeyLetGoWhileAnotherProgramHeldTheKeyboardIsNotHeld) {
  PlayEnterHeldAsTheKeyboardGoes([](Player& p) {
    p.keys.Release(XK_Return);
    p.keys.UngrabKeyboard();
    // The game's window has the keyboard back, and the script sees Enter let go. The game learns
    // of the release from the focus coming back to its window, an X event that reaches it in its
    // own time: the toolkit reports the loss of the keyboard only once it has lasted a while (its
    // active window stays the game's), so nothing the test could wait for before says that the
    // game has heard the focus come back, and two polls of the script may come before it has.
    ASSERT_TRUE(p.FocusGame());
    EXPECT_TRUE(p.Global(kEnterHeld, 0)) << "Enter is still held after it was let go";
  });
}

// The other program holds the keyboard long enough for the game to count its windows as left (a
// window manager that hands the keyboard round as a dialog closes on Enter does the same), and
// the game's window has the keyboard back with Enter still down: the script sees Enter held, and
// let go once it is.
TEST_F(PlayerInputWindowTest, AKeyStillDownWhenTheKeyboardComesBackIsHeld) {
  PlayEnterHeldAsTheKeyboardGoes([](Player& p) {
    const auto active = [&] {
      return p.Windows().RunOnWindowThread([] {
        return intptr_t{QGuiApplication::applicationState() == Qt::ApplicationActive};
      }) != 0;
    };
    EXPECT_TRUE(p.Until([&] { return !active(); })) << "the game never counted itself left";
    p.keys.UngrabKeyboard();
    ASSERT_TRUE(p.FocusGame());
    EXPECT_TRUE(p.Global(kEnterHeld, 1)) << "Enter, still down, is not held once the game is back";
    p.keys.Release(XK_Return);
    EXPECT_TRUE(p.Global(kEnterHeld, 0)) << "Enter let go is still held";
  });
}

// One key: the X key symbol pressed (with Num Lock on or off) and the code the script sees held,
// and in the key-press queue unless the key is a system key.
struct KeyCase {
  unsigned long keysym;
  bool numLock;
  int32_t code;
  bool queued = true;
};

// The keys of the key-assignment table and the rest of the numeric pad.
std::vector<KeyCase> KeyCases() {
  std::vector<KeyCase> cases = {
      {XK_BackSpace, true, 8},
      {XK_Tab, true, 9},
      {XK_Return, true, 13},
      {XK_Shift_L, true, 16},
      {XK_Control_L, true, 17},
      {XK_Alt_L, true, 18, false},  // a system key
      {XK_Pause, true, 19},
      {XK_Caps_Lock, true, 20},
      {XK_Escape, true, 27},
      {XK_space, true, 32},
      {XK_Prior, true, 33},
      {XK_Next, true, 34},
      {XK_End, true, 35},
      {XK_Home, true, 36},
      {XK_Left, true, 37},
      {XK_Up, true, 38},
      {XK_Right, true, 39},
      {XK_Down, true, 40},
      {XK_Print, true, 44},
      {XK_Insert, true, 45},
      {XK_Delete, true, 46},
      // The numeric pad with Num Lock on: its operators (its digits follow).
      {XK_KP_Multiply, true, 106},
      {XK_KP_Add, true, 107},
      {XK_KP_Subtract, true, 109},
      {XK_KP_Decimal, true, 110},
      {XK_KP_Divide, true, 111},
      // With Num Lock off its keys are the arrows and editing keys; its Enter is Enter.
      {XK_KP_8, false, 38},
      {XK_KP_4, false, 37},
      {XK_KP_Begin, false, 12},
      {XK_KP_Insert, false, 45},
      {XK_KP_Enter, true, 13},
      {XK_Num_Lock, true, 144}};
  for (int i = 0; i < 10; ++i) {
    cases.push_back({static_cast<unsigned long>('0' + i), true, 48 + i});
    cases.push_back({static_cast<unsigned long>(XK_KP_0 + i), true, 96 + i});
  }
  for (int i = 0; i < 26; ++i) cases.push_back({static_cast<unsigned long>('a' + i), true, 65 + i});
  for (int i = 0; i < 12; ++i) {
    const bool systemKey = i == 9;  // F10
    cases.push_back({static_cast<unsigned long>(XK_F1 + i), true, 112 + i, !systemKey});
  }
  return cases;
}

// Each key as the script sees it: held (the lowest code 8 to 255 that the poller finds down)
// and queued (the last code of the key-press queue, with the number of presses queued).
TEST_F(PlayerInputWindowTest, EveryKeyOfTheAssignmentTableAndThePadGivesItsCode) {
  enum { kReady = 1, kHeld, kLastPress, kPresses };
  const char* script = R"(
int k, found, p
ready = 1
while (true) {
  found = 0
  k = 255
  while (k > 7) {
    if (bool(Input.IsKeyDown(in, k))) { found = k }
    k -= 1
  }
  held = found
  p = int(Input.PopKeyPress())
  while (p != 0) {
    lastPress = p
    presses += 1
    p = int(Input.PopKeyPress())
  }
  Sleep(2)
}
)";
  Play("ready, held, lastPress, presses", script, [&](Player& p) {
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(p.FocusGame());
    const bool numLockWas = p.keys.NumLockOn();
    for (const KeyCase& c : KeyCases()) {
      SCOPED_TRACE("key symbol 0x" + QString::number(c.keysym, 16).toStdString());
      p.keys.SetNumLock(c.numLock);
      ASSERT_TRUE(p.Global(kHeld, 0)) << "still held: " << p.Read(kHeld);
      const int32_t pressesBefore = p.Read(kPresses);
      p.keys.Press(c.keysym);
      // A wrong code ends the table: the keys after it would only wait as long.
      ASSERT_TRUE(p.Global(kHeld, c.code)) << "held: " << p.Read(kHeld) << ", not " << c.code;
      p.keys.Release(c.keysym);
      ASSERT_TRUE(p.Global(kHeld, 0)) << "never released: " << p.Read(kHeld);
      if (c.queued) {
        EXPECT_GT(p.Read(kPresses), pressesBefore);
        EXPECT_EQ(p.Read(kLastPress), c.code);
      } else {
        EXPECT_EQ(p.Read(kPresses), pressesBefore) << "a system key reached the queue";
      }
    }
    p.keys.Tap(XK_Caps_Lock);  // the table turned it on
    p.keys.SetNumLock(numLockWas);
  });
}

// Press 1, press Shift, release 1 (which the system now calls "!"), release Shift: 1 is up
// again while Shift is still held, and each release is queued under its press's code.
TEST_F(PlayerInputWindowTest, AKeyReleasedUnderShiftIsReleased) {
  enum { kReady = 1, kReleased, kShiftHeld, kDone, kPress1, kPress2, kRelease1, kRelease2 };
  const char* script = R"(
Input.SetWaitFunction(in, "poll.spt")
ready = 1
Input.WaitKeyTrigger(in, 0x31)
if (bool(Input.IsKeyDown(in, 0x10))) { shiftHeld = 1 }
released = 1
Input.WaitKeyTrigger(in, 0x10)
press1 = int(Input.PopKeyPress())
press2 = int(Input.PopKeyPress())
release1 = int(Input.PopKeyRelease())
release2 = int(Input.PopKeyRelease())
done = 1
)";
  bool released = false;
  const auto seen =
      Play("ready, released, shiftHeld, done, press1, press2, release1, release2", script,
           [&](Player& p) {
             ASSERT_TRUE(p.Started(kReady));
             ASSERT_TRUE(p.FocusGame());
             ASSERT_TRUE(p.PressSeen('1', 0x31));
             p.keys.Press(XK_Shift_L);
             ASSERT_TRUE(p.Until([] { return input::InputState::System().IsKeyDown(0x10); }));
             p.keys.Release('1');
             released = p.Global(kReleased, 1);
             // The wait for Shift sees it held before it goes up.
             EXPECT_TRUE(p.TwoPolls());
             p.keys.Release(XK_Shift_L);
             EXPECT_TRUE(p.Global(kDone, 1));
           });
  EXPECT_TRUE(released) << "1 stayed down after its release under Shift";
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[kShiftHeld], 1) << "Shift was not held when 1 went up";
  EXPECT_EQ(seen[kPress1], 0x31);
  EXPECT_EQ(seen[kPress2], 0x10);
  EXPECT_EQ(seen[kRelease1], 0x31);  // under the code of its press
  EXPECT_EQ(seen[kRelease2], 0x10);
}

// The two Shift keys are kept apart: Shift is held while either is, and each side's own code
// while that side is (bit 1 Shift, 2 the left one, 4 the right one).
TEST_F(PlayerInputWindowTest, EachShiftKeyIsHeldUntilItsOwnRelease) {
  enum { kReady = 1, kShifts };
  const char* script = R"(
int k
ready = 1
while (true) {
  k = 0
  if (bool(Input.IsKeyDown(in, 0x10))) { k += 1 }
  if (bool(Input.IsKeyDown(in, 0xA0))) { k += 2 }
  if (bool(Input.IsKeyDown(in, 0xA1))) { k += 4 }
  shifts = k
  Sleep(2)
}
)";
  Play("ready, shifts", script, [&](Player& p) {
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(p.FocusGame());
    p.keys.Press(XK_Shift_L);
    EXPECT_TRUE(p.Global(kShifts, 1 + 2));
    p.keys.Press(XK_Shift_R);
    EXPECT_TRUE(p.Global(kShifts, 1 + 2 + 4));
    p.keys.Release(XK_Shift_L);
    EXPECT_TRUE(p.Global(kShifts, 1 + 4)) << "Shift went up with the right one held";
    p.keys.Release(XK_Shift_R);
    EXPECT_TRUE(p.Global(kShifts, 0));
  });
}

// With Shift held (the server repeats no modifier, so it is never seen up for a moment), the
// client-area query answers true while the pointer is over the game's window, false once the
// pointer has left the window, and true again when it comes back. A mouse button pressed over a
// text-input box is down for the pollers as over the game's picture.
TEST_F(PlayerInputWindowTest, ThePointerOutsideTheWindowIsOutsideTheClientArea) {
  enum { kReady = 1, kInClient, kButton };
  const char* script = R"(
EditInput.SetBoxRect(0, 20, 20, 300, 50)
EditInput.CreateBox(0)
EditInput.ShowBox(0, true)
ready = 1
while (true) {
  inClient = 0
  if (bool(Input.IsKeyDownInClient(in, 0x10))) { inClient = 1 }
  button = 0
  if (bool(Input.IsKeyDown(in, 1))) { button = 1 }
  Sleep(2)
}
)";
  Play("ready, inClient, button", script, [&](Player& p) {
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(p.FocusGame());
    const QRect client = p.OnScreen(p.engine.MainWindow());
    const QRect box = p.OnScreen(EditInputTable()[0].GetHwnd());
    QSize desktop;
    p.Windows().RunOnWindowThread([&] {
      desktop = QApplication::primaryScreen()->size();
      return intptr_t{0};
    });
    // A point beside the window (or below it when the window fills the screen's width).
    const QPoint outside = client.right() + 40 < desktop.width()
                               ? QPoint(client.right() + 30, client.center().y())
                               : QPoint(client.center().x(), client.bottom() + 30);
    ASSERT_TRUE(QRect(QPoint(0, 0), desktop).contains(outside)) << "no room beside the window";
    p.keys.MoveTo(client.center().x(), client.center().y());
    p.keys.Press(XK_Shift_L);
    EXPECT_TRUE(p.Global(kInClient, 1));
    p.keys.MoveTo(outside.x(), outside.y());
    EXPECT_TRUE(p.Global(kInClient, 0)) << "the pointer still counts as inside";
    p.keys.MoveTo(client.center().x(), client.center().y());
    EXPECT_TRUE(p.Global(kInClient, 1));
    p.keys.Release(XK_Shift_L);

    p.keys.MoveTo(box.center().x(), box.center().y());
    p.keys.ButtonDown(1);
    EXPECT_TRUE(p.Global(kButton, 1)) << "the button pressed over the box is not down";
    p.keys.ButtonUp(1);
    EXPECT_TRUE(p.Global(kButton, 0));
  });
}

// The player clicks the close button of the game's window while a transition of 25,500 frames
// runs: the transition ends at its end picture (the first sprite alone) and the quit box comes at
// once. The player answers No, and the game goes on past the transition.
TEST_F(PlayerInputWindowTest, ClosingTheWindowDuringALongTransitionAsksAtOnce) {
  enum { kReady = 1, kWaved };
  for (const auto& [name, argb] : {std::pair{"a.bmp", 0xFFFF0000u}, {"b.bmp", 0xFF0000FFu}}) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write(
        (root_ / name).string(),
        kvr::tools::WriteBmpPicture(64, 48, std::vector<uint32_t>(64 * 48, argb))));
  }
  const char* script = R"(
sprite a, b
Sprite.Load(a, "a.bmp")
Sprite.Load(b, "b.bmp")
ready = 1
Sprite.Wave(a, b, 0.01, 10.0, 3.0, 0.1)
waved = 1
)";
  std::atomic<int> quitBoxes{0};
  const fs::path shot = root_ / "shot.png";
  std::atomic<bool> shotSaved{false};
  Play("ready, waved", script, [&](Player& p) {
    // The window is photographed while the quit box asks: the picture of the transition's end.
    p.Windows().SetBoxResponder([&](const ui::BoxRequest& box) {
      if (box.text != Message::QuitText() || quitBoxes++ > 0) return ui::IDNO;
      shotSaved = p.Windows().RunOnWindowThread([&] {
        return p.desktop.host.SaveScreenshot(p.engine.MainWindow(), shot.string()) ? 1 : 0;
      }) != 0;
      return ui::IDNO;
    });
    ASSERT_TRUE(p.Started(kReady));
    // The transition is under way once a few frames of it have been shown.
    const uint64_t shown = p.desktop.presenter.FrameCount();
    ASSERT_TRUE(p.Until([&] { return p.desktop.presenter.FrameCount() >= shown + 3; }));
    const unsigned long window = p.GameWindow();
    ASSERT_NE(window, 0u);
    p.keys.Close(window);
    EXPECT_TRUE(p.Until([&] { return quitBoxes.load() > 0; })) << "no quit box";
    EXPECT_TRUE(p.Global(kWaved, 1)) << "the transition did not end";
  });
  EXPECT_EQ(quitBoxes.load(), 1);
  ASSERT_TRUE(shotSaved.load());
  const QImage image(QString::fromStdString(shot.string()));
  EXPECT_EQ(image.pixel(8, 8) & 0xFFFFFF, 0xFF0000u) << std::hex << image.pixel(8, 8);
  EXPECT_EQ(image.pixel(100, 100) & 0xFFFFFF, 0u) << std::hex << image.pixel(100, 100);
}

// The pointer leaves the game's window and moves on to a second point outside it, of which the
// window hears nothing: the game's cursor statement reads the second point, where the pointer is.
TEST_F(PlayerInputWindowTest, TheCursorStatementReadsThePointerWhereItIsNow) {
  enum { kReady = 1, kX, kY };
  const char* script = R"(
ready = 1
while (true) {
  Input.GetMousePos(x, y)
  Sleep(2)
}
)";
  Play("ready, x, y", script, [&](Player& p) {
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(p.FocusGame());
    const unsigned long window = p.GameWindow();
    const QRect client = p.OnScreen(p.engine.MainWindow());
    // The client area's corner inside the top-level window, which the toolkit knows however late
    // it hears where the window manager put the window.
    QPoint inside;
    p.Windows().RunOnWindowThread([&] {
      if (QWidget* view = p.desktop.host.Widget(p.engine.MainWindow()))
        inside = view->mapTo(view->window(), QPoint(0, 0));
      return intptr_t{0};
    });
    // Inside, then beside the window, then below it, each placed once where the X server has the
    // window now: a window shown and given the keyboard stays where it is (one the game moved on
    // its own after it was shown would make the game read the pointer elsewhere).
    for (const QPoint offset : {QPoint(40, 30), QPoint(client.width() + 30, 20),
                                QPoint(client.width() / 2, client.height() + 40)}) {
      int x = 0, y = 0, frameX = 0, frameY = 0;
      p.keys.MoveTo(window, inside.x() + offset.x(), inside.y() + offset.y());
      (void)p.keys.FrameCorner(window, frameX, frameY);
      EXPECT_TRUE(p.Until([&] {
        return GlobalInt(kX) == offset.x() && GlobalInt(kY) == offset.y();
      })) << "for "
          << offset.x() << ", " << offset.y() << " the game read " << p.Read(kX) << ", "
          << p.Read(kY) << "; the window's frame stood at " << frameX << ", " << frameY
          << " and stands at " << (p.keys.FrameCorner(window, x, y), x) << ", " << y;
    }
  });
}

// A box holds the game; the player gives the keyboard to the game's window through X (a click on
// its title bar, a pager, a focus request of another program). The keys go to the box, which the
// player answers with Escape; once it is gone the game's window takes the keys again.
TEST_F(PlayerInputWindowTest, KeysGivenToTheGameWindowReachTheBoxThatHoldsIt) {
  enum { kReady = 1, kGo, kAnswer, kClosed, kGotB };
  const char* script = R"(
int key
ready = 1
while (go == 0) {
  Sleep(2)
}
AskBox(3, 2, "ask", "answer by keys")
PushResults
answer = ResultInt
closed = 1
while (true) {
  key = int(Input.PopKeyPress())
  if (key == 0x42) { gotB = 1 }
  Sleep(2)
}
)";
  Play("ready, go, answer, closed, gotB", script, [&](Player& p) {
    // The box is the player's to answer.
    p.Windows().SetBoxResponder(nullptr);
    ASSERT_TRUE(p.Started(kReady));
    ASSERT_TRUE(xvfbgame::GameWrite(kGo, 1));
    const unsigned long box = p.DialogWindow();
    ASSERT_NE(box, 0u) << "no box";
    const unsigned long game = p.GameWindow();
    p.keys.Focus(game);
    EXPECT_TRUE(p.Until([&] { return p.keys.FocusWindow() == box; }))
        << "the keyboard stayed with the game's window";
    p.keys.Tap(XK_Escape);
    ASSERT_TRUE(p.Global(kClosed, 1)) << "the box did not hear the key";
    EXPECT_EQ(p.Read(kAnswer), ui::IDCANCEL - 1);
    EXPECT_TRUE(p.Until([&] {
      return p.keys.FocusWindow() == game &&
             input::InputState::System().ForegroundWindow() == p.engine.MainWindow();
    })) << "the game's window did not take the keyboard back";
    p.keys.Tap('b');
    EXPECT_TRUE(p.Global(kGotB, 1)) << "the game did not take the key after the box";
  });
}

// A box or dialog holds the game, and the player gives the keyboard to the game's window (a click
// on its title bar) and types at once: the X server gives the keys to the game's window until the
// box has the keyboard again, a moment later. They are the box's, as the keyboard is: the name
// typed reaches the name-entry dialog, and Escape the box, which each end with.
struct HeldGameCase {
  const char* name;
  const char* asks;  // the statement that holds the game
  std::string typed;
  unsigned long endKey;
  int32_t answer;  // what the script stores of the answer
};

TEST_F(PlayerInputWindowTest, KeysTypedAtTheGameWindowAsABoxHoldsItReachTheBox) {
  const std::vector<HeldGameCase> cases = {
      {"the name-entry dialog",
       "if (bool(EditInput.AskName(\"name\", first, second, 10, 10))) { answer = 1 }\n"
       "if (first == \"Taro\") { answer = 2 }",
       "Taro", XK_Return, 2},
      {"a box", "AskBox(3, 2, \"ask\", \"answer by keys\")\nPushResults\nanswer = ResultInt", "",
       XK_Escape, ui::IDCANCEL - 1},
  };
  for (const HeldGameCase& c : cases) {
    SCOPED_TRACE(c.name);
    enum { kReady = 1, kGo, kAnswer, kClosed };
    const std::string script = std::string("string first, second\nready = 1\n") +
                               "while (go == 0) {\n  Sleep(2)\n}\n" + c.asks + "\nclosed = 1\n";
    Play("ready, go, answer, closed", script, [&](Player& p) {
      p.Windows().SetBoxResponder(nullptr);
      ASSERT_TRUE(p.Started(kReady));
      ASSERT_TRUE(p.FocusGame());
      ASSERT_TRUE(xvfbgame::GameWrite(kGo, 1));
      const unsigned long box = p.DialogWindow();
      ASSERT_NE(box, 0u) << "no box";
      ASSERT_TRUE(p.GiveKeysTo(box)) << "the box never had the keyboard";
      p.keys.Focus(p.GameWindow());
      p.keys.Type(c.typed);
      p.keys.Tap(c.endKey);
      ASSERT_TRUE(p.Global(kClosed, 1)) << "the box did not take the keys";
      EXPECT_EQ(p.Read(kAnswer), c.answer);
    });
  }
}

// A pop-up menu of the window thread and a box of the script thread (a failed registry write tells
// the player) are open together, and end in either order: the menu first (its item chosen) and
// then the box (Return), or the box first and then the menu. Each holds the game's input while it
// is open; once both have ended the game's window takes the player's keys again.
TEST_F(PlayerInputWindowTest, KeysReachTheGameOnceAMenuAndABoxHaveEndedInEitherOrder) {
  enum { kReady = 1, kGo, kBoxed, kGot };
  const char* script = R"(
string value
int key, round
value = "v"
Popup.PopupAddItem(0, "item")
ready = 1
while (round < 2) {
  round += 1
  Popup.PopupShow()
  while (go < round) {
    Sleep(2)
  }
  Registry.WriteRegistryValue("name", value, 1)
  boxed = round
  key = 0
  while (key != 0x42) {
    key = int(Input.PopKeyPress())
    Sleep(2)
  }
  got = round
}
)";
  Play("ready, go, boxed, got", script, [&](Player& p) {
    p.Windows().SetBoxResponder(nullptr);
    ASSERT_TRUE(p.Started(kReady));
    const auto menuShown = [] {
      const QWidget* menu = QApplication::activePopupWidget();
      return menu != nullptr && menu->isVisible();
    };
    // The player chooses the menu's item by keys: the open menu holds the keyboard. (Under a
    // window manager the box closes the menu as it comes up.)
    const auto closeMenu = [&] {
      if (p.Until(menuShown, std::chrono::milliseconds(0))) {
        p.keys.Tap(XK_Down);
        p.keys.Tap(XK_Return);
      }
      return p.Until([&] { return !menuShown(); });
    };
    for (const int32_t round : {1, 2}) {
      const bool menuFirst = round == 1;
      SCOPED_TRACE(menuFirst ? "the menu ends first" : "the box ends first");
      ASSERT_TRUE(p.Until(menuShown)) << "no menu";
      ASSERT_TRUE(xvfbgame::GameWrite(kGo, round));
      const unsigned long box = p.DialogWindow();
      ASSERT_NE(box, 0u) << "no box";
      if (menuFirst) {
        ASSERT_TRUE(closeMenu()) << "the menu stayed open";
        ASSERT_TRUE(p.GiveKeysTo(box)) << "the box has no keys";
        p.keys.Tap(XK_Return);
      } else {
        // The open menu holds the keyboard and the pointer: the box is answered in its place.
        p.Windows().RunOnWindowThread([] {
          if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->accept();
          return intptr_t{0};
        });
      }
      ASSERT_TRUE(p.Global(kBoxed, round)) << "the box was not answered";
      if (!menuFirst) {
        ASSERT_TRUE(closeMenu()) << "the menu stayed open";
      }
      // The keyboard is the game's once the X server has given it to the game's window (the
      // window manager may still be handing it round after the box).
      ASSERT_TRUE(p.FocusGame());
      const unsigned long game = p.GameWindow();
      ASSERT_TRUE(p.Until([&] { return p.keys.FocusWindow() == game; }));
      // The menu's hold ends as the window thread leaves the menu, after the box has gone.
      EXPECT_TRUE(p.Until([] { return !InputQueues::Main().InputBlocked(); }))
          << "the game's input stayed blocked";
      p.keys.Tap('b');
      EXPECT_TRUE(p.Global(kGot, round)) << "the game did not take the key";
    }
  });
}

}  // namespace
