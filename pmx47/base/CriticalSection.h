#pragma once

#include <mutex>

// The class library's lock: recursive (the owning thread may enter again) and usable from the
// moment it is constructed. Initialize is kept for callers that call it; locking never depends
// on it. Also meets BasicLockable, so std::lock_guard<CriticalSection> works.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Initialize() {}
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  [[nodiscard]] bool TryEnter() { return mutex_.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};
