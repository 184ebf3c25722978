#include "platform/ui/WindowThread.h"

#include <future>

namespace kvr::ui {

WindowThread::WindowThread(WindowHost& host, const std::function<void(WindowSystem&)>& setUp) {
  // The window thread is the one that makes the system and runs its loop.
  std::promise<void> ready;
  thread_ = std::thread([this, &host, &setUp, &ready] {
    system_ = std::make_unique<WindowSystem>(host);
    WindowSystem::SetCurrent(system_.get());
    setUp(*system_);
    ready.set_value();
    system_->RunBlockingLoop();
  });
  ready.get_future().wait();
}

WindowThread::~WindowThread() {
  system_->PostQuitMessage(0);
  thread_.join();
  WindowSystem::SetCurrent(nullptr);
  system_.reset();
}

}  // namespace kvr::ui
