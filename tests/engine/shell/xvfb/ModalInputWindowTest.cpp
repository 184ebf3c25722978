// Every modal box and dialog the engine opens holds the game's window while it is open, in real
// windows on the X display (Xvfb in CI, with or without a window manager): clicks on the game's
// window and keys sent to it through the X server reach none of the game's input queues, and
// once the dialog has closed the same window takes the player's keys again. What the game got is
// counted by its own script from its key-press queue.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/DialogRequest.h"
#include "engine/script/MainWindowRequest.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbPlayer.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// A game's start until its first statements: the first of the process also makes the graphics
// device and reads the fonts, some three seconds, and on a heavily loaded machine many times that.
constexpr auto kStart = std::chrono::seconds(60);

constexpr const char* kGlobals = "global int ready, closed, release, presses, counted, first\n";
enum GameValue { kReady, kClosed, kRelease, kPresses, kCounted, kFirst };

// How the dialog of a case is opened: by the game's own statement, by the menu bar's settings
// item (Alt+S), or by the image-save request of the window procedure.
enum class Opener { kStatement, kSettingsMenu, kImageSave };

struct ModalCase {
  const char* name;
  Opener opener;
  std::string declarations;  // of the start script
  std::string open;          // the statement that opens the dialog
  // Keys sent to the game's window: Return only where accepting the dialog does no harm.
  std::vector<unsigned long> keys;
};

std::vector<ModalCase> Cases() {
  const std::vector<unsigned long> withReturn = {'a', XK_Down, XK_Return};
  const std::vector<unsigned long> noReturn = {'a', XK_Down};
  return {
      {"a box", Opener::kStatement, "", "MessageBox(\"box\", \"a notice\")", withReturn},
      // Return would answer yes and end the game.
      {"the quit confirmation", Opener::kStatement, "", "System.RequestClose()", noReturn},
      {"the settings sheet", Opener::kSettingsMenu, "", "", withReturn},
      {"the list choice", Opener::kStatement,
       "stringlist items\nListString.AddListString(items, \"one\")\n"
       "ListString.AddListString(items, \"two\")\n",
       "System.ChooseFromList(items, \"pick\")", withReturn},
      {"the text input", Opener::kStatement, "string text\n",
       "EditInput.AskText(\"caption\", \"label\", text, 0, 10, \"OK\", \"Cancel\")", withReturn},
      {"the name input", Opener::kStatement, "string first, second\n",
       "EditInput.AskName(\"name\", first, second, 10, 10)", withReturn},
      // Return would save or load the slot.
      {"the save slots", Opener::kStatement, "", "System.OpenSystemDialog(5)", noReturn},
      {"the load slots", Opener::kStatement, "", "System.OpenSystemDialog(6)", noReturn},
      {"the image save", Opener::kImageSave, "", "", withReturn},
      {"the folder chooser", Opener::kStatement, "string folder\n",
       "System.ChooseFolder(folder, \"where\", \"/tmp\")", withReturn},
  };
}

void WriteGame(const fs::path& root, const ModalCase& c) {
  StartupFile startup;
  startup.settingsFlags.assign(18, false);
  // The menu bar's settings item with the screen and volume pages.
  for (size_t flag : {4, 5, 11, 12}) startup.settingsFlags[flag] = true;
  xvfbgame::WriteStartupFiles(root, "Modal input", startup);
  AssembleFile(root / "global.dat", std::string(".globaldata\n") + kGlobals);
  AssembleFile(root / "start.spt", std::string(kGlobals) + c.declarations +
                                       "int key\n"
                                       "Input.ClearKeyQueues()\n"
                                       "ready = 1\n" +
                                       c.open +
                                       "\n"
                                       "closed = 1\n"
                                       "while (release == 0) {\n  Sleep(10)\n}\n"
                                       "key = int(Input.PopKeyPress())\n"
                                       "first = key\n"
                                       "while (key != 0) {\n"
                                       "  presses += 1\n"
                                       "  key = int(Input.PopKeyPress())\n"
                                       "}\n"
                                       "counted = 1\n"
                                       "while (true) {\n  Sleep(10)\n}\n");
}

// The dialog shown over the game: a visible top-level window of the dialog kind (0: none).
QWidget* OpenDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowType() == Qt::Dialog) return widget;
  }
  return nullptr;
}

// Ends whatever dialogs are open, newest first, as Cancel (or No) would: those of the toolkit
// (a box, a file chooser and the warnings it shows) through their result, the dialog of the window
// layer (the last one made) through EndDialog. Window thread.
void CancelOpenDialogs(ui::WindowSystem& windows, ui::Hwnd lastDialog) {
  for (int guard = 0; guard < 8; ++guard) {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      modal->done(QMessageBox::No);
      continue;
    }
    if (OpenDialog() != nullptr && windows.IsWindow(lastDialog)) {
      (void)ui::EndDialog(windows, lastDialog, ui::IDCANCEL);
    }
    return;
  }
}

