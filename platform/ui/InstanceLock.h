#pragma once

#include <string>

namespace kvr::ui {

// One running copy per game: an exclusive lock on a file named after the game title in the
// user's runtime folder. Held until destruction (or process end, which releases it too).
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process now holds the lock of the title; false when another process does.
  // `folder` overrides the lock folder (tests).
  [[nodiscard]] bool Acquire(const std::string& title, const std::string& folder = "");
  void Release();
  bool Held() const { return fd_ >= 0; }

  static std::string LockPath(const std::string& title, const std::string& folder);

 private:
  int fd_ = -1;
};

}  // namespace kvr::ui
