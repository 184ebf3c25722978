#include "platform/os/HeapReuse.h"

#include <malloc.h>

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
  worker_ = std::thread([bytes] {
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    // One write a page makes it resident; volatile, so that the writes are not dropped with the
    // block they go to.
    auto* bytesOf = static_cast<volatile char*>(block);
    for (size_t at = 0; at < bytes; at += kPageBytes) bytesOf[at] = 0;
    std::free(block);
  });
}

HeapWarmer::~HeapWarmer() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace os
