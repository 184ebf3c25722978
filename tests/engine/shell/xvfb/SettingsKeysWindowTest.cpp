// The settings sheet of a running game in a real window on the X display (Xvfb in CI), played
// with X key and pointer events as a player would: the sliders change what the game reads at
// once, Escape inside a page is the sheet's Cancel and puts it all back, and Enter inside a page
// is its OK and applies the page's choice. What the game reads comes from its own statements.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QTabBar>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "engine/shell/SettingsSheet.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbPlayer.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// Where a radio button's round box lies from its left end, in pixels.
constexpr int kRadioBox = 7;

// The game's globals: what it read of the music level, the window's red and the text speed on
// its last pass.
constexpr const char* kGlobals = "global int bgm, red, speed, ready\n";
enum GameValue { kBgm, kRed, kSpeed, kReady };

void WriteGame(const fs::path& root) {
  StartupFile startup;
  // The settings item on the menu bar and the screen (with its colour), volume and text pages.
  startup.settingsFlags.assign(18, false);
  for (size_t flag : {4, 5, 11, 12, 13}) startup.settingsFlags[flag] = true;
  xvfbgame::WriteStartupFiles(root, "Settings keys", startup);
  AssembleFile(root / "global.dat", std::string(".globaldata\n") + kGlobals);
  AssembleFile(root / "start.spt",
               std::string(kGlobals) +
                   "int a, g, b, d0, d1, d2, d3, d4\nsprite screen\n"
                   "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                   "Sprite.SetColor(screen, -1, 255, 30, 40, 80)\n"
                   "Text.SetWindowColor(200, 10, 20, 30)\n"
                   "Mixer.MixerSetBgm(100)\n"
                   "Text.SetTextSpeed(2)\n"
                   "ready = 1\n"
                   "while (true) {\n"
                   "  Sprite.Draw(screen, false, false, false, 0)\n  Sprite.PresentFrame(true)\n"
                   "  bgm = int(Mixer.MixerGetBgm())\n"
                   "  Text.GetWindowColor(a, red, g, b)\n"
                   "  Text.GetTextSpeed(speed, d0, d1, d2, d3, d4)\n"
                   "  Sleep(10)\n"
                   "}\n");
}

using xvfbgame::GameRead;

bool GameReads(GameValue value, int32_t wanted) {
  return WaitUntil([&] { return GameRead(value) == wanted; }, kGenerous);
}

// The sheet as the player finds it on the screen: its tabs and the current page's controls.
class SheetOnScreen {
 public:
  SheetOnScreen(XvfbPlayer& player, std::atomic<ui::Hwnd>& sheet)
      : player_(player), sheet_(sheet) {}

