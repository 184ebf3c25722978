#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// Faults this thread takes writing every page of a new mapping of `bytes` on small pages, apart
// from the heap: the measure sees each fault.
long FaultsOfASmallPagedMapping(size_t bytes) {
  void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return -1;
  (void)madvise(mapping, bytes, MADV_NOHUGEPAGE);
  const long before = ThreadFaults();
  auto* bytesOf = static_cast<volatile char*>(mapping);
  for (size_t at = 0; at < bytes; at += 4096) bytesOf[at] = 1;
  const long faults = ThreadFaults() - before;
  munmap(mapping, bytes);
  return faults;
}

// Whether the system lays memory that asks for them on huge pages.
bool HugePagesOffered() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  const std::string text{std::istreambuf_iterator<char>(setting), {}};
  return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

// A worker builds something of many small blocks (the shader compiler) and gives it all back
// while the game's thread runs; the game's next picture-sized blocks land on those pages, already
// resident: writing them takes almost no faults, where fresh ones take one a page.
TEST(HeapReuseTest, TheGameThreadsBlocksLandOnPagesAWorkerGaveBack) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizers bring their own allocator";
  constexpr size_t kPicture = 1u << 20;  // 256 pages
  os::KeepFreedBlocksForReuse();
  std::promise<void> givenBack;
  long reusedFaults = 0, freshFaults = 0;
  std::thread game([&, ready = givenBack.get_future()] {
    // The thread has its heap from its first block on (volatile: the block is really taken).
    void* volatile first = std::malloc(64);
    ready.wait();
    reusedFaults = FaultsOfANewBlock(kPicture);
    // Fresh small pages fault in one by one: the count above is the reuse, not a measure that
    // cannot see faults.
    freshFaults = FaultsOfASmallPagedMapping(kPicture);
    std::free(first);
  });
  std::thread worker([] {
    std::vector<void*> blocks;
    for (size_t taken = 0; taken < 4 * kPicture; taken += 4096) {
      auto* block = static_cast<volatile char*>(std::malloc(4000));
      block[0] = 1;
      block[3999] = 1;
      blocks.push_back(const_cast<char*>(block));
    }
    for (void* block : blocks) std::free(block);
  });
  worker.join();
  givenBack.set_value();
  game.join();
  EXPECT_LT(reusedFaults, 32);
  EXPECT_GT(freshFaults, 128);
}

// The first scene's blocks that find no freed ones fault in as they are first written: on huge
// pages, a picture-sized block takes a few faults instead of one a page.
TEST(HeapReuseTest, TheFirstScenesBlocksFaultInOnHugePages) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizers bring their own allocator";
  if (!HugePagesOffered()) GTEST_SKIP() << "the system offers no huge pages";
  constexpr size_t kPicture = 4u << 20;  // 1024 small pages, 2 huge ones
  os::KeepFreedBlocksForReuse();
  EXPECT_LT(FaultsOfANewBlock(kPicture), 16);
  EXPECT_LT(FaultsOfANewBlock(3 * kPicture), 32);
  EXPECT_GT(FaultsOfASmallPagedMapping(kPicture), 512);
}

}  // namespace
