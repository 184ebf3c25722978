#pragma once

// Reference programs run as child processes by the benchmarks: found on the PATH, run to their
// end with their output thrown away, and their processor time and peak memory taken from the
// kernel's own account of the finished child.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace child_process {

// The path of `name` on the PATH, or empty when it is not installed.
inline std::string Find(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts the program argv[0] with its input on /dev/null and its output and errors in the file
// `output` (made anew; /dev/null by default), in the process's environment with `extra`
// ("NAME=value") added; the child's id, or -1 when it cannot start.
inline pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> extra = {},
                   const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  for (std::string& variable : extra) environment.push_back(variable.data());
  environment.push_back(nullptr);
  pid_t child = 0;
  const bool spawned =
      posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environment.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return spawned ? child : -1;
}

struct Usage {
  double processorSeconds = 0.0;  // user and system
  double peakBytes = 0.0;         // the largest resident set
};

// Runs the program to its end; what it used, or nothing when it cannot be started or does not
// exit with 0.
inline std::optional<Usage> RunToEnd(std::vector<std::string> argv) {
  const pid_t child = Spawn(std::move(argv));
  if (child < 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  // The kernel counts the resident set in kilobytes.
  return Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime),
               static_cast<double>(usage.ru_maxrss) * 1024.0};
}

// The processor seconds this thread has used.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace child_process
