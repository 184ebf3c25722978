// The program a player starts (kvr, kvr-headless): it blocks the end signals (SIGTERM, SIGINT,
// SIGHUP) at its first statement and runs the engine's program that lies beside it with the same
// arguments, environment and signal settings. The engine's program loads some fifty libraries
// before any code of its own can run, which takes from milliseconds to the better part of a
// second on a loaded machine: a signal then would end it at once, where the player is promised
// the end function. Blocked here, such a signal waits for the engine's reader (a blocked signal
// and the mask are kept across exec), and the game ends as a confirmed quit ends it. This program
// is static and small: nothing is loaded before its first statement.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/os/EndSignals.h"

int main(int argc, char** argv) {
  sigset_t ends;
  sigemptyset(&ends);
  for (int signal : os::EndSignals::kSignals) sigaddset(&ends, signal);
  (void)sigprocmask(SIG_BLOCK, &ends, nullptr);
  const char* name = argc > 0 ? argv[0] : KVR_LAUNCHER_NAME;
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  program[length > 0 ? length : 0] = '\0';
  const char* slash = std::strrchr(program, '/');
  const size_t folder = slash != nullptr ? static_cast<size_t>(slash - program) + 1 : 0;
  if (folder == 0 || folder + sizeof(KVR_LAUNCHED_PROGRAM) > sizeof(program)) {
    std::fprintf(stderr, "%s: the folder of this program cannot be found\n", name);
    return 127;
  }
  std::memcpy(program + folder, KVR_LAUNCHED_PROGRAM, sizeof(KVR_LAUNCHED_PROGRAM));
  execv(program, argv);
  std::fprintf(stderr, "%s: cannot start %s: %s\n", name, program, std::strerror(errno));
  return 127;
}
