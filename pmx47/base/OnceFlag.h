#pragma once

#include <atomic>

// A flag that is set when made (and may be set again) and that exactly one test consumes:
// TestAndClear answers whether it was set and clears it. Safe between threads.
class OnceFlag {
 public:
  bool TestAndClear() { return set_.exchange(false); }
  void Set() { set_ = true; }

 private:
  std::atomic<bool> set_{true};
};
