// Starts the demo game in a real window on the X display (Xvfb in CI) and takes a screenshot of
// it once it has presented some frames.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tests/engine/shell/xvfb/DemoCopy.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/support/ColourNear.h"
#include "tests/support/WaitUntil.h"

// The desktop's D-Bus library keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

TEST(DemoWindowTest, TheDemoShowsItsPictureInARealWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  const fs::path game = CopyOfTheDemo();
  ASSERT_FALSE(game.empty()) << "no demo built under KVR_BINARY_DIR";
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  ui::FramePresenter& presenter = desktop.presenter;

  const fs::path shot =
      fs::temp_directory_path() / ("kvr-demo-" + std::to_string(std::random_device()()) + ".png");
  std::atomic<bool> presented{false};
  std::atomic<bool> saved{false};
  {
    Engine::Settings settings;
    settings.gameFolder = game.string();
    settings.presenter = &presenter;
    // Only ends a game that would otherwise run on: longer than the wait for its frames.
    settings.timeLimitMs = 120000;
    Engine engine(windows, settings);
    // Once the game has presented a few frames, the window is photographed and the game ended.
    std::thread photographer([&] {
      presented = WaitUntil([&] { return presenter.FrameCount() >= 10; });
      if (presented) {
        saved = windows.RunOnWindowThread([&] {
          return desktop.host.SaveScreenshot(engine.MainWindow(), shot.string()) ? 1 : 0;
        }) != 0;
      }
      Runtime().runningFlag = false;
    });
    EXPECT_EQ(engine.Run(), 0);
    photographer.join();
  }
  ASSERT_TRUE(presented) << "the demo never presented ten frames";
  ASSERT_TRUE(saved);
  QImage image(QString::fromStdString(shot.string()));
  EXPECT_EQ(image.width(), 640);  // the menu bar takes nothing from the client area
  EXPECT_EQ(image.height(), 480);
  // The top-left square of the demo's background.
  EXPECT_TRUE(ColourNear(image.pixel(5, 5) & 0xFFFFFF, 0x1E2850, 4))
      << std::hex << image.pixel(5, 5);
  fs::remove(shot);
  fs::remove_all(game);
}

}  // namespace
