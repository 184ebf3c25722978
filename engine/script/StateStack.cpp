#include "engine/script/StateStack.h"

#include "engine/script/ArgumentValue.h"
#include "engine/script/RuntimeError.h"

void StateRecord::SetFromReturn(const ArgumentValue& a) {
  SetReturned(a.Type(), a.intValue, a.boolValue, a.floatValue, &a.stringValue);
}

void StateStack::Push() {
  if (queue_.size() >= kMaxQueued) FatalRuntimeError("%s", Msg(RuntimeMessage::QueueFull));
  queue_.push_back(current);
}

void StateStack::Pop() {
  if (queue_.empty()) FatalRuntimeError("%s", Msg(RuntimeMessage::QueueEmpty));
  current = std::move(queue_.front());
  queue_.pop_front();
}
