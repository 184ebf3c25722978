// Runs a game in a real window on the X display (Xvfb in CI) and takes a screenshot of it.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/shell/Engine.h"
#include "engine/text/SkipMap.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tools/GlobalDataWriter.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

// The desktop's D-Bus library keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

TEST(DemoWindowTest, TheGameWindowShowsThePresentedFrameAtItsClientSize) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  const fs::path game =
      fs::temp_directory_path() / ("kvr-xvfb-" + std::to_string(std::random_device()()));
  fs::create_directories(game);
  StartupFile startup;
  startup.displayMode = 1;
  startup.gameInfo = {"", "xvfb " + game.filename().string(), ""};
  startup.settingsFlags.assign(18, true);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "global.dat").string(),
                                           kvr::tools::WriteGlobalData({})));
  SkipMap map;
  const std::string skip = map.Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));

  int argc = 1;
  char name[] = "kvr";
  char* argv[] = {name, nullptr};
  ui::QtWindowHost host(argc, argv, /*offscreen=*/false);
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  host.Attach(windows);
  ui::FramePresenter presenter;
  host.SetPresenter(presenter);
  const fs::path shot = game / "screen.png";
  bool saved = false;
  // The game has no start script: its error box is where the screenshot is taken, from the
  // script thread, while the window thread keeps the window drawn.
  windows.SetBoxResponder([&](const ui::BoxRequest&) {
    std::vector<uint32_t> pixels(640 * 480, 0xFF3366CCu);
    presenter.Present(pixels.data(), 640, 480, 640 * 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    saved = windows.RunOnWindowThread([&] {
      return host.SaveScreenshot(windows.FindWindow(Engine::kClassName, startup.gameInfo[1]),
                                 shot.string())
                 ? 1
                 : 0;
    }) != 0;
    return ui::IDNO;
  });
  {
    Engine::Settings settings;
    settings.gameFolder = game.string();
    settings.lockFolder = game.string();
    Engine engine(windows, settings);
    EXPECT_EQ(engine.Run(), 0);
  }
  ui::WindowSystem::SetCurrent(nullptr);
  ASSERT_TRUE(saved);
  QImage image(QString::fromStdString(shot.string()));
  EXPECT_EQ(image.width(), 640);
  EXPECT_EQ(image.height(), 480);
  EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFFu, 0x3366CCu);
  fs::remove_all(game);
}

}  // namespace
