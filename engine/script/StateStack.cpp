#include "engine/script/StateStack.h"

#include "engine/script/ArgumentValue.h"
#include "engine/script/RuntimeError.h"

void StateRecord::SetFromReturn(const ArgumentValue& a) {
  SetReturned(a.Type(), a.intValue, a.boolValue, a.floatValue, &a.stringValue);
}

void StateRecord::SetReturned(int type, int32_t i, bool status, float f, const std::string* text) {
  using VT = spt::ValueType;
  resultInt = type == static_cast<int>(VT::Int) ? i : 0;
  resultStatus = type == static_cast<int>(VT::Bool) ? status : false;
  resultFloat = type == static_cast<int>(VT::Float) ? f : 0.0f;
  if (type == static_cast<int>(VT::String) && text != nullptr)
    resultString = *text;
  else
    resultString.clear();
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
