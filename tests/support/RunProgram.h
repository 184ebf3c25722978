#pragma once

// Programs run from a test as child processes: the engine's executables, the ffmpeg tool.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestProcess.h"

namespace program {

// What a finished program left.
struct Outcome {
  // The exit status; 128 + the signal for a program ended by one; 127 when it cannot start.
  int status = -1;
  std::string err;
  std::string out;
  // The largest resident set the program had, in bytes.
  uint64_t peakBytes = 0;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program started and not yet waited for.
struct Running {
  pid_t pid = -1;
  std::filesystem::path folder;
};

// Starts args[0] (looked up on the PATH when it names no folder) with its standard output and
// error going to "stdout.txt" and "stderr.txt" in `folder`; `child` prepares the child process
// (its environment, limits) before the program starts, and is for a test that runs one program
// at a time.
inline Running Start(const std::filesystem::path& folder, std::vector<std::string> args,
                     const std::function<void()>& child = {}) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int err = ::open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int out = ::open((folder / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> environment = ProgramEnvironment();
  std::vector<char*> variables;
  for (std::string& variable : environment) variables.push_back(variable.data());
  variables.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The variables `child` sets go with the program's own.
    environ = variables.data();
    if (child) child();
    ::dup2(err, 2);
    ::dup2(out, 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err);
  ::close(out);
  return {pid, folder};
}

inline Outcome Wait(const Running& running) {
  int status = 0;
  rusage usage{};
  if (running.pid < 0 || ::wait4(running.pid, &status, 0, &usage) != running.pid) return {};
  // The kernel counts the resident set in kilobytes.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          ReadAll(running.folder / "stderr.txt"), ReadAll(running.folder / "stdout.txt"),
          static_cast<uint64_t>(usage.ru_maxrss) * 1024};
}

// Runs the program to its end (see Start).
inline Outcome Run(const std::filesystem::path& folder, std::vector<std::string> args,
                   const std::function<void()>& child = {}) {
  return Wait(Start(folder, std::move(args), child));
}

// One program to run: where its output goes, and its arguments (see Start).
struct Command {
  std::filesystem::path folder;
  std::vector<std::string> args;
};

// Runs each program to its end, `atOnce` at a time; the outcomes in the order of the commands.
inline std::vector<Outcome> RunEach(const std::vector<Command>& commands, size_t atOnce) {
  std::vector<Outcome> outcomes;
  for (size_t first = 0; first < commands.size(); first += atOnce) {
    std::vector<Running> running;
    for (size_t i = first; i < commands.size() && i < first + atOnce; ++i) {
      running.push_back(Start(commands[i].folder, commands[i].args));
    }
    for (const Running& one : running) outcomes.push_back(Wait(one));
  }
  return outcomes;
}

}  // namespace program
