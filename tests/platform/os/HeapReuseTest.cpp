#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "platform/os/HeapReuse.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

// Page faults this thread has taken so far.
long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Faults this thread takes writing every page of a new block of `bytes`.
long FaultsOfANewBlock(size_t bytes) {
  const long before = ThreadFaults();
  auto* block = static_cast<volatile char*>(std::malloc(bytes));
  if (block == nullptr) return -1;
  for (size_t at = 0; at < bytes; at += 4096) block[at] = 1;
  const long faults = ThreadFaults() - before;
  std::free(const_cast<char*>(block));
  return faults;
}

// The game's thread is running, and has taken memory, before the warmer starts (as in the
// engine); its first scene's blocks must still land on the pages the warmer made resident:
// writing a picture-sized block then takes almost no faults, where a fresh one takes one a page.
TEST(HeapReuseTest, TheGameThreadsBlocksLandOnPagesTheWarmerMadeResident) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizers bring their own allocator";
  constexpr size_t kPicture = 4u << 20;  // 1024 pages
  os::KeepFreedBlocksForReuse();
  std::promise<void> warmed;
  long warmFaults = 0, freshFaults = 0;
  std::thread game([&, ready = warmed.get_future()] {
    // The thread has its heap from its first block on (volatile: the block is really taken).
    void* volatile first = std::malloc(64);
    ready.wait();
    warmFaults = FaultsOfANewBlock(kPicture);
    // A block larger than all the heap holds faults in page by page: the count above is the
    // warmer's work, not a measure that cannot see faults.
    freshFaults = FaultsOfANewBlock(6 * kPicture);
    std::free(first);
  });
  { const os::HeapWarmer warmer(3 * kPicture); }
  warmed.set_value();
  game.join();
  EXPECT_LT(warmFaults, 64);
  EXPECT_GT(freshFaults, 512);
}

}  // namespace
