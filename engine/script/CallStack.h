#pragma once

#include <array>
#include <cstddef>

class Script;

// The scripts whose runs are open, the innermost last. Its frames are made once: a run's start
// and end store and drop one pointer, with no growth to check. Script thread only.
class CallStack {
 public:
  // A run starts only while the stack holds at most this many entries (257 nested runs).
  static constexpr size_t kMaxDepth = 256;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Script* operator[](size_t i) const { return frames_[i]; }
  Script* back() const { return frames_[size_ - 1]; }
  // The script that called the innermost run; there is one (the stack holds two or more).
  Script* Caller() const { return frames_[size_ - 2]; }
  const Script* const* begin() const { return frames_.data(); }
  const Script* const* end() const { return frames_.data() + size_; }

  // False (nothing pushed) when the stack is full: a run may not start.
  [[nodiscard]] bool Push(Script* script) {
    if (size_ > kMaxDepth) [[unlikely]]
      return false;
    frames_[size_++] = script;
    return true;
  }
  void Pop() { --size_; }
  void clear() { size_ = 0; }

 private:
  std::array<Script*, kMaxDepth + 1> frames_{};
  size_t size_ = 0;
};
