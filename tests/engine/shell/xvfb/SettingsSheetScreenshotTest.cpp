// Screenshots of every page of the settings sheet on the X display (Xvfb in CI). Each picture is
// checked against the page's template: every label and group box draws its text inside its own
// rectangle, and where the template places no control the page is plain.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/commands/KeyAssignPage.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "engine/shell/SettingsSheet.h"
#include "engine/text/SkipMap.h"
#include "engine/text/TextSetting.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Dialogs.h"
#include "pmx47/sound/VolumeLevels.h"
#include "resources/Resources.h"
#include "tests/engine/shell/SettingsPlayer.h"
#include "tests/engine/shell/xvfb/DemoCopy.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/support/ScreenPictures.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kPageCount = 6;
// Ends a sheet that the test's moves failed to close, so that a fault fails the test instead of
// holding the run.
constexpr int kFallbackMs = 20000;

using screenpictures::DrawnPixels;
using screenpictures::Screenshot;

// What one page's picture shows, measured against its template.
struct PageShot {
  int32_t templateId = 0;
  QImage image;
  QRect page;                   // the page in the sheet's picture
  std::vector<QRect> labels;    // labels and group boxes with text
  std::vector<QRect> controls;  // every control
};

QRect ControlRect(const QRect& page, const ui::DialogItemTemplate& item) {
  return {page.left() + ui::DialogUnitsToPixelsX(item.x),
          page.top() + ui::DialogUnitsToPixelsY(item.y), ui::DialogUnitsToPixelsX(item.width),
          ui::DialogUnitsToPixelsY(item.height)};
}

bool IsLabel(const ui::DialogItemTemplate& item) {
  const std::string name = item.className;
  const bool group = name == ui::kButtonClass && (item.style & ui::BS_TYPEMASK) == ui::BS_GROUPBOX;
  return (name == ui::kStaticClass || group) && item.text[0] != '\0';
}

// Plays the next sheet on the display: the moves run once it shows, then OK closes it. A sheet
// that the moves leave open is ended after kFallbackMs and the test fails, so that a fault cannot
// hold the run.
class SheetPlay {
 public:
  SheetPlay(ui::WindowSystem& windows, std::function<void(const SettingsPlayer&)> moves)
      : windows_(windows), moves_(std::move(moves)) {
    fallback_.setSingleShot(true);
    QObject::connect(&fallback_, &QTimer::timeout, [this] {
      timedOut_ = true;
      if (open_ != 0 && windows_.IsWindow(open_)) (void)ui::EndDialog(windows_, open_, 0);
    });
    windows_.SetDialogResponder([this](ui::Hwnd sheet, int32_t) {
      open_ = sheet;
      fallback_.start(kFallbackMs);
      QTimer::singleShot(0, [this, sheet] {
        const SettingsPlayer player{windows_, sheet};
        moves_(player);
        player.Ok();
        played_ = true;
      });
    });
  }
  ~SheetPlay() {
    fallback_.stop();
    windows_.SetDialogResponder(nullptr);
  }
  SheetPlay(const SheetPlay&) = delete;
  SheetPlay& operator=(const SheetPlay&) = delete;

  bool Played() const { return played_; }
  bool TimedOut() const { return timedOut_; }

 private:
  ui::WindowSystem& windows_;
  std::function<void(const SettingsPlayer&)> moves_;
  QTimer fallback_;
  ui::Hwnd open_ = 0;
  std::atomic<bool> played_{false};
  bool timedOut_ = false;
};

