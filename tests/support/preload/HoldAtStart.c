// Loaded into a program by a test (LD_PRELOAD): its initialiser stops the process (SIGSTOP) among
// the libraries' initialisers, before the program's main function runs, until the test lets it go
// on (SIGCONT). A signal the test sends meanwhile comes while the program is still being readied.
// The variable is taken away first, so that a program the process starts is not held too.
#include <signal.h>
#include <stdlib.h>

__attribute__((constructor)) static void HoldAtStart(void) {
  unsetenv("LD_PRELOAD");
  raise(SIGSTOP);
}
