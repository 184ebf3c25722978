#include "engine/script/StateStack.h"

#include "engine/script/ArgumentValue.h"
#include "engine/script/RuntimeError.h"

void StateRecord::SetFromReturn(const ArgumentValue& a) {
  SetReturned(a.Type(), a.intValue, a.boolValue, a.floatValue, &a.stringValue);
}

namespace {

// Record `to` takes the values of `from`; its string takes `from`'s (`from` is free after it and
// keeps a buffer for a later record). Most records hold no string: those copy three words.
void TakeRecord(StateRecord& to, StateRecord& from, bool fromIsFree) {
  to.resultInt = from.resultInt;
  to.resultStatus = from.resultStatus;
  to.resultFloat = from.resultFloat;
  if (to.resultString.empty() && from.resultString.empty()) return;
  if (fromIsFree)
    to.resultString.swap(from.resultString);
  else
    to.resultString = from.resultString;
}

}  // namespace

void StateStack::Push() {
  if (count_ >= kMaxQueued) FatalRuntimeError("%s", Msg(RuntimeMessage::QueueFull));
  if (count_ == ring_.size()) Grow();
  TakeRecord(ring_[(head_ + count_) & (ring_.size() - 1)], current, /*fromIsFree=*/false);
  ++count_;
}

void StateStack::Pop() {
  if (count_ == 0) FatalRuntimeError("%s", Msg(RuntimeMessage::QueueEmpty));
  TakeRecord(current, ring_[head_], /*fromIsFree=*/true);
  head_ = (head_ + 1) & (ring_.size() - 1);
  --count_;
}

void StateStack::Grow() {
  std::vector<StateRecord> larger(ring_.empty() ? 16 : ring_.size() * 2);
  for (size_t k = 0; k < count_; ++k)
    larger[k] = std::move(ring_[(head_ + k) & (ring_.size() - 1)]);
  ring_ = std::move(larger);
  head_ = 0;
}
