// Runs the kvr executable headless on the bundled demo game and checks the frames it saved.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

int RunProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The demo in each rendering mode: "game" draws through the Direct3D stand-in, "game-gdi" sets
// the GDI engine option in its start-up file.
class DemoRunTest : public testing::TestWithParam<const char*> {};

TEST_P(DemoRunTest, TheDemoRunsHeadlessAndPresentsItsFrames) {
  const char* binary = std::getenv("KVR_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  const fs::path kvr = fs::path(binary) / "kvr";
  const fs::path built = fs::path(binary) / "demo" / GetParam();
  ASSERT_TRUE(fs::exists(kvr));
  ASSERT_TRUE(fs::exists(built / "kvr.agi"));
  // The run writes the player's data into its game folder: a copy keeps the build's as built.
  const fs::path run =
      fs::temp_directory_path() / ("kvr-demo-run-" + std::to_string(std::random_device()()));
  const fs::path game = run / "game";
  fs::create_directories(run);
  fs::copy(built, game, fs::copy_options::recursive);
  const fs::path frames = run / "frames";
  EXPECT_EQ(RunProcess({kvr.string(), game.string(), "--headless", "--frames", "5", "--time-limit",
                        "20000", "--dump-frames", frames.string()}),
            0);
  size_t saved = 0;
  for (const auto& entry : fs::directory_iterator(frames)) {
    EXPECT_EQ(entry.path().extension(), ".png");
    EXPECT_GT(fs::file_size(entry.path()), 100u);
    ++saved;
  }
  EXPECT_GE(saved, 5u);
  fs::remove_all(run);
}

INSTANTIATE_TEST_SUITE_P(RenderingModes, DemoRunTest, testing::Values("game", "game-gdi"));

}  // namespace
