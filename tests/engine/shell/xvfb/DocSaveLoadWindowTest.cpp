// docs/saving.md's example, made as the page says and played in a real window on the X display
// (Xvfb in CI) through the File menu: the player saves at the second line (File > セーブ, the
// first slot), goes on to the third, and loads (File > ロード, the first slot). The load, run
// between two statements while the third line shows, puts the story back at the second line at
// once, with no key pressed: the wait hook ends the line and the story takes the loaded step up.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "engine/shell/SlotDialogWindow.h"
#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbPlayer.h"
#include "tests/support/DocExamples.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);

// The example's globals: the Int "step" and the Bool "loadPending", each the first of its type.
std::optional<int32_t> Step() {
  return xvfbgame::GameRead(0);
}

std::optional<bool> LoadPending() {
  return Runtime().door.Ask<bool>(
      [] {
        const auto& bools = Runtime().globals.Vars<spt::ValueType::Bool>();
        return !bools.empty() && bools[0].elements[0]->cell;
      },
      kGenerous);
}

// The story as the player sees it: the step and whether a load is waiting to be taken up.
bool StoryAt(int32_t step) {
  return WaitUntil([step] { return Step() == step && LoadPending() == false; }, kGenerous);
}

class DocSaveLoadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    if (!XInput().Available()) GTEST_SKIP() << "the X server has no test extension";
    docexamples::DocExample example = docexamples::ReadDocExample(
        docexamples::ReadText(fs::path(std::getenv("KVR_SOURCE_DIR")) / "docs" / "saving.md"));
    // The page's files made by its tools; the game is played here rather than by its own run.
    std::erase_if(example.commands,
                  [](const std::string& command) { return command.starts_with("kvr "); });
    ASSERT_EQ(docexamples::RunDocExample(example, folder_.Path()), "");
    desktop_.windows.SetDialogResponder([this](ui::Hwnd dialog, int32_t templateId) {
      if (templateId == SlotDialogWindow::kTemplateId) slotDialog_ = dialog;
    });
    desktop_.windows.SetBoxResponder([this](const ui::BoxRequest& box) {
      std::lock_guard lock(mutex_);
      boxes_.push_back(os::Cp932ToUtf8Lossy(box.text));
      return ui::IDOK;
    });
  }
  void TearDown() override {
    desktop_.windows.SetDialogResponder(nullptr);
    desktop_.windows.SetBoxResponder(nullptr);
  }

  // File > the item of `key`, then the first slot's button once it can be pressed; true once
  // the dialog has closed again.
  bool UseFirstSlot(XvfbPlayer& player, Engine& engine, unsigned long key) {
    slotDialog_ = 0;
    if (!player.Focus(engine.MainWindow())) return false;
    player.Tap('f', XInput::kAlt);
    player.Tap(key);
    if (!WaitUntil([this] { return slotDialog_ != 0 && windows().IsVisible(slotDialog_); },
                   kGenerous)) {
      return false;
    }
    const ui::Hwnd button = windows().GetDlgItem(slotDialog_, SlotDialogWindow::kFirstButtonId);
    // The player clicks what the screen shows: the dialog placed by the window manager, and
    // aimed at where the window record has it.
    return WaitUntil(
               [&] { return windows().IsEnabled(button) && OnTheScreen(player, slotDialog_); },
               kGenerous) &&
           player.Click(button) &&
           WaitUntil([this] { return !windows().IsWindow(slotDialog_); }, kGenerous);
  }

  // Return in the game's window: on to the next line.
  static bool GoOn(XvfbPlayer& player, Engine& engine) {
    if (!player.Focus(engine.MainWindow())) return false;
    player.Tap(XK_Return);
    return true;
  }

  // Whether a top-level window is on the screen where the window record has it: its frame where
  // GetWindowRect says, and its client area where clicks into it are aimed from. A window
  // manager frames and places a new window after it is shown, and the record follows.
  bool OnTheScreen(XvfbPlayer& player, ui::Hwnd topLevel) {
    unsigned long id = 0;
    QPoint client;
    (void)windows().RunOnWindowThread([&] {
      if (QWidget* widget = player.WidgetOf(topLevel); widget != nullptr) {
        id = static_cast<unsigned long>(widget->window()->winId());
        client = widget->window()->mapToGlobal(QPoint(0, 0));
      }
      return intptr_t{0};
    });
    if (id == 0 || !screen_.Viewable(id)) return false;
    const ui::WindowRect rect = windows().GetWindowRect(topLevel);
    const std::optional<XWindows::Geometry> outer = screen_.Outer(id);
    const std::optional<XWindows::Geometry> inner = screen_.Inner(id);
    return outer && inner &&
           *outer == XWindows::Geometry{rect.left, rect.top, rect.right - rect.left,
                                        rect.bottom - rect.top} &&
           inner->x == client.x() && inner->y == client.y();
  }

  // Waits until the game has shown a box with the text (the box responder answers it).
  bool BoxShown(const std::string& text) {
    return WaitUntil(
        [&] {
          std::lock_guard lock(mutex_);
          return std::find(boxes_.begin(), boxes_.end(), text) != boxes_.end();
        },
        kGenerous);
  }

  ui::WindowSystem& windows() { return desktop_.windows; }

  TempFolder folder_;
  QtDesktop desktop_;
  XWindows screen_;  // the player's thread's view of the display
  std::atomic<ui::Hwnd> slotDialog_{0};
  std::mutex mutex_;
  std::vector<std::string> boxes_;
};

TEST_F(DocSaveLoadWindowTest, ALoadFromTheFileMenuPutsTheStoryBackAtTheSavedLine) {
  bool atSecond = false, saved = false, atThird = false, loaded = false, backAtSecond = false,
       onToThird = false;
  {
    Engine engine(windows(), xvfbgame::GameSettings(folder_.Path(), desktop_.presenter));
    std::thread play([&] {
      XvfbPlayer player(desktop_);
      if (!WaitUntil([this] { return desktop_.presenter.FrameCount() > 0; }, kGenerous) ||
          !StoryAt(0)) {
        return;
      }
      atSecond = GoOn(player, engine) && StoryAt(1);
      saved = atSecond && UseFirstSlot(player, engine, 's');
      atThird = saved && GoOn(player, engine) && StoryAt(2);
      loaded = atThird && UseFirstSlot(player, engine, 'l');
      // No key: the third line ends by itself, and the story shows the second one. The load
      // function sets the step before it marks the load pending and says so in a box: only once
      // the box has been answered does "step 1, no load pending" mean the second line again.
      backAtSecond = loaded && BoxShown("スロット1から2行めに戻ります。") && StoryAt(1);
      // The story goes on from there: Return shows the third line again.
      onToThird = backAtSecond && GoOn(player, engine) && StoryAt(2);
      Runtime().runningFlag = false;
    });
    EXPECT_EQ(engine.Run(), 0);
    play.join();
  }
  EXPECT_TRUE(atSecond);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(atThird);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(backAtSecond);
  EXPECT_TRUE(onToThird);
  EXPECT_EQ(docexamples::ReadText(folder_ / "save/slot00.dat"), std::string("\0\0\0\0\1\0\0\0", 8));
  EXPECT_TRUE(fs::exists(fs::path(folder_.Path()) / "save" / "Thumbs" / "spd00.sav"));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(boxes_, std::vector<std::string>{"スロット1から2行めに戻ります。"});
}

}  // namespace