// One connection for all the tests: a server that loses its last client between two tests
// resets itself.
XInput& Keys() {
  static XInput keys;
  return keys;
}

class ModalInputWindowTest : public ::testing::TestWithParam<ModalCase> {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    if (!Keys().Available()) GTEST_SKIP() << "the X server has no test extension";
  }
};

// Counts the presses of the marker key that reach the application's windows, where Qt hands them
// to a window. The marker is a key that the game's window turns into no message (the left
// Windows key), so that the game's queues never see it. Window thread.
class SeenMarkers : public QObject {
  // The toolkit reads the key as Super or as Meta, by the keyboard's map.
  static bool IsMarker(int key) { return key == Qt::Key_Super_L || key == Qt::Key_Meta; }

 public:
  SeenMarkers() { QCoreApplication::instance()->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched->isWindowType() && event->type() == QEvent::KeyPress &&
        IsMarker(static_cast<QKeyEvent*>(event)->key())) {
      ++count;
    }
    return false;
  }
};

// The window that the player's last input ends on: the window in front while a dialog is open
// (a box of the toolkit's own before any other: a chooser's warning lies over the chooser, which
// it holds), else the game's.
QWidget* InputEnd(QtDesktop& desktop, ui::Hwnd game) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible())
    return modal;
  if (QWidget* dialog = OpenDialog()) return dialog;
  QWidget* view = desktop.host.Widget(game);
  return view != nullptr ? view->window() : nullptr;
}

// The X id of the window of the last input (0: none). Window thread.
unsigned long InputEndId(QtDesktop& desktop, ui::Hwnd game) {
  QWidget* end = InputEnd(desktop, game);
  return end == nullptr ? 0 : static_cast<unsigned long>(end->winId());
}

// Waits until the application has taken every press sent so far, and the window thread has
// dispatched the messages they posted. The player gives the keyboard to a window and waits until
// it has it: a window manager handles requests in order, so the clicks it took first have been
// passed on by then. Then a marker key goes to that window: the server hands keys out in order,
// so once the marker arrives, so has every key before it. Keys sent before may still be on their
// way to a dialog that they close (Return accepts it) or make open a warning of its own: the
// window of the last input changes under the player, and the marker goes again to the new one.
bool Settle(XInput& keys, QtDesktop& desktop, ui::Hwnd game, const SeenMarkers& markers) {
  ui::WindowSystem& windows = desktop.windows;
  const auto endId = [&] {
    return static_cast<unsigned long>(windows.RunOnWindowThread(
        [&] { return static_cast<intptr_t>(InputEndId(desktop, game)); }));
  };
  constexpr int kChangesAllowed = 3;
  for (int change = 0; change <= kChangesAllowed; ++change) {
    const unsigned long target = endId();
    if (target == 0) break;
    keys.Focus(target);
    bool moved = false;
    // X gives the window the keyboard, and the toolkit makes it active: a key sent before X has
    // given it the keyboard goes to the window that had it (under a window manager, one that
    // handles the request late), and the marker would never arrive.
    const bool active = WaitUntil(
        [&] {
          const bool focused = keys.FocusWindow() == target;
          if (!focused) keys.Focus(target);
          return windows.RunOnWindowThread([&] {
            QWidget* end = InputEnd(desktop, game);
            moved = end == nullptr || end->winId() != target;
            return intptr_t{moved || (focused && end->isActiveWindow())};
          }) != 0;
        },
        kGenerous);
    if (moved) continue;
    if (!active) {
      ADD_FAILURE() << "the player could not give the keyboard to the window of the last input";
      return false;
    }
    const int before = static_cast<int>(windows.RunOnWindowThread([&] { return markers.count; }));
    keys.Tap(XK_Super_L);
    bool marked = false;
    (void)WaitUntil(
        [&] {
          return windows.RunOnWindowThread([&] {
            marked = markers.count > before;
            moved = InputEndId(desktop, game) != target;
            return intptr_t{marked || moved};
          }) != 0;
        },
        kGenerous);
    if (!marked && moved) continue;
    if (!marked) break;
    (void)windows.RunOnWindowThread([&] {
      windows.Pump();
      return intptr_t{0};
    });
    return true;
  }
  ADD_FAILURE() << "the marker key never reached the window of the last input";
  return false;
}

