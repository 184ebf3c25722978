#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/video/PixelStore.h"

namespace video {
namespace {

// The process's resident bytes, from /proc/self/statm.
size_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

TEST(PixelStoreTest, ANewStoreReadsZeroWithoutItsPagesBecomingResident) {
  constexpr uint32_t kSide = 4096;  // 64 MB of A8R8G8B8
  const size_t before = ResidentBytes();
  ASSERT_GT(before, 0u);
  std::optional<PixelStore> store = PixelStore::Create(Format::kA8R8G8B8, kSide, kSide);
  ASSERT_TRUE(store.has_value());
  const auto grown = static_cast<int64_t>(ResidentBytes()) - static_cast<int64_t>(before);
  // A pass that zeroes the bytes would make all 64 MB resident; a quarter leaves room for what
  // the allocator and other threads add meanwhile.
  EXPECT_LT(grown, static_cast<int64_t>(store->size() / 4));
  EXPECT_TRUE(store->StillZero());
  const PixelStore& read = *store;
  EXPECT_EQ(read.ReadArgb(0, 0), 0u);
  EXPECT_EQ(read.ReadArgb(kSide - 1, kSide - 1), 0u);
  EXPECT_EQ(read.ReadArgb(kSide / 2, kSide / 3), 0u);
}

TEST(PixelStoreTest, AWriteEndsStillZeroAndCopiesKeepEveryByte) {
  std::optional<PixelStore> store = PixelStore::Create(Format::kA8R8G8B8, 3, 2);
  ASSERT_TRUE(store.has_value());
  const PixelStore untouchedCopy = *store;
  EXPECT_TRUE(untouchedCopy.StillZero());
  store->WriteArgb(2, 1, 0x80402010u);
  EXPECT_FALSE(store->StillZero());
  PixelStore copy = *store;
  EXPECT_FALSE(copy.StillZero());
  EXPECT_EQ(copy.ReadArgb(2, 1), 0x80402010u);
  EXPECT_EQ(copy.ReadArgb(0, 0), 0u);
  copy.WriteArgb(0, 0, 0xFF000001u);
  EXPECT_EQ(store->ReadArgb(0, 0), 0u) << "the copy has bytes of its own";
  copy = untouchedCopy;
  EXPECT_TRUE(copy.StillZero());
  EXPECT_EQ(copy.ReadArgb(2, 1), 0u);
  // Mutable access hands out the bytes: the store can no longer vouch for them.
  PixelStore handed = untouchedCopy;
  (void)handed.data();
  EXPECT_FALSE(handed.StillZero());
}

}  // namespace
}  // namespace video