TEST(SettingsSheetScreenshotTest, EveryPageDrawsItsLabelsWhereItsTemplatePutsThem) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  InstallResources();
  ui::WindowCreate create;
  create.className = ui::kStaticClass;
  create.width = 640;
  create.height = 480;
  create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
  const ui::Hwnd owner = windows.CreateWindow(create);

  TextSetting text;
  SkipMap skip;
  text.UseSkipMap(&skip);
  KeyAssignPage keys;
  std::atomic<bool> flag{false};
  SettingsValues values;
  values.flags.assign(18, true);
  values.displayChangeRequest = values.effectQualityPriority = values.cursorBitmapShown =
      values.cursorAutoMove = &flag;
  values.text = &text;
  values.keys = &keys;
  values.mixerOff = true;
  SettingsSheet sheet(windows, values);

  std::vector<PageShot> shots;
  std::string caption;
  SheetPlay play(windows, [&](const SettingsPlayer& player) {
    caption = windows.GetWindowText(player.sheet);
    for (int32_t index = 0; index < kPageCount; ++index) {
      const ui::Hwnd page = player.Page(index);
      QApplication::processEvents();
      PageShot shot;
      shot.templateId = sheet.PageTemplates()[static_cast<size_t>(index)];
      const ui::WindowRect at = windows.GetWindowRect(page);
      shot.page = QRect(at.left, at.top, at.right - at.left, at.bottom - at.top);
      shot.image = Screenshot(desktop.host, player.sheet);
      const ui::DialogTemplate* found = ui::FindDialogTemplate(shot.templateId);
      if (found == nullptr) continue;
      for (const ui::DialogItemTemplate& item : found->items) {
        shot.controls.push_back(ControlRect(shot.page, item));
        if (IsLabel(item)) shot.labels.push_back(ControlRect(shot.page, item));
      }
      shots.push_back(shot);
    }
  });
  EXPECT_EQ(sheet.Run(owner, nullptr), 1);
  windows.DestroyWindow(owner);

  EXPECT_FALSE(play.TimedOut()) << "the sheet did not close by itself";
  EXPECT_EQ(caption, os::Utf8ToCp932Lossy("設定"));
  ASSERT_EQ(shots.size(), static_cast<size_t>(kPageCount));
  for (const PageShot& shot : shots) {
    SCOPED_TRACE("page " + std::to_string(shot.templateId));
    ASSERT_FALSE(shot.image.isNull());
    ASSERT_TRUE(shot.image.rect().contains(shot.page));
    // The page's background: its top-left corner, where no template places a control.
    const QRgb background = shot.image.pixel(shot.page.left() + 2, shot.page.top() + 2);
    for (const QRect& label : shot.labels) {
      EXPECT_GT(DrawnPixels(shot.image, label, background), 8)
          << "label at " << label.x() << "," << label.y();
    }
    // Blocks of the page that no control reaches (two pixels away from each) are plain.
    int plainBlocks = 0;
    for (int y = shot.page.top() + 4; y + 8 < shot.page.bottom(); y += 8) {
      for (int x = shot.page.left() + 4; x + 8 < shot.page.right(); x += 8) {
        const QRect block(x, y, 8, 8);
        bool free = true;
        for (const QRect& control : shot.controls) {
          if (control.adjusted(-2, -2, 2, 2).intersects(block)) free = false;
        }
        if (!free) continue;
        ++plainBlocks;
        EXPECT_EQ(DrawnPixels(shot.image, block, background), 0) << "block at " << x << "," << y;
      }
    }
    EXPECT_GT(plainBlocks, 20);
  }
  // The pages differ where their controls differ: the screen and the text page are not alike.
  EXPECT_NE(shots[0].image, shots[2].image);
}

// The demo's player opens the settings from the menu bar while the game runs, picks the slow
// text speed and turns the music down, and closes the sheet with OK.
TEST(SettingsSheetScreenshotTest, TheDemoPlayerChangesTextSpeedAndMusicLevelFromTheMenu) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const fs::path game = CopyOfTheDemo();
  ASSERT_FALSE(game.empty()) << "no demo built under KVR_BINARY_DIR";
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;

  std::vector<std::string> tabs;
  QImage shot;
  SheetPlay play(windows, [&](const SettingsPlayer& player) {
    tabs = player.Tabs();
    player.Click(player.Page(2), TextPage::kFirstSpeedId);
    const ui::Hwnd volume = player.Page(1);
    QApplication::processEvents();
    shot = Screenshot(desktop.host, player.sheet);
    player.Drag(volume, VolumePage::kBgmId, 30);
  });
  bool opened = false;
  bool closed = false;
  {
    Engine::Settings settings;
    settings.gameFolder = game.string();
    settings.presenter = &desktop.presenter;
    settings.timeLimitMs = 30000;
    Engine engine(windows, settings);
    // Once the game runs, the player chooses the menu bar's settings item.
    std::thread player([&] {
      opened = xvfbgame::Eventually(windows, [&] { return desktop.presenter.FrameCount() >= 10; });
      if (opened) (void)windows.PostMessage(engine.MainWindow(), ui::WM_COMMAND, 2, 0);
      closed = opened && xvfbgame::Eventually(windows, [&] { return play.Played(); });
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    player.join();
  }
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(play.TimedOut());
  // The demo's sheet: the screen, volume, text, button and both version pages.
  ASSERT_EQ(tabs.size(), 6u);
  EXPECT_EQ(tabs[1], os::Utf8ToCp932Lossy("音量設定"));
  EXPECT_EQ(tabs[2], os::Utf8ToCp932Lossy("テキスト"));
  EXPECT_FALSE(shot.isNull());
  EXPECT_EQ(TheTextSetting().speedSelection, 0);
  EXPECT_EQ(TheVolumeLevels().bgm.load(), 30);
  TheVolumeLevels().SetStartupValues();
  fs::remove_all(game);
}

}  // namespace
