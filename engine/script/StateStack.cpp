/*
 * Holds the slow paths of the result queue: the growth of a full ring and the fatal error for an
 * empty one.
 */
#include "engine/script/StateStack.h"

#include "engine/script/ArgumentValue.h"
#include "engine/script/RuntimeError.h"

void StateRecord::SetFromReturn(const ArgumentValue& a) {
  SetReturned(a.Type(), a.intValue, a.boolValue, a.floatValue, &a.stringValue);
}

void StateStack::PushGrowing() {
  if (count_ >= kMaxQueued) FatalRuntimeError("%s", Msg(RuntimeMessage::QueueFull));
  std::vector<StateRecord> larger(ring_.empty() ? 16 : ring_.size() * 2);
  // With 16 slots and head_ at 5, slots 5 to 15 and then 0 to 4 land in 0 to 15.
  for (size_t k = 0; k < count_; ++k)
    larger[k] = std::move(ring_[(head_ + k) & (ring_.size() - 1)]);
  ring_ = std::move(larger);
  capacity_ = ring_.size();
  head_ = 0;
  Push();
}

void StateStack::QueueEmpty() {
  FatalRuntimeError("%s", Msg(RuntimeMessage::QueueEmpty));
}
