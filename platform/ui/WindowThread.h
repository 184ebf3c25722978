#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

// A window system served on a thread of its own, for runs without a display and for code that
// drives windows from another thread: the thread makes the system, runs `setUp` on it (classes
// and first windows) and serves its loop until this object goes. Current while it exists.
class WindowThread {
 public:
  WindowThread(WindowHost& host, const std::function<void(WindowSystem&)>& setUp);
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  WindowSystem& System() { return *system_; }

 private:
  std::unique_ptr<WindowSystem> system_;
  std::thread thread_;
};

}  // namespace kvr::ui
