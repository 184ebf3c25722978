/*
 * Hands a named function to the script thread through a ScriptDoor and lets the poster ask later
 * how it went. Hand posts Run and keeps the ticket; on the script thread Run calls the beforehand
 * hook, RunFunction and the afterwards hook, then stores the outcome. GetOutcome asks the ticket
 * first and reads the stored outcome only once the call is done.
 */
#include "engine/script/HandedFunction.h"

#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"

std::shared_ptr<const HandedFunction> HandedFunction::Hand(ScriptDoor& door, std::string name,
                                                           Around around) {
  auto function = std::make_shared<HandedFunction>(std::move(name), std::move(around));
  // The request keeps the record alive until it has run, whoever still looks at it.
  function->ticket_ = door.PostCall([function] { return function->Run(); });
  return function;
}

HandedFunction::Outcome HandedFunction::GetOutcome() const {
  if (ticket_ == nullptr) return Outcome::kNotRun;
  switch (ticket_->GetStatus()) {
    case ScriptDoor::Status::kWaiting:
      return Outcome::kWaiting;
    case ScriptDoor::Status::kCancelled:
      return Outcome::kNotRun;
    case ScriptDoor::Status::kDone:
      break;
  }
  return outcome_.load(std::memory_order_acquire);
}

ExecuteResult HandedFunction::Run() {
  ExecuteResult result = ExecuteResult::Next;
  const bool allowed = !around_.beforehand || around_.beforehand();
  const Outcome outcome = allowed ? RunFunction(result) : Outcome::kSkipped;
  if (around_.afterwards) around_.afterwards(outcome);
  // The store comes after the afterwards hook, and its release pairs with the acquire in
  // GetOutcome.
  outcome_.store(outcome, std::memory_order_release);
  return result;
}

HandedFunction::Outcome HandedFunction::RunFunction(ExecuteResult& result) {
  ScriptRuntime& rt = Runtime();
  Script* s = name_.empty() ? nullptr : rt.scripts.Find(ScriptTable::KeyOf(name_));
  // A function that is already running is not entered a second time.
  if (s == nullptr || s->depth != 0) return Outcome::kSkipped;
  if (!rt.runningFlag.load(std::memory_order_relaxed)) return Outcome::kNotRun;
  // The former value is put back afterwards, so a flag that was already set stays set.
  const bool uninterruptible = rt.uninterruptible.load(std::memory_order_relaxed);
  rt.uninterruptible = true;
  s->current = 0;
  result = s->Run();
  rt.uninterruptible = uninterruptible;
  // A running flag that went off during the run means the function was cut short, not finished.
  return rt.runningFlag.load(std::memory_order_relaxed) ? Outcome::kReturned : Outcome::kNotRun;
}
