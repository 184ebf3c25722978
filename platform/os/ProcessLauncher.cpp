#include "platform/os/ProcessLauncher.h"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace os {

// Reaps the children whose handles were closed while they ran, on one thread that ends with the
// reaper's last owner (the launcher, or a handle it gave out that outlives it). A child still
// running then is left to the system, which reaps it once the engine has ended.
class ChildReaper {
 public:
  ChildReaper() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ChildReaper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    for (const Adopted& child : children_) {
      if (child.pidfd >= 0) close(child.pidfd);
    }
    if (wake_ >= 0) close(wake_);
  }
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes over a child that is still running, with its pidfd (-1 on kernels without them).
  void Adopt(pid_t pid, int pidfd) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      children_.push_back({pid, pidfd});
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    Wake();
  }

 private:
  struct Adopted {
    pid_t pid;
    int pidfd;
  };

  void Wake() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }

  // Sleeps until an adopted child ends, a child is adopted or the reaper stops. Without a pidfd
  // for every child (or without the wake-up descriptor) it looks again every few milliseconds.
  void Run() {
    std::vector<pollfd> watched;
    for (;;) {
      watched.assign(1, pollfd{wake_, POLLIN, 0});
      bool blind = wake_ < 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        ReapEnded();
        for (const Adopted& child : children_) {
          if (child.pidfd >= 0) watched.push_back({child.pidfd, POLLIN, 0});
          blind = blind || child.pidfd < 0;
        }
      }
      if (poll(watched.data(), watched.size(), blind ? 5 : -1) > 0 && watched[0].revents != 0) {
        uint64_t count;
        (void)!read(wake_, &count, sizeof count);
      }
    }
  }

  // Called with the lock held.
  void ReapEnded() {
    std::erase_if(children_, [](const Adopted& child) {
      int status;
      pid_t reaped;
      do {
        reaped = waitpid(child.pid, &status, WNOHANG);
      } while (reaped < 0 && errno == EINTR);
      if (reaped == 0) return false;
      if (child.pidfd >= 0) close(child.pidfd);
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Adopted> children_;
  bool stopping_ = false;
  const int wake_;
  std::thread thread_;
};

namespace {

int StatusFromWait(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, std::shared_ptr<ChildReaper> reaper)
      : pid_(pid), reaper_(std::move(reaper)) {
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  }
  ~PosixChildProcess() override {
    if (ended_ || TryReap()) {
      if (pidfd_ >= 0) close(pidfd_);
      return;
    }
    // Still running: reaped whenever it ends, without holding anyone up.
    reaper_->Adopt(pid_, pidfd_);
  }

  bool Wait(uint32_t milliseconds) override {
    if (ended_ || TryReap()) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      int timeout = -1;
      if (milliseconds != kWaitForever) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return TryReap();
        timeout = static_cast<int>(std::min<int64_t>(left.count(), 1000));
      }
      SleepUntilChange(timeout);
      if (TryReap()) return true;
    }
  }

  int ExitStatus() const override { return ended_ ? status_ : -1; }

 private:
  // Blocks until the child may have ended or the timeout (ms, -1: long) passes.
  void SleepUntilChange(int timeout) {
    if (pidfd_ >= 0) {
      pollfd fd{pidfd_, POLLIN, 0};
      poll(&fd, 1, timeout);
      return;
    }
    // Kernels without pidfd: poll the child every few milliseconds.
    int step = timeout < 0 ? 5 : std::min(timeout, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
  }

  bool TryReap() {
    if (ended_) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    ended_ = true;
    status_ = r == pid_ ? StatusFromWait(status) : -1;
    return true;
  }

  pid_t pid_;
  std::shared_ptr<ChildReaper> reaper_;
  int pidfd_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

class RecordedChild final : public ChildProcess {
 public:
  explicit RecordedChild(bool ended) : ended_(ended) {}
  bool Wait(uint32_t) override { return ended_; }
  int ExitStatus() const override { return ended_ ? 0 : -1; }

 private:
  bool ended_;
};

// Owns the posix_spawn attribute objects for one launch.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Prepare(const std::string& workingFolder) {
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) return false;
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str()) != 0) {
      return false;
    }
    // The child starts with default signal handling, whatever the engine has set.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
           0;
  }

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The spawn's error in words, naming the program as it was looked for. The child changes into its
// folder before it runs the program, so a missing folder fails with the same error as a missing
// program: the words say which.
std::string WhySpawnFailed(int error, const std::string& program, const std::string& folder) {
  std::error_code ignored;
  const std::string reason = std::strerror(error);
  if (error == ENOENT && !std::filesystem::exists(program, ignored)) {
    return "no program at " + program + " (" + reason + ")";
  }
  if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
    return "its folder " + folder + " cannot be entered (" + reason + ")";
  }
  if (error == ENOEXEC) return program + " is not a program for this system (" + reason + ")";
  return program + ": " + reason;
}

}  // namespace

PosixProcessLauncher::PosixProcessLauncher() : reaper_(std::make_shared<ChildReaper>()) {}

PosixProcessLauncher::~PosixProcessLauncher() = default;

std::unique_ptr<ChildProcess> PosixProcessLauncher::Launch(const LaunchRequest& request,
                                                           std::string& why) {
  if (request.program.empty()) {
    why = "no program is named";
    return nullptr;
  }
  SpawnSetup setup;
  if (!setup.Prepare(request.workingFolder)) {
    why = "the start of a program cannot be prepared";
    return nullptr;
  }
  // Resolved against the engine's current folder before the child changes its own.
  std::error_code error;
  std::string program = std::filesystem::absolute(request.program, error).string();
  if (error) {
    why = error.message();
    return nullptr;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, and a file that is not a program
  // for this system fails here rather than being handed to a shell.
  const int failed =
      posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
  if (failed != 0) {
    why = WhySpawnFailed(failed, program, request.workingFolder);
    return nullptr;
  }
  return std::make_unique<PosixChildProcess>(pid, reaper_);
}

std::unique_ptr<ChildProcess> RecordingProcessLauncher::Launch(const LaunchRequest& request,
                                                               std::string& why) {
  requests.push_back(request);
  if (!succeed) {
    why = "the recording launcher was set to fail";
    return nullptr;
  }
  return std::make_unique<RecordedChild>(childrenEnded);
}

ProcessLauncher& SystemProcessLauncher() {
  static PosixProcessLauncher launcher;
  return launcher;
}

}  // namespace os
