// Saving and quitting at once, in a real window on the X display (Xvfb in CI), played with X key,
// pointer and close events: a save is all or nothing. Closing the game while the save dialog is
// open cancels the dialog and writes no slot; closing it while the game's save function runs
// waits for the function, and the slot is written with the game's data.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "engine/shell/SlotDialogWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbPlayer.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/WaitUntil.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
constexpr int kFallbackMs = 45000;

constexpr const char* kGlobals = "global int ready, saving, release\n";
enum GameValue { kReady, kSaving, kRelease };

// The game presents frames (the slot's picture is the next one); its save function says that it
// runs, waits until it is released, and then writes the game's data for the chosen slot.
void WriteGame(const fs::path& root) {
  StartupFile startup;
  startup.scripts = {"", "", "", "save", "", "start"};
  startup.settingsFlags.assign(18, false);
  for (size_t flag : {0, 1}) startup.settingsFlags[flag] = true;  // ファイル(&F) > セーブ(&S)
  xvfbgame::WriteStartupFiles(root, "Save and quit", startup);
  AssembleFile(root / "global.dat", std::string(".globaldata\n") + kGlobals);
  AssembleFile(root / "start.spt",
               std::string(kGlobals) +
                   "sprite screen\n"
                   "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                   "Sprite.SetColor(screen, -1, 255, 30, 40, 80)\n"
                   "ready = 1\n"
                   "while (true) {\n"
                   "  Sprite.Draw(screen, false, false, false, 0)\n  Sprite.PresentFrame(true)\n"
                   "  Sleep(10)\n"
                   "}\n");
  AssembleFile(root / "save.spt", std::string(kGlobals) +
                                      "int slot\nfile data\n"
                                      "slot = int(System.GetSaveSlot())\n"
                                      "saving = 1\n"
                                      "while (release == 0) {\n  Sleep(10)\n}\n"
                                      "File.OpenForWrite(data, \"game%02d.dat\", slot)\n"
                                      "File.WriteData(data, slot, 1)\n"
                                      "File.CloseFile(data)\n"
                                      "return\n");
}

using xvfbgame::GameRead;

// A game in a window, the player's moves on their own thread; whatever the moves leave open is
// ended afterwards, so that a fault fails the test instead of holding it.
struct SaveQuitRun {
  explicit SaveQuitRun(const fs::path& folder) : root(folder) {
    windows.SetDialogResponder([this](ui::Hwnd dialog, int32_t templateId) {
      if (templateId == SlotDialogWindow::kTemplateId) slotDialog = dialog;
    });
    windows.SetBoxResponder([this](const ui::BoxRequest&) {
      ++boxes;
      return ui::IDYES;
    });
  }
  ~SaveQuitRun() {
    windows.SetDialogResponder(nullptr);
    windows.SetBoxResponder(nullptr);
  }

  // Runs the game with the player's moves; answers the engine's exit code. A run still going
  // after the fallback time (the dialog left open) is ended from the window thread itself: the
  // engine may already have stopped serving other threads.
  int Run(const std::function<void(XvfbPlayer&, Engine&)>& moves) {
    Engine engine(windows, xvfbgame::GameSettings(root, desktop.presenter));
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [this] {
      dialogLeftOpen = windows.IsWindow(slotDialog);
      if (dialogLeftOpen) (void)ui::EndDialog(windows, slotDialog, 0);
      Engine::RequestEnd();
      windows.PostQuitMessage(0);
    });
    fallback.start(kFallbackMs);
    std::thread play([&] {
      XvfbPlayer player(desktop);
      // The game presents: its script thread runs and answers what is asked of it.
      if (WaitUntil([this] { return desktop.presenter.FrameCount() > 0; }, kGenerous) &&
          WaitUntil([] { return GameRead(kReady) == 1; }, kGenerous)) {
        moves(player, engine);
      }
    });
    const int code = engine.Run();
    play.join();
    return code;
  }

  // File > セーブ, until the dialog shows.
  bool OpenSaveDialog(XvfbPlayer& player, Engine& engine) {
    if (!player.Focus(engine.MainWindow())) return false;
    player.Tap('f', XInput::kAlt);
    player.Tap('s');
    return WaitUntil([this] { return slotDialog != 0 && windows.IsVisible(slotDialog); },
                     kGenerous);
  }

  fs::path root;
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  std::atomic<ui::Hwnd> slotDialog{0};
  std::atomic<int> boxes{0};
  bool dialogLeftOpen = false;
};

class SaveQuitWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    if (!XInput().Available()) GTEST_SKIP() << "the X server has no test extension";
    root_ = fs::temp_directory_path() / ("kvr-save-quit-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
    WriteGame(root_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(SaveQuitWindowTest, ClosingTheGameWithTheSaveDialogOpenCancelsItAndSavesNothing) {
  SaveQuitRun run(root_);
  bool opened = false;
  EXPECT_EQ(run.Run([&](XvfbPlayer& player, Engine& engine) {
    opened = run.OpenSaveDialog(player, engine);
    if (opened) player.Close(engine.MainWindow());
  }),
            0);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(run.dialogLeftOpen) << "the dialog stayed open after the quit";
  EXPECT_EQ(run.boxes.load(), 1);  // the quit confirmation, answered yes
  EXPECT_FALSE(fs::exists(root_ / "Thumbs" / "spd00.sav"));
  EXPECT_FALSE(fs::exists(root_ / "Thumbs" / "std00.sav"));
  EXPECT_FALSE(fs::exists(root_ / "game00.dat"));
}

TEST_F(SaveQuitWindowTest, ClosingTheGameWhileItSavesWaitsForTheSaveAndKeepsAWholeSlot) {
  SaveQuitRun run(root_);
  bool saving = false, closeWaited = false;
  EXPECT_EQ(run.Run([&](XvfbPlayer& player, Engine& engine) {
    if (!run.OpenSaveDialog(player, engine)) return;
    // The first slot's button, once the picture is taken.
    const ui::Hwnd button =
        run.windows.GetDlgItem(run.slotDialog, SlotDialogWindow::kFirstButtonId);
    if (!WaitUntil([&] { return run.windows.IsEnabled(button); }, kGenerous) ||
        !player.Click(button)) {
      return;
    }
    saving = WaitUntil([] { return GameRead(kSaving) == 1; }, kGenerous);
    if (!saving) return;
    player.Close(engine.MainWindow());
    // The close is asked for, and waits: no confirmation while the save runs.
    closeWaited = WaitUntil([] { return Runtime().closeRequest.load(); }, kGenerous) &&
                  GameRead(kSaving) == 1 && run.boxes == 0;
    (void)Runtime().door.Post(
        [] { *Runtime().globals.Vars<spt::ValueType::Int>()[kRelease].elements[0] = 1; });
  }),
            0);
  EXPECT_TRUE(saving);
  EXPECT_TRUE(closeWaited);
  EXPECT_FALSE(run.dialogLeftOpen);
  EXPECT_EQ(run.boxes.load(), 1);  // the quit confirmation, once the save was done
  EXPECT_TRUE(fs::exists(root_ / "game00.dat"));
  EXPECT_TRUE(fs::exists(root_ / "Thumbs" / "spd00.sav"));
  EXPECT_TRUE(fs::exists(root_ / "Thumbs" / "std00.sav"));
}

}  // namespace
