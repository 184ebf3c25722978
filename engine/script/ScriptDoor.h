#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/script/ExecuteResult.h"

// The one door into what the script thread owns (the script table, the variables and what they
// hold: sounds, fonts, sprites, files). Another thread (a dialog page, a menu handler, the slot
// dialog, the debugger window) never touches those: it posts a request, which the thread that
// runs scripts carries out between two statements, and also while it waits inside a statement
// (for a box, a dialog, a time or a sound) when the request runs no script. While no thread runs
// scripts a change is carried out at once on the poster's thread, one at a time: nobody else
// touches the script side then. A poster that needs the answer waits for it with a bound, and
// shutdown cancels every request that is still waiting.
class ScriptDoor {
 public:
  enum class Status { kWaiting, kDone, kCancelled };

  // What became of one request.
  class Ticket {
   public:
    Status GetStatus() const { return status_.load(std::memory_order_acquire); }

   private:
    friend class ScriptDoor;
    std::atomic<Status> status_{Status::kWaiting};
  };
  using TicketPtr = std::shared_ptr<const Ticket>;

  ScriptDoor() = default;
  ScriptDoor(const ScriptDoor&) = delete;
  ScriptDoor& operator=(const ScriptDoor&) = delete;

  // Any thread. A change of the script side's values; it runs no script.
  TicketPtr Post(std::function<void()> change);
  // Any thread. A call that runs script functions: carried out only between two statements, and
  // cancelled while no thread runs scripts. Its result may ask for a script switch.
  TicketPtr PostCall(std::function<ExecuteResult()> call);
  // Waits at most `limit` for the request; true when it was carried out. `whileWaiting` is called
  // every few milliseconds meanwhile (the window thread serves the script thread's sends there,
  // so that neither waits for the other).
  bool Wait(const Ticket& ticket, std::chrono::milliseconds limit,
            const std::function<void()>& whileWaiting = {});
  // Posts a question (a change that reads) and waits for its answer as Wait does; nothing when
  // the answer did not come in time or the request was cancelled.
  template <typename T>
  std::optional<T> Ask(std::function<T()> question, std::chrono::milliseconds limit,
                       const std::function<void()>& whileWaiting = {}) {
    // Shared with the request, which may still run after a wait that gave up.
    auto answer = std::make_shared<std::optional<T>>();
    const TicketPtr ticket =
        Post([question = std::move(question), answer] { *answer = question(); });
    if (!Wait(*ticket, limit, whileWaiting)) return std::nullopt;
    return std::move(*answer);
  }

  // The thread that runs scripts. True when a request waits: one relaxed load for the run loop.
  bool Pending() const { return pending_.load(std::memory_order_relaxed); }
  // Between two statements: carries out the waiting requests in order, until none is left or a
  // call asks for a script switch (answered as SwitchScript; the rest wait for the next turn).
  ExecuteResult ServeBetweenStatements();
  // Inside a statement that waits: carries out the waiting changes (calls wait for the loop).
  void ServeInWait();
  // Waits for the time, carrying out changes as they come: a statement that waits for a time or
  // a sound sleeps here.
  void WaitFor(std::chrono::milliseconds time);

  // Held by the thread that runs scripts for as long as it may run them: requests posted
  // meanwhile wait for it. Nested holds count as one. When the last hold goes, the changes still
  // waiting are carried out and the calls cancelled.
  class Serving {
   public:
    explicit Serving(ScriptDoor& door) : door_(door) { door_.BeginServing(); }
    ~Serving() { door_.EndServing(); }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

   private:
    ScriptDoor& door_;
  };

  // Shutdown: cancels every waiting request, and every later one until Reopen.
  void Close();
  // Open again with nothing waiting (a new run, tests).
  void Reopen();

 private:
  struct Request {
    std::function<ExecuteResult()> work;
    bool call = false;
    std::shared_ptr<Ticket> ticket;
  };

  TicketPtr Enqueue(std::function<ExecuteResult()> work, bool call);
  // Carries out a request that nobody serves, on this thread.
  void CarryOutHere(Request& request);
  // The first waiting request, calls included or not; nothing when none.
  std::optional<Request> Take(bool calls);
  bool HasChangeLocked() const;
  void Finish(Request& request, Status status);
  void BeginServing();
  void EndServing();

  mutable std::mutex mutex_;
  // Notified when a request comes, finishes or is cancelled.
  std::condition_variable changed_;
  std::deque<Request> queue_;
  std::atomic<bool> pending_{false};
  int holds_ = 0;
  std::thread::id server_;
  bool closed_ = false;
  // Held while a change is carried out on the poster's thread; a thread that begins to serve
  // waits for it. Recursive: such a change may post another.
  std::recursive_mutex here_;
};
