#include "platform/os/HeapReuse.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace os {

namespace {

// Blocks below this come from the heap: an 8192 × 1024 picture store is 32 MiB.
constexpr int kLargestHeapBlock = 32 << 20;
// Free memory at the top of the heap is kept up to this much.
constexpr int kKeptFreeTop = 64 << 20;
constexpr size_t kPageBytes = 4096;

}  // namespace

void KeepFreedBlocksForReuse() {
  (void)mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  (void)mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
  (void)mallopt(M_ARENA_MAX, 1);
}

HeapWarmer::HeapWarmer(size_t bytes) {
  // Taken and given back at once: the range stays in the heap, free, for whoever allocates next.
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  std::free(block);
  const uintptr_t first = (start + kPageBytes - 1) & ~(kPageBytes - 1);
  const uintptr_t end = (start + bytes) & ~(kPageBytes - 1);
  if (end <= first) return;
  worker_ = std::thread([first, end] {
    // The kernel faults the pages in without writing them, so that blocks other threads take
    // there meanwhile keep what they wrote.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  });
}

HeapWarmer::~HeapWarmer() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace os
