#include "platform/os/Processors.h"

#include <sched.h>

namespace os {

bool MoreThanOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Where the set cannot be read, the process is taken to have several.
  return sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) > 1;
}

}  // namespace os
