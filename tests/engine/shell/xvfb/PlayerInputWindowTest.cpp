// Keys and the pointer through the player's own path: a game runs in a real window on the X
// display (Xvfb in CI), the X server's test extension presses keys (with their real scan codes
// and Num Lock state) and moves the pointer, and the game's script reports what its input
// statements saw through global variables.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/EditInput.h"
#include "engine/shell/Engine.h"
#include "platform/input/InputState.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/XInput.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;
using xvfbgame::Eventually;
using xvfbgame::GlobalInt;

namespace {

// What a player does while the game runs; the game ends when it returns.
struct Player {
  QtDesktop& desktop;
  Engine& engine;
  XInput& keys;

  ui::WindowSystem& Windows() { return desktop.windows; }
  bool Until(const std::function<bool()>& test,
             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return Eventually(Windows(), test, limit);
  }
  // A global Int variable of the game (read on the window thread, as the waits do).
  int32_t Read(int index) {
    return static_cast<int32_t>(Windows().RunOnWindowThread([&] { return GlobalInt(index); }));
  }
  bool Global(int index, int32_t value) {
    return Until([&] { return GlobalInt(index) == value; });
  }

  // The game's top-level window, raised and given the keyboard; true once the game sees it as
  // the foreground window.
  bool FocusGame() {
    const auto id = Windows().RunOnWindowThread([&] {
      QWidget* view = desktop.host.Widget(engine.MainWindow());
      return view == nullptr ? intptr_t{0} : static_cast<intptr_t>(view->window()->winId());
    });
    if (id == 0) return false;
    keys.Focus(static_cast<unsigned long>(id));
    return Until(
        [&] { return input::InputState::System().ForegroundWindow() == engine.MainWindow(); });
  }

  // The X id of the dialog shown over the game (0 while there is none).
  unsigned long DialogWindow(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    intptr_t id = 0;
    Until(
        [&] {
          for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowType() == Qt::Dialog)
              id = static_cast<intptr_t>(widget->winId());
          }
          return id != 0;
        },
        limit);
    return static_cast<unsigned long>(id);
  }

  // Where a widget lies on the screen.
  QRect ScreenRect(QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  }
};

class PlayerInputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(keys_.Available()) << "the X server has no test extension";
    root_ =
        fs::temp_directory_path() / ("kvr-input-game-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs a game whose start script is `script` (after the declarations of `globals`, which the
  // global data and every script share; `more` are further scripts by name) while `play` acts,
  // and answers the first ten global Int variables as the game left them when `play` returned.
  std::vector<int32_t> Play(const std::string& globals, const std::string& script,
                            const std::function<void(Player&)>& play,
                            const std::map<std::string, std::string>& more = {}) {
    xvfbgame::WriteStartupFiles(root_, "Input test");
    AssembleFile(root_ / "global.dat", ".globaldata\n" + globals);
    // The queues are the process's: what earlier games left in them is not this game's.
    AssembleFile(root_ / "start.spt", globals + "input in\nInput.ClearKeyQueues()\n" + script +
                                          "\nwhile (true) {\n  Sleep(10)\n}\n");
    for (const auto& [name, source] : more) AssembleFile(root_ / name, globals + source);
    std::vector<int32_t> seen;
    QtDesktop desktop;
    Engine::Settings settings;
    settings.gameFolder = root_.string();
    settings.lockFolder = root_.string();
    settings.presenter = &desktop.presenter;
    settings.timeLimitMs = 120000;
    Engine engine(desktop.windows, settings);
    std::thread player([&] {
      Player p{desktop, engine, keys_};
      play(p);
      // A dialog that a failed step left open would hold the game: it is cancelled.
      if (const unsigned long dialog = p.DialogWindow(std::chrono::milliseconds(0))) {
        keys_.Focus(dialog);
        keys_.Tap(XK_Escape);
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

  XInput keys_;
  fs::path root_;
};

// A name-entry screen: the player types a name into a text-input box on the game window and
// presses Enter, which the script waits for with a trigger wait (whose wait function counts its
// polls, so that the player can hold Enter until a poll has seen it); the name is in the box.
TEST_F(PlayerInputWindowTest, EnterTypedIntoATextInputBoxEndsATriggerWait) {
  bool entered = false;
  const auto seen =
      Play("global int ready, entered, named, polls\n",
           "string name\n"
           "EditInput.SetBoxRect(0, 20, 20, 300, 50)\nEditInput.CreateBox(0)\n"
           "EditInput.ShowBox(0, true)\n"
           "Input.SetWaitFunction(in, \"poll.spt\")\n"
           "ready = 1\n"
           "Input.WaitKeyTrigger(in, 13)\n"
           "name = string(EditInput.GetBoxText(0))\n"
           "if (name == \"Taro\") { named = 1 }\n"
           "entered = 1\n",
           [&](Player& p) {
             ASSERT_TRUE(p.Global(0, 1));
             ASSERT_TRUE(p.FocusGame());
             // The keys go to the box, which has the focus inside the game's window.
             ASSERT_TRUE(p.Until([&] {
               QWidget* box = p.desktop.host.Widget(EditInputTable()[0].GetHwnd());
               return box != nullptr && box->hasFocus();
             }));
             p.keys.Type("Taro");
             p.keys.Press(XK_Return);
             ASSERT_TRUE(p.Until([] { return input::InputState::System().IsKeyDown(13); }));
             // Of two polls after Enter went down, the second has seen it held.
             const int32_t polls = p.Read(3);
             EXPECT_TRUE(p.Until([&] { return GlobalInt(3) >= polls + 2; }));
             p.keys.Release(XK_Return);
             p.keys.Sync();
             entered = p.Global(1, 1);
           },
           {{"poll.spt", "polls += 1\nSleep(2)\n"}});
  EXPECT_TRUE(entered) << "the trigger wait never saw Enter";
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[2], 1) << "the box does not hold the typed name";
}

// The name-entry dialog: the player types a name and presses Enter there, which closes the
// dialog; the script then waits for Enter with a trigger wait, which sees the Enter that is
// still held (pressed in the dialog) go up over the game's window.
TEST_F(PlayerInputWindowTest, EnterPressedInTheNameEntryDialogReachesTheKeyState) {
  bool entered = false;
  const auto seen = Play("global int ready, asked, entered, polls\n",
                         "string first, second\n"
                         "Input.SetWaitFunction(in, \"poll.spt\")\n"
                         "ready = 1\n"
                         "if (bool(EditInput.AskName(\"name\", first, second, 10, 10))) {\n"
                         "  if (first == \"Taro\") { asked = 1 }\n"
                         "}\n"
                         "Input.WaitKeyTrigger(in, 13)\n"
                         "entered = 1\n",
                         [&](Player& p) {
                           ASSERT_TRUE(p.Global(0, 1));
                           const unsigned long dialog = p.DialogWindow();
                           ASSERT_NE(dialog, 0u) << "no dialog";
                           p.keys.Focus(dialog);
                           p.keys.Type("Taro");
                           p.keys.Press(XK_Return);
                           ASSERT_TRUE(p.Global(1, 1)) << "the dialog did not take the name";
                           // The game's window takes the keyboard back, as a window manager would
                           // give it.
                           ASSERT_TRUE(p.FocusGame());
                           const int32_t polls = p.Read(3);
                           EXPECT_TRUE(p.Until([&] { return GlobalInt(3) >= polls + 2; }));
                           p.keys.Release(XK_Return);
                           p.keys.Sync();
                           entered = p.Global(2, 1);
                         },
                         {{"poll.spt", "polls += 1\nSleep(2)\n"}});
  EXPECT_TRUE(entered) << "the trigger wait never saw the Enter of the dialog";
}

// One key of the table: the X key symbol pressed (with Num Lock on or off) and the code the
// script sees held, and in the key-press queue unless the key is a system key.
struct KeyCase {
  unsigned long keysym;
  bool numLock;
  int32_t code;
  bool queued = true;
};

std::vector<KeyCase> KeyCases() {
  std::vector<KeyCase> cases = {
      {XK_BackSpace, true, 8},
      {XK_Tab, true, 9},
      {XK_Return, true, 13},
      {XK_Shift_L, true, 16},
      {XK_Control_L, true, 17},
      {XK_Alt_L, true, 18, false},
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
      // The numeric pad with Num Lock on: its digits and operators.
      {XK_KP_Multiply, true, 106},
      {XK_KP_Add, true, 107},
      {XK_KP_Subtract, true, 109},
      {XK_KP_Decimal, true, 110},
      {XK_KP_Divide, true, 111},
      // With Num Lock off its keys are the arrows and editing keys; Enter is Enter.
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
  for (int i = 0; i < 12; ++i)
    cases.push_back(
        {static_cast<unsigned long>(XK_F1 + i), true, 112 + i, i != 9});  // F10 is a system key
  return cases;
}

// Every key of the key-assignment table, and the rest of the numeric pad, as the script sees
// them: held (the lowest code 8 to 255 that the poller finds down) and queued (the last code of
// the key-press queue, with the number of presses queued).
TEST_F(PlayerInputWindowTest, EveryKeyOfTheAssignmentTableAndThePadGivesItsCode) {
  Play("global int ready, held, lastPress, presses\n",
       "int k, found, p\n"
       "ready = 1\n"
       "while (true) {\n"
       "  found = 0\n  k = 255\n"
       "  while (k > 7) {\n"
       "    if (bool(Input.IsKeyDown(in, k))) { found = k }\n"
       "    k -= 1\n"
       "  }\n"
       "  held = found\n"
       "  p = int(Input.PopKeyPress())\n"
       "  while (p != 0) {\n    lastPress = p\n    presses += 1\n    p = "
       "int(Input.PopKeyPress())\n  }\n"
       "  Sleep(2)\n"
       "}\n",
       [&](Player& p) {
         ASSERT_TRUE(p.Global(0, 1));
         ASSERT_TRUE(p.FocusGame());
         const bool numLockWas = p.keys.NumLockOn();
         for (const KeyCase& c : KeyCases()) {
           SCOPED_TRACE("key symbol 0x" + QString::number(c.keysym, 16).toStdString());
           p.keys.SetNumLock(c.numLock);
           ASSERT_TRUE(p.Global(1, 0)) << "still held: " << p.Read(1);
           const int32_t pressesBefore = p.Read(3);
           p.keys.Press(c.keysym);
           p.keys.Sync();
           // A wrong code ends the table: the keys after it would only wait as long.
           ASSERT_TRUE(p.Global(1, c.code)) << "held: " << p.Read(1) << ", expected " << c.code;
           p.keys.Release(c.keysym);
           p.keys.Sync();
           ASSERT_TRUE(p.Global(1, 0)) << "never released: " << p.Read(1);
           if (c.queued) {
             EXPECT_GT(p.Read(3), pressesBefore);
             EXPECT_EQ(p.Read(2), c.code);
           } else {
             EXPECT_EQ(p.Read(3), pressesBefore) << "a system key reached the queue";
           }
         }
         p.keys.Tap(XK_Caps_Lock);  // the table turned it on
         p.keys.SetNumLock(numLockWas);
       });
}

// Press 1, press Shift, release 1 (which the system now calls "!"), release Shift: 1 is up
// again while Shift is still held, and each release is queued under its press's code.
TEST_F(PlayerInputWindowTest, AKeyReleasedUnderShiftIsReleased) {
  bool released = false;
  const auto seen = Play(
      "global int ready, oneDown, released, shiftHeld, done, press1, press2, release1, "
      "release2\n",
      "ready = 1\n"
      "while (!bool(Input.IsKeyDown(in, 0x31))) {\n  Sleep(2)\n}\n"
      "oneDown = 1\n"
      "Input.WaitKeyTrigger(in, 0x31)\n"
      "if (bool(Input.IsKeyDown(in, 0x10))) { shiftHeld = 1 }\n"
      "released = 1\n"
      "Input.WaitKeyTrigger(in, 0x10)\n"
      "press1 = int(Input.PopKeyPress())\npress2 = int(Input.PopKeyPress())\n"
      "release1 = int(Input.PopKeyRelease())\nrelease2 = int(Input.PopKeyRelease())\n"
      "done = 1\n",
      [&](Player& p) {
        ASSERT_TRUE(p.Global(0, 1));
        ASSERT_TRUE(p.FocusGame());
        p.keys.Press('1');
        p.keys.Sync();
        ASSERT_TRUE(p.Global(1, 1));
        p.keys.Press(XK_Shift_L);
        p.keys.Release('1');
        p.keys.Sync();
        released = p.Global(2, 1);
        p.keys.Release(XK_Shift_L);
        p.keys.Sync();
        EXPECT_TRUE(p.Global(4, 1));
      });
  EXPECT_TRUE(released) << "1 stayed down after its release under Shift";
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[3], 1) << "Shift was not held when 1 went up";
  EXPECT_EQ(seen[5], 0x31);  // the presses queued
  EXPECT_EQ(seen[6], 0x10);
  EXPECT_EQ(seen[7], 0x31);  // the releases queued, under their presses' codes
  EXPECT_EQ(seen[8], 0x10);
}

// With a key held, the client-area query answers true while the pointer is over the game's
// window, false once the pointer has left it, and true again when it comes back. (Shift, as the
// server repeats no modifier: a repeated key may be seen up for a moment.)
TEST_F(PlayerInputWindowTest, ThePointerOutsideTheWindowIsOutsideTheClientArea) {
  Play("global int ready, inClient\n",
       "ready = 1\n"
       "while (true) {\n"
       "  if (bool(Input.IsKeyDownInClient(in, 0x10))) {\n    inClient = 1\n  } else {\n"
       "    inClient = 0\n  }\n"
       "  Sleep(2)\n"
       "}\n",
       [&](Player& p) {
         ASSERT_TRUE(p.Global(0, 1));
         ASSERT_TRUE(p.FocusGame());
         QRect client;
         QRect screen;
         p.Windows().RunOnWindowThread([&] {
           QWidget* view = p.desktop.host.Widget(p.engine.MainWindow());
           client = p.ScreenRect(view);
           screen = QRect(QPoint(0, 0), view->screen()->size());
           return intptr_t{0};
         });
         // A point beside the window (or below it when the window fills the screen's width).
         const QPoint outside = client.right() + 40 < screen.width()
                                    ? QPoint(client.right() + 30, client.center().y())
                                    : QPoint(client.center().x(), client.bottom() + 30);
         ASSERT_TRUE(screen.contains(outside)) << "no room beside the window";
         p.keys.MoveTo(client.center().x(), client.center().y());
         p.keys.Press(XK_Shift_L);
         p.keys.Sync();
         EXPECT_TRUE(p.Global(1, 1));
         p.keys.MoveTo(outside.x(), outside.y());
         EXPECT_TRUE(p.Global(1, 0)) << "the pointer still counts as inside";
         p.keys.MoveTo(client.center().x(), client.center().y());
         EXPECT_TRUE(p.Global(1, 1));
         p.keys.Release(XK_Shift_L);
         p.keys.Sync();
       });
}

}  // namespace
