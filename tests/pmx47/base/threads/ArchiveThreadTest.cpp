#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pmx47/base/File.h"
#include "tests/support/TempFolder.h"
#include "tools/PackWriter.h"

namespace {

// Two threads load from one archive at the same moment, as a stream refill on the timer thread
// does while the script thread loads pictures: every load must succeed.
TEST(ArchiveThreadTest, ConcurrentLoadsFromOneArchiveAllSucceed) {
  TempFolder folder;
  kvr::tools::PackWriter writer;
  for (int i = 0; i < 50; ++i) {
    std::string text = "entry " + std::to_string(i);
    ASSERT_TRUE(writer.Add("e" + std::to_string(i) + ".txt",
                           std::vector<uint8_t>(text.begin(), text.end()), i % 2 == 0));
  }
  const std::string archive = folder / "shared.pak";
  ASSERT_TRUE(writer.Write(archive));

  std::atomic<int> failures{0};
  auto load = [&](int seed) {
    File file;
    for (int round = 0; round < 200; ++round) {
      int i = (round * 7 + seed) % 50;
      std::string expected = "entry " + std::to_string(i);
      bool ok = (round % 2 == 0) ? file.LoadByName(archive, "E" + std::to_string(i) + ".TXT", true)
                                 : file.LoadByIndex(archive, i, true);
      if (!ok || std::string(reinterpret_cast<const char*>(file.GetData()),
                             static_cast<size_t>(file.GetDataSize())) != expected) {
        ++failures;
      }
    }
  };
  std::thread first(load, 1);
  std::thread second(load, 2);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
