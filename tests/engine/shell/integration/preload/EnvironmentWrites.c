// Loaded into a program by a test (LD_PRELOAD): every write to the environment is told on
// standard error with the number of threads the process had then, and made as asked. A write
// while other threads run can move the environment's table under a thread that is reading it.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static int ThreadCount(void) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == NULL) return 0;
  int count = 0;
  for (struct dirent* entry = readdir(tasks); entry != NULL; entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

static void Tell(const char* call, const char* name) {
  fprintf(stderr, "environment write: %s %s with %d threads\n", call, name, ThreadCount());
}

int setenv(const char* name, const char* value, int overwrite) {
  Tell("setenv", name);
  int (*next)(const char*, const char*, int) =
      (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
  return next(name, value, overwrite);
}

int unsetenv(const char* name) {
  Tell("unsetenv", name);
  int (*next)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unsetenv");
  return next(name);
}

int putenv(char* text) {
  Tell("putenv", text);
  int (*next)(char*) = (int (*)(char*))dlsym(RTLD_NEXT, "putenv");
  return next(text);
}
