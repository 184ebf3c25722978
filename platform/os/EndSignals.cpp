#include "platform/os/EndSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace os {

namespace {

sigset_t AllEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : EndSignals::kSignals) sigaddset(&set, signal);
  return set;
}

bool Ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The signals the process started with ignored, as BlockAtStart found them; written before the
// main function runs, and read only after.
bool startNoted = false;
sigset_t startIgnored;

// The signals to watch: those the process did not start with ignored. Each is put back to its
// default handling (the others stay ignored): a library may not keep a handler for them.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : EndSignals::kSignals) {
    const bool ignored = startNoted ? sigismember(&startIgnored, signal) == 1 : Ignored(signal);
    struct sigaction standard {};
    standard.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&standard.sa_mask);
    (void)sigaction(signal, &standard, nullptr);
    if (!ignored) sigaddset(&set, signal);
  }
  return set;
}

// Ends the process by the signal, as if it had never been blocked.
[[noreturn]] void EndBy(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  (void)sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

void EndSignals::BlockInThisThread() {
  const sigset_t set = AllEndSignals();
  (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void EndSignals::BlockAtStart() {
  BlockInThisThread();
  sigemptyset(&startIgnored);
  for (int signal : EndSignals::kSignals) {
    if (Ignored(signal)) sigaddset(&startIgnored, signal);
  }
  startNoted = true;
}

bool EndSignals::BlockedInThisThread(int signal) {
  sigset_t current;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0) return false;
  return sigismember(&current, signal) == 1;
}

EndSignals::EndSignals(std::function<void(int)> onFirst) : onFirst_(std::move(onFirst)) {
  if (Start()) return;
  // Blocked with nobody to read them, the signals would be lost: they end the process instead.
  const sigset_t set = AllEndSignals();
  (void)pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool EndSignals::Start() {
  const sigset_t watched = WatchedSignals();
  signals_ = signalfd(-1, &watched, SFD_CLOEXEC);
  if (signals_ < 0) return Fail("signalfd");
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) return Fail("eventfd");
  try {
    thread_ = std::thread([this] { Watch(); });
  } catch (const std::system_error& error) {
    errno = error.code().value();
    return Fail("the reader thread");
  }
  return true;
}

bool EndSignals::Fail(const std::string& what) {
  problem_ = what + ": " + std::strerror(errno);
  if (signals_ >= 0) close(signals_);
  if (stop_ >= 0) close(stop_);
  signals_ = stop_ = -1;
  return false;
}

EndSignals::~EndSignals() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    (void)!write(stop_, &one, sizeof(one));
    thread_.join();
  }
  if (signals_ >= 0) close(signals_);
  if (stop_ >= 0) close(stop_);
}

void EndSignals::Watch() {
  pollfd watched[2] = {{signals_, POLLIN, 0}, {stop_, POLLIN, 0}};
  bool first = true;
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    signalfd_siginfo info{};
    if (read(signals_, &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info))) continue;
    const int signal = static_cast<int>(info.ssi_signo);
    if (!first) EndBy(signal);
    first = false;
    if (onFirst_) onFirst_(signal);
  }
}

}  // namespace os
