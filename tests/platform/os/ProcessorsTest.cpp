// Whether start-up runs workers beside itself follows the processors the process may use, as
// `taskset` or a container's processor set leaves them.
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/os/Processors.h"

namespace {

TEST(ProcessorsTest, OneAllowedProcessorIsNotSeveral) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const bool pinned = os::MoreThanOneProcessor();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_FALSE(pinned);
  EXPECT_EQ(os::MoreThanOneProcessor(), CPU_COUNT(&all) > 1);
}

}  // namespace
