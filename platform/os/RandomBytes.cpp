/*
 * Fills a buffer through repeated getrandom calls, since one call may deliver fewer bytes than
 * asked.
 */
#include "platform/os/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>

namespace os {

bool RandomBytes(std::span<uint8_t> out, RandomWait wait) {
  const unsigned flags = wait == RandomWait::kNo ? GRND_NONBLOCK : 0;
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, flags);
    // An interrupted call delivered nothing, so the same remainder is requested again.
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = EIO;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace os
