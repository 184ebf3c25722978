#pragma once

// Whole-process runs of the engine for the benchmarks: a small game folder written from script
// sources, and `kvr --headless GAME` started as a child process, timed by the files its scripts
// create or remove in the game folder (seen through inotify, so nothing the child prints plays a
// part and a mark costs the child one system call).

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/AssembledScript.h"
#include "bench/support/ChildProcess.h"
#include "engine/shell/StartupFile.h"
#include "engine/text/SkipMap.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace engine_process {

namespace fs = std::filesystem;

// Assembles a script (or global data) source into a file.
inline void WriteAssembled(const fs::path& path, const std::string& source) {
  if (!kvr::tools::HostFiles::Write(path.string(), AssembledScript(source))) std::abort();
}

// A new game folder in the temporary folder whose start script is "start.spt", in the GDI or the
// OpenGL drawing mode, with the global data `globals` (the source after ".globaldata"). The
// caller writes the scripts and removes the folder.
inline fs::path MakeGame(const std::string& name, bool gdi, const std::string& globals) {
  const fs::path root = fs::temp_directory_path() /
                        ("kvr-bench-" + name + "-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  StartupFile startup;
  startup.scripts = {"", "", "", "", "", "start"};
  startup.settingsFlags.assign(18, true);
  startup.engineOptions.assign(6, false);
  startup.engineOptions[4] = gdi;
  (void)kvr::tools::HostFiles::Write((root / "kvr.agi").string(),
                                     kvr::tools::WriteStartupFile(startup));
  const std::string skip = SkipMap().Serialize();
  (void)kvr::tools::HostFiles::Write((root / "skip.map").string(),
                                     std::vector<uint8_t>(skip.begin(), skip.end()));
  WriteAssembled(root / "global.dat", ".globaldata\n" + globals);
  return root;
}

// Starts `program` with `arguments`, waits until each file named in `marks` has been created or
// removed in the game folder, and returns the seconds from the start to each; a mark that never
// came is missing from the result (the bound of 30 s only keeps a broken program from hanging the
// run, and the child is then killed). Waits for the child to end before returning. Without
// `shaderCache` the child runs as on its first start: the OpenGL driver keeps no compiled shaders
// from earlier runs.
inline std::map<std::string, double> RunToMarks(std::string program,
                                                std::vector<std::string> arguments,
                                                const fs::path& game,
                                                const std::vector<std::string>& marks,
                                                bool shaderCache) {
  using Clock = std::chrono::steady_clock;
  std::map<std::string, double> seen;
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, game.c_str(), IN_CREATE | IN_DELETE) < 0) return seen;
  std::vector<std::string> argv = {std::move(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> extra;
  if (!shaderCache) extra.push_back("MESA_SHADER_CACHE_DISABLE=true");
  const auto start = Clock::now();
  const pid_t child = child_process::Spawn(std::move(argv), std::move(extra));
  const bool spawned = child > 0;
  alignas(inotify_event) char buffer[4096];
  while (spawned && seen.size() < marks.size()) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 30'000) <= 0) break;
    const ssize_t n = read(watch, buffer, sizeof buffer);
    const auto now = Clock::now();
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string_view name = event->len > 0 ? event->name : "";
      for (const std::string& mark : marks) {
        if (name == mark && !seen.count(mark))
          seen[mark] = std::chrono::duration<double>(now - start).count();
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  if (spawned) {
    if (seen.size() < marks.size()) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }
  return seen;
}

// `kvr --headless game` (KVR_BENCH_ENGINE names another build of the engine to compare with) to
// the marks, as RunToMarks.
inline std::map<std::string, double> RunEngine(const fs::path& game,
                                               const std::vector<std::string>& marks,
                                               bool shaderCache) {
  const char* other = std::getenv("KVR_BENCH_ENGINE");
  return RunToMarks(other != nullptr ? other : KVR_ENGINE_EXECUTABLE, {"--headless", game.string()},
                    game, marks, shaderCache);
}

}  // namespace engine_process
