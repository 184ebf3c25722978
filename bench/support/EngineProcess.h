#pragma once

// Whole-process runs of the engine for the benchmarks: a small game folder written from script
// sources, and `kvr --headless GAME` started as a child process, timed by the files its scripts
// create or remove in the game folder (seen through inotify, so a mark costs the child one system
// call; what the child prints is kept only to explain a run that missed a mark).

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// What a run of a child to its marks came to: the seconds from the start to each mark that came,
// how the child ended and what it printed (its output and errors together).
struct MarkRun {
  std::map<std::string, double> seen;
  std::string ending;
  std::string printed;

  // For a run that missed a mark: which marks never came, how the child ended and what it
  // printed, in one line fit for a benchmark's error.
  std::string Failure(const std::vector<std::string>& marks) const {
    std::string text = "missing";
    for (const std::string& mark : marks) {
      if (!seen.count(mark)) text += " \"" + mark + "\"";
    }
    text += "; the engine " + ending;
    text += printed.empty() ? "; it printed nothing" : "; it printed: " + printed;
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    return text;
  }
};

namespace detail {

// How a child whose wait status is `status` ended.
inline std::string EndingOf(int status, bool killed) {
  if (killed) return "was killed: no mark came for 30 s";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

// Notes in `seen` the marks named by the events read from `watch`, `now` seconds from the start.
inline void ReadMarks(int watch, const std::vector<std::string>& marks, double now,
                      std::map<std::string, double>& seen) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(watch, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string_view name = event->len > 0 ? event->name : "";
      for (const std::string& mark : marks) {
        if (name == mark && !seen.count(mark)) seen[mark] = now;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// At most the first 4 KiB of the file at `path`, which is then removed.
inline std::string TakePrinted(const fs::path& path) {
  std::vector<uint8_t> bytes;
  (void)kvr::tools::HostFiles::Read(path.string(), &bytes);
  std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4096));
  std::error_code ignored;
  fs::remove(path, ignored);
  return text;
}

}  // namespace detail

// Starts `program` with `arguments`, waits until each file named in `marks` has been created or
// removed in the game folder or the child has ended, and gives the seconds from the start to each
// mark that came; a mark that never came is missing from `seen` (the bound of 30 s without a
// mark only keeps a broken program from hanging the run, and the child is then killed). Waits
// for the child to end before returning. Without `shaderCache` the child runs as on its first
// start: the OpenGL driver keeps no compiled shaders from earlier runs.
inline MarkRun RunToMarks(std::string program, std::vector<std::string> arguments,
                          const fs::path& game, const std::vector<std::string>& marks,
                          bool shaderCache) {
  using Clock = std::chrono::steady_clock;
  MarkRun run;
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, game.c_str(), IN_CREATE | IN_DELETE) < 0) {
    run.ending = "was not started: the game folder cannot be watched";
    if (watch >= 0) close(watch);
    return run;
  }
  std::vector<std::string> argv = {std::move(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> extra;
  if (!shaderCache) extra.push_back("MESA_SHADER_CACHE_DISABLE=true");
  const fs::path output = game.string() + "-output.txt";
  const auto start = Clock::now();
  const pid_t child = child_process::Spawn(std::move(argv), std::move(extra), output.string());
  if (child <= 0) {
    close(watch);
    run.ending = "was not started";
    return run;
  }
  // Readable once the child has ended, so that an early end is told at once.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool gone = false, killed = false;
  while (!gone && run.seen.size() < marks.size()) {
    pollfd ready[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
    if (poll(ready, ended >= 0 ? 2 : 1, 30'000) <= 0) {
      killed = true;
      break;
    }
    // The marks a child made before it ended are already queued when its end is seen.
    gone = (ready[1].revents & POLLIN) != 0;
    detail::ReadMarks(watch, marks, std::chrono::duration<double>(Clock::now() - start).count(),
                      run.seen);
  }
  close(watch);
  if (ended >= 0) close(ended);
  if (killed) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  run.ending = detail::EndingOf(status, killed);
  run.printed = detail::TakePrinted(output);
  return run;
}

// `kvr --headless game` (KVR_BENCH_ENGINE names another build of the engine to compare with) to
// the marks, as RunToMarks.
inline MarkRun RunEngine(const fs::path& game, const std::vector<std::string>& marks,
                         bool shaderCache) {
  const char* other = std::getenv("KVR_BENCH_ENGINE");
  return RunToMarks(other != nullptr ? other : KVR_ENGINE_EXECUTABLE, {"--headless", game.string()},
                    game, marks, shaderCache);
}

}  // namespace engine_process
