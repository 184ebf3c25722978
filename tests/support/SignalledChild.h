#pragma once

// A program run as a child process that a test ends with signals, as a desktop's log-out, `kill`
// or Ctrl+C in a terminal does, and the signal state the kernel shows for it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestProcess.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

class SignalledChild {
 public:
  // Starts argv (argv[0] a path) with standard output and error in "stdout.txt" and
  // "stderr.txt" of `folder`, the end signals at their default handling except those in
  // `ignored`, which start ignored (as nohup leaves SIGHUP), and `environment` ("NAME=value")
  // added to the test's own.
  SignalledChild(std::vector<std::string> argv, const std::filesystem::path& folder,
                 std::vector<int> ignored = {}, std::vector<std::string> environment = {})
      : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
    std::vector<char*> arguments;
    for (std::string& argument : argv) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    // The added variables come first: the first of two with one name is the one read.
    std::vector<char*> variables;
    for (std::string& variable : environment) variables.push_back(variable.data());
    std::vector<std::string> programs = ProgramEnvironment();
    for (std::string& variable : programs) variables.push_back(variable.data());
    variables.push_back(nullptr);
    const std::string out = out_.string();
    const std::string err = err_.string();
    pid_ = ::fork();
    if (pid_ != 0) return;
    // Only calls that are safe between fork and exec from here on.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    for (int signal : ignored) ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::execve(arguments[0], arguments.data(), variables.data());
    ::_exit(127);
  }
  ~SignalledChild() {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int ignored = 0;
    ::waitpid(pid_, &ignored, 0);
  }
  SignalledChild(const SignalledChild&) = delete;
  SignalledChild& operator=(const SignalledChild&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() { return pid_ > 0 && !Ended(); }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // Waits until the process has taken a signal sent to it: it is no longer pending (a process
  // that blocks it and reads it has read it). False when the process ended first, or the signal
  // stays pending past the limit.
  bool WaitUntilTaken(int signal, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return WaitUntil(
               [&] {
                 const std::optional<uint64_t> pending = ProcessMask("ShdPnd");
                 return !Running() || (pending && (*pending & Bit(signal)) == 0);
               },
               limit) &&
           Running();
  }

  // Waits until the process has stopped itself (SIGSTOP). False when it ended first, or is still
  // running after the limit.
  bool WaitUntilStopped(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    bool stopped = false;
    (void)WaitUntil(
        [&] {
          if (status_) return true;
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
          if (WIFSTOPPED(status)) return stopped = true;
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        limit);
    return stopped;
  }

  // Waits for the child to end: its exit code, or 128 + the signal that ended it; nothing when
  // it is still running after the limit (a hang the test reports).
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (pid_ <= 0) return std::nullopt;
    if (!WaitUntil([this] { return Ended(); }, limit)) return std::nullopt;
    return status_;
  }

  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

  // The signals of a line of the process's status ("SigCgt", "SigIgn"), as a mask whose bit
  // n - 1 is signal n.
  std::optional<uint64_t> ProcessMask(const std::string& line) const {
    return Mask("/proc/" + std::to_string(pid_) + "/status", line);
  }
  // The same line of each of its threads ("SigBlk"); a thread that ended meanwhile is left out.
  std::vector<uint64_t> ThreadMasks(const std::string& line) const {
    std::vector<uint64_t> masks;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      if (const std::optional<uint64_t> mask = Mask(task.path() / "status", line))
        masks.push_back(*mask);
    }
    return masks;
  }
  static constexpr uint64_t Bit(int signal) { return uint64_t{1} << (signal - 1); }

 private:
  bool Ended() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::optional<uint64_t> Mask(const std::filesystem::path& status,
                                      const std::string& line) {
    std::ifstream in(status);
    for (std::string text; std::getline(in, text);) {
      if (text.rfind(line + ":", 0) == 0)
        return std::stoull(text.substr(line.size() + 1), nullptr, 16);
    }
    return std::nullopt;
  }

  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};
