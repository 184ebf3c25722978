#pragma once

#include <cstddef>
#include <thread>

namespace os {

// Has the allocator keep freed blocks of up to picture size in the process and hand them out
// again, instead of returning each large block to the system on release and taking fresh pages
// for the next: a fresh page costs a fault at its first touch (tens of microseconds on a virtual
// machine), and a scene's first picture, frame and shader builds take thousands of them. All
// threads take from one heap, so that what one thread readied or gave back serves the others.
// The heap's first tens of megabytes are laid on huge pages where the system offers them (a first
// touch faults in 2 MiB at once).
// Memory stays bounded: what lies free is given back once a frame has been presented and the
// shader compiler let go. Call at the start of the process, before other threads exist.
void KeepFreedBlocksForReuse();

// Makes `bytes` of the heap resident on a worker, beside the start of the process, and leaves
// them free there for the first scene's allocations (its picture, frame and shader builds), which
// then find their pages present instead of faulting each one in on the game's thread. `bytes`
// must stay below the largest heap block (32 MiB), or the block is mapped apart and given back.
// Waits for the worker when destroyed.
class HeapWarmer {
 public:
  explicit HeapWarmer(size_t bytes);
  ~HeapWarmer();
  HeapWarmer(const HeapWarmer&) = delete;
  HeapWarmer& operator=(const HeapWarmer&) = delete;

 private:
  std::thread worker_;
};

}  // namespace os
