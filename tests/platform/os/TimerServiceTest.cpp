/*
 * Moves a manually driven clock with Advance, so every time in these tests is exact and nothing
 * waits on a real clock. The callbacks change plain local variables, and the checks read them as
 * soon as Advance returns. Together the tests fix the order of calls, what counts as an empty
 * timer, what a callback may do to timers, and which service Timers() gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/os/TimerService.h"

namespace os {
namespace {

using Drive = TimerService::Drive;

TEST(TimerServiceTest, ManualDriveRunsDueCallbacksInTimeOrder) {
  TimerService timers(Drive::kManual);
  std::vector<std::pair<uint64_t, std::string>> log;
  const uint32_t fast = timers.Start(100, [&] { log.emplace_back(timers.Now(), "fast"); });
  const uint32_t slow = timers.Start(250, [&] { log.emplace_back(timers.Now(), "slow"); });
  ASSERT_NE(fast, 0u);
  ASSERT_NE(slow, 0u);
  EXPECT_NE(fast, slow);
  timers.Advance(500);
  // Now() inside a callback gives that call's due time, not the 500 that Advance aims at. Both
  // timers are due at 500, and the fast one must come first.
  const std::vector<std::pair<uint64_t, std::string>> expected = {
      {100, "fast"}, {200, "fast"}, {250, "slow"}, {300, "fast"},
      {400, "fast"}, {500, "fast"}, {500, "slow"}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(timers.Now(), 500u);
}

TEST(TimerServiceTest, RefusesAnEmptyTimer) {
  TimerService timers(Drive::kManual);
  EXPECT_EQ(timers.Start(0, [] {}), 0u);
  EXPECT_EQ(timers.Start(10, {}), 0u);
  EXPECT_FALSE(timers.Kill(0));
  EXPECT_FALSE(timers.Kill(12345));
}

TEST(TimerServiceTest, ACallbackThatKillsItselfNeverRunsAgain) {
  TimerService timers(Drive::kManual);
  int ticks = 0;
  uint32_t id = 0;
  // The callback reads id by reference; it runs only in Advance, after Start's result has been
  // stored.
  id = timers.Start(100, [&] {
    if (++ticks == 3) {
      EXPECT_TRUE(timers.Kill(id));
    }
    EXPECT_TRUE(timers.InCallback());
  });
  timers.Advance(1000);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timers.IsActive(id));
  EXPECT_EQ(timers.ActiveCount(), 0u);
  EXPECT_FALSE(timers.InCallback());
}

TEST(TimerServiceTest, ACallbackMayKillAndStartOtherTimers) {
  TimerService timers(Drive::kManual);
  int second = 0;
  uint32_t other = timers.Start(100, [&] { ++second; });
  (void)timers.Start(50, [&] {
    // Clearing other makes this branch run once, so the call at 100 starts nothing more.
    if (other != 0) {
      timers.Kill(other);
      other = 0;
      (void)timers.Start(30, [&] { second += 10; });
    }
  });
  timers.Advance(120);  // 50: kill + start (due 80); 80: +10; 100: killed, nothing; 110: +10
  EXPECT_EQ(second, 20);
}

TEST(TimerServiceTest, NextDueTellsTheEarliestLiveTimer) {
  TimerService timers(Drive::kManual);
  EXPECT_FALSE(timers.NextDue().has_value());
  const uint32_t a = timers.Start(300, [] {});
  (void)timers.Start(500, [] {});
  EXPECT_EQ(timers.NextDue(), 300u);
  timers.Kill(a);
  EXPECT_EQ(timers.NextDue(), 500u);
}

TEST(TimerServiceTest, TheInstalledServiceIsTheOneEveryoneUses) {
  TimerService manual(Drive::kManual);
  // Taken before the switch, because SetTimers(nullptr) must bring back this same object.
  TimerService& before = Timers();
  SetTimers(&manual);
  EXPECT_EQ(&Timers(), &manual);
  SetTimers(nullptr);
  EXPECT_EQ(&Timers(), &before);
}

}  // namespace
}  // namespace os
