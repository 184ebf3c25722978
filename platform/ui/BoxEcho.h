#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/ui/WindowHost.h"

namespace kvr::ui {

// Prints the boxes that nobody saw (a headless run's, those answered at the end) on a stream, in
// UTF-8, as "box [CAPTION] TEXT -> ANSWER". A box answered as the one before it was (the same
// caption, text, buttons and answer) is counted instead of printed: a start-up that asks for a
// missing folder again and again prints it once, and then, when another box or answer comes or
// the run ends (Flush), one line with the count, "box [CAPTION] TEXT -> ANSWER (answered N
// times)". Thread-safe.
class BoxEcho {
 public:
  explicit BoxEcho(std::FILE* stream) : stream_(stream) {}
  BoxEcho(const BoxEcho&) = delete;
  BoxEcho& operator=(const BoxEcho&) = delete;

  void Answered(const BoxRequest& box, int32_t answer);
  // Prints the count of the box last answered again and again; a run calls it as it ends.
  void Flush();

 private:
  struct Last {
    BoxRequest box;
    int32_t answer = 0;
    uint64_t times = 0;
  };
  void PrintLocked(const Last& last, bool withCount);
  void FlushLocked();

  std::mutex mutex_;
  std::FILE* stream_;
  std::optional<Last> last_;
};

}  // namespace kvr::ui