TEST_P(ModalInputWindowTest, InputOnTheGameWindowReachesNothingWhileTheDialogIsOpen) {
  const ModalCase& c = GetParam();
  TempFolder root;
  WriteGame(root.Path(), c);
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  windows.SetBoxResponder(nullptr);  // the boxes are the player's to answer here
  std::atomic<ui::Hwnd> lastDialog{0};
  windows.SetDialogResponder([&](ui::Hwnd dialog, int32_t) { lastDialog = dialog; });
  static ImageSaveRequest imageSave;
  std::string step = "start";
  std::optional<int32_t> presses, first;
  std::unique_ptr<SeenMarkers> markers;
  {
    Engine engine(windows, xvfbgame::GameSettings(root.Path(), desktop.presenter));
    std::thread play([&] {
      XvfbPlayer player(desktop);
      XInput& keys = Keys();
      const auto gameId = [&] {
        return static_cast<unsigned long>(windows.RunOnWindowThread([&] {
          QWidget* view = desktop.host.Widget(engine.MainWindow());
          return view == nullptr ? intptr_t{0} : static_cast<intptr_t>(view->window()->winId());
        }));
      };
      const auto dialogShown = [&] {
        return windows.RunOnWindowThread([] { return intptr_t{OpenDialog() != nullptr}; }) != 0;
      };
      step = "the game starts";
      if (!WaitUntil([] { return xvfbgame::GameRead(kReady) == 1; }, kStart)) return;
      if (c.opener == Opener::kSettingsMenu) {
        if (!player.Focus(engine.MainWindow())) return;
        player.Tap('s', XInput::kAlt);
      } else if (c.opener == Opener::kImageSave) {
        // As a statement of the script would: the request is posted, then sent for.
        imageSave.Reset();
        imageSave.Post();
        windows.PostMessage(engine.MainWindow(), ui::WM_USER, kImageSaveDialog,
                            reinterpret_cast<intptr_t>(&imageSave));
      }
      step = "the dialog opens";
      if (!WaitUntil(dialogShown, kGenerous)) return;
      // Two clicks near the corner of the game's client area (the dialog lies over its middle)
      // and one on the dialog's own margin, then keys with the game's window given the keyboard.
      const auto corner = player.OnWindowThread([&]() -> std::optional<QPoint> {
        QWidget* view = desktop.host.Widget(engine.MainWindow());
        return view == nullptr ? std::nullopt : std::optional(view->mapToGlobal(QPoint(8, 8)));
      });
      step = "clicks and keys";
      if (!corner) return;
      (void)windows.RunOnWindowThread([&] {
        markers = std::make_unique<SeenMarkers>();
        return intptr_t{0};
      });
      keys.MoveTo(corner->x(), corner->y());
      keys.Click();
      keys.Click();
      keys.Focus(gameId());
      for (unsigned long key : c.keys) keys.Tap(key);
      if (!Settle(keys, desktop, engine.MainWindow(), *markers)) return;
      step = "the dialog closes";
      (void)windows.RunOnWindowThread([&] {
        CancelOpenDialogs(windows, lastDialog);
        return intptr_t{0};
      });
      if (!WaitUntil([&] { return !dialogShown(); }, kGenerous)) return;
      if (!WaitUntil([] { return xvfbgame::GameRead(kClosed) == 1; }, kGenerous)) return;
      if (!xvfbgame::Eventually(windows, [&] { return windows.IsEnabled(engine.MainWindow()); }))
        return;
      // The game's window takes the player's keys again: one key, counted once.
      step = "a key after the dialog";
      if (!player.Focus(engine.MainWindow())) return;
      keys.Tap('b');
      if (!Settle(keys, desktop, engine.MainWindow(), *markers)) return;
      step = "the game counts";
      if (!xvfbgame::GameWrite(kRelease, 1)) return;
      if (!WaitUntil([] { return xvfbgame::GameRead(kCounted) == 1; }, kGenerous)) return;
      presses = xvfbgame::GameRead(kPresses);
      first = xvfbgame::GameRead(kFirst);
      step = "done";
    });
    std::thread end([&] {
      play.join();
      (void)windows.RunOnWindowThread([&] {
        CancelOpenDialogs(windows, lastDialog);
        return intptr_t{0};
      });
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    end.join();
  }
  markers.reset();
  windows.SetDialogResponder(nullptr);
  ASSERT_EQ(step, "done") << c.name;
  EXPECT_EQ(presses, 1) << c.name << ": the game's key-press queue took input given while "
                        << "the dialog was open (only the key after it counts); the first key: "
                        << first.value_or(-1);
}

INSTANTIATE_TEST_SUITE_P(EveryModal, ModalInputWindowTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ModalCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

}  // namespace