  // Clicks a page's tab and waits until the page shows.
  bool ClickTab(int index) {
    ui::WindowSystem& windows = player_.Windows();
    const ui::Hwnd tabs = windows.GetDlgItem(sheet_, ui::kSheetTabId);
    return player_.ClickAt(player_.OnWindowThread([&]() -> std::optional<QPoint> {
      QWidget* tab = player_.WidgetOf(tabs);
      auto* bar = tab != nullptr ? tab->findChild<QTabBar*>() : nullptr;
      if (bar == nullptr || index >= bar->count()) return std::nullopt;
      return bar->mapToGlobal(bar->tabRect(index).center());
    })) && WaitUntil([&] { return windows.SendMessage(tabs, ui::TCM_GETCURSEL, 0, 0) == index; },
                     kGenerous);
  }
  // Clicks the current page's control that has the id: its middle, or the box of a radio
  // button.
  bool ClickControl(int32_t id, std::optional<int> at = std::nullopt) {
    return player_.Click(Control(id), at);
  }
  bool Checked(int32_t id) {
    return player_.Windows().SendMessage(Control(id), ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
  }

 private:
  ui::Hwnd Control(int32_t id) {
    ui::WindowSystem& windows = player_.Windows();
    const auto page =
        static_cast<ui::Hwnd>(windows.SendMessage(sheet_, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
    return windows.GetDlgItem(page, id);
  }

  XvfbPlayer& player_;
  std::atomic<ui::Hwnd>& sheet_;
};

TEST(SettingsKeysWindowTest, EscapeInAPagePutsBackTheSlidersAndEnterAppliesThePage) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  if (!XInput().Available()) GTEST_SKIP() << "the X server has no test extension";
  const fs::path root =
      fs::temp_directory_path() / ("kvr-settings-keys-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  WriteGame(root);
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  std::atomic<ui::Hwnd> sheet{0};
  windows.SetDialogResponder([&](ui::Hwnd dialog, int32_t) { sheet = dialog; });
  const auto sheetOpen = [&] { return sheet != 0 && windows.IsVisible(sheet); };
  bool cancelled = false, applied = false;
  std::string step = "first sheet";
  std::optional<int32_t> bgmWhileOpen, redWhileOpen;
  {
    Engine engine(windows, xvfbgame::GameSettings(root, desktop.presenter));
    std::thread play([&] {
      XvfbPlayer player(desktop);
      SheetOnScreen onScreen(player, sheet);
      const auto openSheet = [&] {
        sheet = 0;
        // Alt+S: the menu bar's settings item.
        if (!player.Focus(engine.MainWindow())) return false;
        player.Tap('s', XInput::kAlt);
        return WaitUntil(sheetOpen, kGenerous) && player.Focus(sheet);
      };
      // The game presents: its script thread runs and answers what is asked of it.
      if (!WaitUntil([&] { return desktop.presenter.FrameCount() > 0; }, kGenerous) ||
          !GameReads(kReady, 1) || !openSheet()) {
        return;
      }
      // The screen page: the red slider to its end; the volume page: the music to its end.
      if (!onScreen.ClickControl(ScreenPage::kRedId)) return;
      player.Tap(XK_End);
      if (GameReads(kRed, 255)) redWhileOpen = 255;
      if (!onScreen.ClickTab(1) || !onScreen.ClickControl(VolumePage::kBgmId)) return;
      player.Tap(XK_End);
      if (GameReads(kBgm, 127)) bgmWhileOpen = 127;
      // Escape with the slider's focus in the page.
      player.Tap(XK_Escape);
      cancelled = WaitUntil([&] { return !sheetOpen(); }, kGenerous) && GameReads(kBgm, 100) &&
                  GameReads(kRed, 10);
      // Again: the text page's fast speed, and Enter with the radio's focus.
      step = "open again";
      if (!openSheet()) return;
      step = "text page";
      if (!onScreen.ClickTab(2) || !onScreen.ClickControl(TextPage::kFirstSpeedId + 4, kRadioBox) ||
          !WaitUntil([&] { return onScreen.Checked(TextPage::kFirstSpeedId + 4); }, kGenerous)) {
        return;
      }
      player.Tap(XK_Return);
      step = "closed by Enter";
      if (!WaitUntil([&] { return !sheetOpen(); }, kGenerous)) return;
      step = "speed applied";
      applied = GameReads(kSpeed, 4);
    });
    // Whatever the moves left open is cancelled, and the run ends.
    std::thread end([&] {
      play.join();
      (void)windows.RunOnWindowThread([&] {
        if (sheet != 0 && windows.IsWindow(sheet)) (void)ui::EndDialog(windows, sheet, 0);
        return intptr_t{0};
      });
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    end.join();
  }
  windows.SetDialogResponder(nullptr);
  EXPECT_EQ(redWhileOpen, 255);
  EXPECT_EQ(bgmWhileOpen, 127);
  EXPECT_TRUE(cancelled) << "Escape did not cancel the sheet and put the values back";
  EXPECT_TRUE(applied) << "Enter did not close the sheet with OK and apply the speed: " << step;
  fs::remove_all(root);
}

}  // namespace
