#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptDoor.h"
#include "tests/support/WaitUntil.h"

namespace {

using Status = ScriptDoor::Status;

// Nobody runs scripts: a change is carried out at once on the poster's thread, and a call that
// needs the run loop is cancelled, so that nobody waits for it.
TEST(ScriptDoorTest, WithoutAServerAChangeRunsAtOnceAndACallIsCancelled) {
  ScriptDoor door;
  int changed = 0;
  const auto change = door.Post([&] { ++changed; });
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(change->GetStatus(), Status::kDone);
  EXPECT_FALSE(door.Pending());
  bool called = false;
  const auto call = door.PostCall([&] {
    called = true;
    return ExecuteResult::Next;
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(call->GetStatus(), Status::kCancelled);
  EXPECT_EQ(door.Ask<int>([] { return 42; }, std::chrono::milliseconds(0)), 42);
}

// The server's own posts: a change is carried out at once, a call waits for the run loop.
TEST(ScriptDoorTest, TheServersOwnChangeRunsAtOnce) {
  ScriptDoor door;
  const ScriptDoor::Serving serving(door);
  int changed = 0;
  (void)door.Post([&] { ++changed; });
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(door.Pending());
  (void)door.PostCall([] { return ExecuteResult::Next; });
  EXPECT_TRUE(door.Pending());
}

// The run loop serves in order and stops after a call that switches scripts; a wait inside a
// statement serves the changes only, leaving calls for the run loop.
TEST(ScriptDoorTest, TheRunLoopServesInOrderAndAWaitServesOnlyChanges) {
  ScriptDoor door;
  std::vector<std::string> done;
  std::vector<ScriptDoor::TicketPtr> tickets;
  {
    const ScriptDoor::Serving serving(door);
    // Queued as another thread would: served by the loop, not at once.
    std::thread poster([&] {
      tickets.push_back(door.PostCall([&] {
        done.push_back("switch");
        return ExecuteResult::SwitchScript;
      }));
      tickets.push_back(door.Post([&] { done.push_back("a"); }));
      tickets.push_back(door.PostCall([&] {
        done.push_back("call");
        return ExecuteResult::Next;
      }));
      tickets.push_back(door.Post([&] { done.push_back("b"); }));
    });
    poster.join();
    EXPECT_TRUE(door.Pending());
    door.ServeInWait();
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(door.Pending());
    EXPECT_EQ(door.ServeBetweenStatements(), ExecuteResult::SwitchScript);
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "switch"}));
    EXPECT_EQ(tickets[2]->GetStatus(), Status::kWaiting);
    EXPECT_EQ(door.ServeBetweenStatements(), ExecuteResult::Next);
    EXPECT_FALSE(door.Pending());
  }
  EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "switch", "call"}));
  for (const auto& ticket : tickets) EXPECT_EQ(ticket->GetStatus(), Status::kDone);
}

// When the thread stops running scripts, the changes still waiting are carried out and the
// calls cancelled; later posts are carried out on the poster's thread again.
TEST(ScriptDoorTest, TheServersEndCarriesOutChangesAndCancelsCalls) {
  ScriptDoor door;
  int changed = 0;
  ScriptDoor::TicketPtr call;
  ScriptDoor::TicketPtr change;
  {
    const ScriptDoor::Serving outer(door);
    {
      // A nested hold (the script chain inside the thread's run) is the same server.
      const ScriptDoor::Serving inner(door);
    }
    std::thread poster([&] {
      call = door.PostCall([] { return ExecuteResult::Next; });
      change = door.Post([&] { ++changed; });
    });
    poster.join();
    EXPECT_EQ(changed, 0);
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(change->GetStatus(), Status::kDone);
  EXPECT_EQ(call->GetStatus(), Status::kCancelled);
  (void)door.Post([&] { ++changed; });
  EXPECT_EQ(changed, 2);
}

// Shutdown cancels what waits and what comes later, and a waiting poster goes at once.
TEST(ScriptDoorTest, CloseCancelsWaitingAndLaterRequestsUntilReopened) {
  ScriptDoor door;
  const ScriptDoor::Serving serving(door);
  int changed = 0;
  ScriptDoor::TicketPtr waiting;
  bool answered = true;
  std::thread poster([&] {
    waiting = door.Post([&] { ++changed; });
    // Released by Close long before this limit.
    answered = door.Wait(*waiting, std::chrono::minutes(5));
  });
  ASSERT_TRUE(WaitUntil([&] { return door.Pending(); }));
  door.Close();
  poster.join();
  EXPECT_FALSE(answered);
  EXPECT_EQ(waiting->GetStatus(), Status::kCancelled);
  EXPECT_EQ(door.Post([&] { ++changed; })->GetStatus(), Status::kCancelled);
  door.ServeInWait();
  EXPECT_EQ(changed, 0);
  door.Reopen();
  EXPECT_EQ(door.Post([&] { ++changed; })->GetStatus(), Status::kDone);
  EXPECT_EQ(changed, 1);
}

// An answer that does not come in time: the poster gives up, and the question still runs later
// without harm (its answer is kept by the request, not by the poster).
TEST(ScriptDoorTest, AnAskThatIsNotServedInTimeGivesNothing) {
  ScriptDoor door;
  const ScriptDoor::Serving serving(door);
  std::optional<std::string> answer = std::string("unset");
  int waited = 0;
  std::thread poster([&] {
    answer = door.Ask<std::string>([] { return std::string("late"); },
                                   std::chrono::milliseconds(20), [&] { ++waited; });
  });
  poster.join();
  EXPECT_FALSE(answer.has_value());
  EXPECT_GT(waited, 0);
  EXPECT_EQ(door.ServeBetweenStatements(), ExecuteResult::Next);
}

}  // namespace
