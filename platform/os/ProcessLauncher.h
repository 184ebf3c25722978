#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {

// A started child process. Destroying the object never leaves a zombie: a child that is still
// running is reaped when it ends, by a thread of its launcher's that ends with the launcher (a
// child still running then is the system's to reap once the engine has ended).
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Waits at most `milliseconds` (kWaitForever: no limit) for the child to end; true when it
  // has ended (then reaped).
  virtual bool Wait(uint32_t milliseconds) = 0;
  // The exit status once ended (the exit code, or 128 + signal), else -1.
  virtual int ExitStatus() const = 0;
  static constexpr uint32_t kWaitForever = 0xFFFFFFFF;
};

struct LaunchRequest {
  std::string program;                 // path of the executable (UTF-8)
  std::vector<std::string> arguments;  // argv[1..] (UTF-8); argv[0] is the program path
  std::string workingFolder;           // empty: the current folder
};

// Starts programs with an argument vector, never through a shell.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Null when the program cannot be started here (missing, not executable, not a program for
  // this system such as a Windows executable); then `why` says which, in words.
  virtual std::unique_ptr<ChildProcess> Launch(const LaunchRequest& request, std::string& why) = 0;
  std::unique_ptr<ChildProcess> Launch(const LaunchRequest& request) {
    std::string why;
    return Launch(request, why);
  }
};

class ChildReaper;

// posix_spawn; the child inherits no descriptor beyond standard input, output and error.
class PosixProcessLauncher final : public ProcessLauncher {
 public:
  PosixProcessLauncher();
  ~PosixProcessLauncher() override;
  using ProcessLauncher::Launch;
  std::unique_ptr<ChildProcess> Launch(const LaunchRequest& request, std::string& why) override;

 private:
  // Shared with the children it launched: a handle may outlive the launcher.
  std::shared_ptr<ChildReaper> reaper_;
};

// Records requests and hands out children that end when the test says so.
class RecordingProcessLauncher final : public ProcessLauncher {
 public:
  using ProcessLauncher::Launch;
  std::unique_ptr<ChildProcess> Launch(const LaunchRequest& request, std::string& why) override;

  std::vector<LaunchRequest> requests;
  // When false, Launch fails as for a program that cannot run.
  bool succeed = true;
  // Whether the recorded children report having ended.
  bool childrenEnded = true;
};

// The launcher of the real system.
ProcessLauncher& SystemProcessLauncher();

}  // namespace os
