#include "platform/os/HeapReuse.h"

#include <malloc.h>

namespace os {

namespace {

// Blocks below this come from the heap: an 8192 × 1024 picture store is 32 MiB.
constexpr int kLargestHeapBlock = 32 << 20;
// Free memory at the top of the heap is kept up to this much.
constexpr int kKeptFreeTop = 64 << 20;

}  // namespace

void KeepFreedBlocksForReuse() {
  (void)mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  (void)mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
}

}  // namespace os
