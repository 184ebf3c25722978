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
constexpr size_t kHugePageBytes = 2 << 20;
// The part of the heap laid on huge pages: the start's and the first scenes' blocks, below the
// largest heap block.
constexpr size_t kHugeAdvisedBytes = 30 << 20;

// Taken once and never written: the heap below the first huge page's boundary (volatile: the
// block is really taken).
void* volatile gBelowHugePages = nullptr;

// Asks for huge pages under the next kHugeAdvisedBytes of the heap: a first touch then faults in
// 2 MiB at once instead of 4 KiB (a picture of 640 × 480 is 300 faults of tens of microseconds
// each on a virtual machine, against one). Nothing is made resident: the block is only taken to
// learn where the heap grows, and given back to its top, where the next blocks land. The heap
// below the first boundary stays taken by one block that is never written, so that the next
// blocks start on huge pages instead of filling up to 2 MiB of small pages first (its one page of
// bookkeeping is all it holds).
void AdviseHugePages() {
  void* block = std::malloc(kHugeAdvisedBytes);
  if (block == nullptr) return;
  const auto at = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (at + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t last = (at + kHugeAdvisedBytes) & ~(kHugePageBytes - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  std::free(block);
  // The allocator's own words before each block (tens of bytes) end the block short of the line.
  constexpr uintptr_t kBookkeeping = 64;
  if (last > first && first - at > kPageBytes)
    gBelowHugePages = std::malloc(first - at - kBookkeeping);
}

}  // namespace

void KeepFreedBlocksForReuse() {
  (void)mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  (void)mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
  (void)mallopt(M_ARENA_MAX, 1);
  AdviseHugePages();
}

}  // namespace os
