// Entry point of every test executable. Each run gets its own user folders, so tests never read
// or write the player's registry store, Documents or instance locks, nor the desktop's settings;
// Qt stays headless unless a test asks for a display; and tests learn where the source and build
// trees are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path MakeUserRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvr-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("KVR_SOURCE_DIR", KVR_TEST_SOURCE_DIR, /*overwrite=*/0);
  ::setenv("KVR_BINARY_DIR", KVR_TEST_BINARY_DIR, /*overwrite=*/0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  // No test sets the wallpaper of the desktop it runs on: the desktop is one the engine does not
  // know unless a test names one (with its own settings tools).
  ::setenv("XDG_CURRENT_DESKTOP", "", 1);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // The software OpenGL driver's rasterizer threads synchronise inside the driver, where
  // ThreadSanitizer cannot see it (it reports races between them and the drawing thread), and
  // LeakSanitizer's stop-the-world tracer can crash on them at exit after every test passed:
  // under the sanitizers the driver rasterizes on the drawing thread itself.
  ::setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
#endif

  const std::filesystem::path userRoot = MakeUserRoot();
  if (!userRoot.empty()) {
    ::setenv("XDG_CONFIG_HOME", (userRoot / "config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (userRoot / "Documents").c_str(), 1);
    // The single-instance locks of the games a test runs (also in child processes), so that
    // test runs at the same time never take each other for a running copy of the same game.
    ::setenv("XDG_RUNTIME_DIR", userRoot.c_str(), 1);
  }

  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();

  std::error_code ignored;
  if (!userRoot.empty()) std::filesystem::remove_all(userRoot, ignored);
  return status;
}
