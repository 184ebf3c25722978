// Named to the dynamic loader as an auditor of a program by a test (LD_AUDIT): the loader calls
// it before it loads any of the program's libraries, and it stops the process there (SIGSTOP)
// until the test lets it go on (SIGCONT). A signal the test sends meanwhile comes before anything
// of the program or of its libraries has run. Only the engine's programs ("...-engine") are held:
// not a program they start.
#define _GNU_SOURCE
#include <link.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

unsigned int la_version(unsigned int version) {
  (void)version;
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  program[length > 0 ? length : 0] = '\0';
  static const char kEngine[] = "-engine";
  const size_t size = strlen(program);
  if (size >= sizeof(kEngine) - 1 && strcmp(program + size - (sizeof(kEngine) - 1), kEngine) == 0) {
    kill(getpid(), SIGSTOP);
  }
  return LAV_CURRENT;
}
