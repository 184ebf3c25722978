// Entry point of every test executable. Each run gets its own user folders, so tests never read
// or write the player's registry store, Documents or instance locks, nor the desktop's settings;
// Qt stays headless unless a test asks for a display; and tests learn where the source and build
// trees are. The process ends only after every thread it started has ended.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TestProcess.h"
#include "tests/support/WaitUntil.h"

namespace {

std::filesystem::path MakeUserRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvr-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::vector<std::function<void()>>& Stops() {
  static std::vector<std::function<void()>> stops;
  return stops;
}

void RunStops() {
  std::vector<std::function<void()>>& stops = Stops();
  while (!stops.empty()) {
    std::function<void()> stop = std::move(stops.back());
    stops.pop_back();
    stop();
  }
}

// The name a thread gave itself (an unnamed one has the program's).
std::string ThreadName(const std::string& id) {
  std::ifstream comm("/proc/self/task/" + id + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "?" : name;
}

// Threads that are not the tests': ThreadSanitizer's runtime starts a background thread of its
// own with the first thread a process makes, and keeps it to the end.
std::vector<std::string>& RuntimeThreads() {
  static std::vector<std::string> ids;
  return ids;
}

// The ids of the process's threads other than the main one and the runtime's.
std::vector<std::string> OtherThreads() {
  std::vector<std::string> ids;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return ids;
  const std::string main = std::to_string(::getpid());
  const std::vector<std::string>& runtime = RuntimeThreads();
  while (const dirent* entry = ::readdir(tasks)) {
    const std::string id = entry->d_name;
    if (id == "." || id == ".." || id == main) continue;
    if (std::find(runtime.begin(), runtime.end(), id) != runtime.end()) continue;
    ids.push_back(id);
  }
  ::closedir(tasks);
  return ids;
}

// Has the sanitizer runtime start its threads now, before the first test (with a thread made and
// joined), and notes them: they are then the only other threads.
void NoteRuntimeThreads() {
#if defined(__SANITIZE_THREAD__)
  std::thread([] {}).join();
  std::vector<std::string> ids;
  (void)WaitUntil(
      [&] {
        ids = OtherThreads();
        return ids.size() <= 1;
      },
      std::chrono::seconds(5));
  RuntimeThreads() = ids;
#endif
}

// Registered with atexit before the first test, so it runs after everything made during the run
// has been destroyed (function-local statics such as the process's timer service, and the
// libraries' own exit handlers registered on their first use) and before the leak check. A
// thread still running here runs on while the process tears down the objects it may be using,
// and under the stop-the-world leak check.
void CheckNoThreadIsLeft() {
  // A death test's child is the code under test ending, not the test process.
  if (testing::internal::InDeathTestChild()) return;
  std::vector<std::string> left;
  // A thread that was joined a moment ago may still be on its way out of the kernel's list.
  const bool none = WaitUntil(
      [&] {
        left = OtherThreads();
        return left.empty();
      },
      std::chrono::seconds(5));
  if (none) return;
  std::string names;
  for (const std::string& id : left) {
    names += (names.empty() ? "" : ", ") + ThreadName(id) + " (" + id + ")";
  }
  std::fprintf(stderr,
               "test process: %zu thread(s) still running at exit: %s; a test process ends only "
               "after every thread it started has ended\n",
               left.size(), names.c_str());
  std::fflush(stderr);
  ::_exit(EXIT_FAILURE);
}

// The library thread settings of the test process (see main), and what the process was given.
struct ThreadSetting {
  const char* name;
  const char* inTests;
  std::optional<std::string> given;
};

std::vector<ThreadSetting>& ThreadSettings() {
  static std::vector<ThreadSetting> settings = {{"LP_NUM_THREADS", "0", std::nullopt},
                                                {"OMP_NUM_THREADS", "1", std::nullopt}};
  return settings;
}

}  // namespace

std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> environment;
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot see how the driver's threads synchronise: its programs keep the tests'
  // settings.
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  return environment;
#endif
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    bool own = false;
    for (const ThreadSetting& setting : ThreadSettings()) {
      own = own || entry.starts_with(std::string(setting.name) + "=");
    }
    if (!own) environment.push_back(entry);
  }
  for (const ThreadSetting& setting : ThreadSettings()) {
    if (setting.given) environment.push_back(std::string(setting.name) + "=" + *setting.given);
  }
  return environment;
}

void StopAtTestProcessEnd(std::function<void()> stop) {
  Stops().push_back(std::move(stop));
}

int main(int argc, char** argv) {
  ::setenv("KVR_SOURCE_DIR", KVR_TEST_SOURCE_DIR, /*overwrite=*/0);
  ::setenv("KVR_BINARY_DIR", KVR_TEST_BINARY_DIR, /*overwrite=*/0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  // No test sets the wallpaper of the desktop it runs on: the desktop is one the engine does not
  // know unless a test names one (with its own settings tools).
  ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  // Libraries whose worker pools nothing can end: the software OpenGL driver keeps its rasterizer
  // and compute threads for as long as its screen lives, which is as long as the process's EGL
  // display (it stays initialised to the end: contexts share it, and the driver's exit handler
  // leaves it be); the OpenMP runtime, on which the MIDI synthesiser loads a SoundFont's samples,
  // keeps its idle team to the end of the process. Both do their work on the calling thread
  // instead. (ThreadSanitizer could not see how the driver's threads synchronise either: it
  // reported races between them and the drawing thread.)
  for (ThreadSetting& setting : ThreadSettings()) {
    const char* given = std::getenv(setting.name);
    setting.given = given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    ::setenv(setting.name, setting.inTests, /*overwrite=*/1);
  }

  const std::filesystem::path userRoot = MakeUserRoot();
  if (!userRoot.empty()) {
    ::setenv("XDG_CONFIG_HOME", (userRoot / "config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (userRoot / "Documents").c_str(), 1);
    // The single-instance locks of the games a test runs (also in child processes), so that
    // test runs at the same time never take each other for a running copy of the same game.
    ::setenv("XDG_RUNTIME_DIR", userRoot.c_str(), 1);
  }

  NoteRuntimeThreads();
  std::atexit(&CheckNoThreadIsLeft);
  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  RunStops();

  std::error_code ignored;
  if (!userRoot.empty()) std::filesystem::remove_all(userRoot, ignored);
  return status;
}
