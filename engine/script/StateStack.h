#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"

class ArgumentValue;

// The result registers. The queue (StateStack.cpp) copies them field by field.
struct StateRecord {
  int32_t resultInt = 0;
  bool resultStatus = false;
  float resultFloat = 0.0f;
  std::string resultString;

  // The registers a returned value sets: its own type's register, the others cleared (`type`
  // is its value type, -1 for none).
  void SetFromReturn(const ArgumentValue& value);
  // The same for an int.
  void SetReturnedInt(int32_t i) {
    resultInt = i;
    resultStatus = false;
    resultFloat = 0.0f;
    if (!resultString.empty()) resultString.clear();
  }
  void SetReturned(int type, int32_t i, bool status, float f, const std::string* text) {
    using VT = spt::ValueType;
    resultInt = type == static_cast<int>(VT::Int) ? i : 0;
    resultStatus = type == static_cast<int>(VT::Bool) ? status : false;
    resultFloat = type == static_cast<int>(VT::Float) ? f : 0.0f;
    if (type == static_cast<int>(VT::String) && text != nullptr)
      resultString = *text;
    else
      resultString.clear();
  }
};

// The result registers (the current record) and the first-in, first-out queue of records that
// PushResults fills and each result-register operand takes back. Script thread only.
class StateStack {
 public:
  // Most records the queue holds; a script that pushes more without taking them back fails with
  // a runtime error instead of growing without bound.
  static constexpr size_t kMaxQueued = 1 << 16;

  StateRecord current;

  // Push and Pop run for every call whose result an expression reads: the common case (room in
  // the ring, no string to copy) is inline.
  void Push() {
    if (count_ == capacity_) return PushGrowing();
    TakeRecord(ring_[(head_ + count_) & (capacity_ - 1)], current, /*fromIsFree=*/false);
    ++count_;
  }
  // As Push, for the caller that takes the record back with the very next Pop, before anything
  // else reads or writes the registers (a statement that reads a call's result): into the empty
  // queue the record goes nowhere, as that Pop would only bring the same values back.
  void PushForNextPop() {
    if (count_ != 0) return Push();
    heldInRegisters_ = true;
  }
  // Moves the oldest record into the registers; the empty queue is a fatal runtime error.
  void Pop() {
    if (count_ == 0) {
      // The record PushForNextPop left in the registers.
      if (!heldInRegisters_) QueueEmpty();
      heldInRegisters_ = false;
      return;
    }
    TakeRecord(current, ring_[head_], /*fromIsFree=*/true);
    head_ = (head_ + 1) & (capacity_ - 1);
    --count_;
  }
  // Pop for the record that PushForNextPop left in the registers: true (the record taken back)
  // when that is the one to come back; false (nothing done) otherwise.
  bool TakeHeld() {
    if (!heldInRegisters_ || count_ != 0) return false;
    heldInRegisters_ = false;
    return true;
  }
  void Clear() {
    head_ = 0;
    count_ = 0;
    heldInRegisters_ = false;
  }
  size_t Size() const { return count_ + (heldInRegisters_ ? 1 : 0); }

 private:
  // Record `to` takes the values of `from`; its string takes `from`'s (`from` is free after it and
  // keeps a buffer for a later record). Most records hold no string: those copy three words.
  static void TakeRecord(StateRecord& to, StateRecord& from, bool fromIsFree) {
    to.resultInt = from.resultInt;
    to.resultStatus = from.resultStatus;
    to.resultFloat = from.resultFloat;
    if (to.resultString.empty() && from.resultString.empty()) return;
    if (fromIsFree)
      to.resultString.swap(from.resultString);
    else
      to.resultString = from.resultString;
  }
  // Push into a full ring: the bound checked, the ring doubled (a power of two), the queued
  // records first in order.
  [[gnu::noinline]] void PushGrowing();
  [[noreturn, gnu::noinline]] static void QueueEmpty();

  // A ring of records that keeps its size and its strings' buffers: a call's result that is
  // pushed and taken back at once allocates nothing. The queued ones are the `count_` from
  // `head_` on, wrapping.
  std::vector<StateRecord> ring_;
  size_t capacity_ = 0;  // ring_.size(), kept to spare the division its size takes
  size_t head_ = 0;
  size_t count_ = 0;
  bool heldInRegisters_ = false;  // see PushForNextPop
};

// The runtime's queue (Runtime().stateStack), for the code that the runtime's header cannot reach.
extern StateStack& gResultQueue;
