// kvr writes what its window layer reads from the environment before it starts any thread. Its
// start-up workers read the environment (the EGL loader, fontconfig, the signal watcher's
// libraries), and a variable added beside them can move the environment's table under them: the
// run then ends with a crash before the game's first statement, now and then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The lines the preloaded library printed for each write to the environment.
std::vector<std::string> EnvironmentWrites(const std::string& err) {
  std::vector<std::string> writes;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("environment write: ")) writes.push_back(line);
  }
  return writes;
}

TEST(EnvironmentWriteRunTest, TheEnvironmentIsWrittenBeforeAnyThreadStarts) {
  for (const bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "GDI mode" : "OpenGL mode");
    TempFolder folder;
    const fs::path game = fs::path(folder.Path()) / "game";
    fs::create_directories(game);
    kvr_run::WriteOneScriptGame(game, "EnvironmentWrites", "return\n", [gdi](StartupFile& file) {
      file.engineOptions.assign(6, false);
      file.engineOptions[4] = gdi;
    });
    const kvr_run::Outcome run = kvr_run::RunKvr(folder, {"--headless", game.string()}, [] {
      // Left to kvr, which sets the offscreen platform itself for a headless run.
      ::unsetenv("QT_QPA_PLATFORM");
      ::setenv("LD_PRELOAD", KVR_ENVIRONMENT_WRITES_PATH, 1);
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer's runtime is then not the first library loaded, which is no matter here.
      const char* options = std::getenv("ASAN_OPTIONS");
      const std::string all =
          std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
      ::setenv("ASAN_OPTIONS", all.c_str(), 1);
#endif
    });
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> writes = EnvironmentWrites(run.err);
    // The headless platform is set by kvr: the library saw the write.
    bool platformSet = false;
    for (const std::string& write : writes) {
      platformSet = platformSet || write.starts_with("environment write: setenv QT_QPA_PLATFORM ");
      EXPECT_TRUE(write.ends_with(" with 1 threads")) << write;
    }
    EXPECT_TRUE(platformSet) << run.err;
  }
}

}  // namespace
