// The program a player starts (kvr, kvr-headless): it blocks the end signals (SIGTERM, SIGINT,
// SIGHUP) at its first statement and runs the engine's program that lies beside it with the same
// arguments, environment and signal settings. The engine's program loads some fifty libraries
// before any code of its own can run, which takes from milliseconds to the better part of a
// second on a loaded machine: a signal then would end it at once, where the player is promised
// the end function. Blocked here, such a signal waits for the engine's reader (a blocked signal
// and the mask are kept across exec), and the game ends as a confirmed quit ends it. This program
// is static and small: nothing is loaded before its first instruction, which blocks them (on
// x86-64; elsewhere, the first statement of main does).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/os/EndSignals.h"

#if defined(__x86_64__)
namespace {

// The end signals as the kernel's mask holds them: bit n - 1 for signal n.
constexpr unsigned long EndSignalMask() {
  unsigned long mask = 0;
  for (int signal : os::EndSignals::kSignals) mask |= 1ul << (signal - 1);
  return mask;
}

}  // namespace

// Read by the program's entry below.
extern "C" [[gnu::used]] const unsigned long kvrEndSignalMask = EndSignalMask();

// The program's entry (the link names it): its first instruction blocks the end signals, before
// the C library readies itself, which on a loaded machine can take milliseconds; the library's
// own entry then runs as ever. Only the registers the call changes that the library's entry does
// not read are touched (rdx, the exit function a dynamic loader would pass, is none here).
asm(R"(
  .text
  .globl kvrLauncherEntry
  .type kvrLauncherEntry, @function
kvrLauncherEntry:
  mov $14, %eax
  xor %edi, %edi
  lea kvrEndSignalMask(%rip), %rsi
  xor %edx, %edx
  mov $8, %r10d
  syscall
  jmp _start
  .size kvrLauncherEntry, . - kvrLauncherEntry
)");
#endif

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
