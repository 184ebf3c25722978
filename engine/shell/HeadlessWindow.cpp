#include "engine/shell/HeadlessWindow.h"

#include <future>

#include "engine/commands/EditInput.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

constexpr const char* kClassName = "kvr-headless";

}  // namespace

intptr_t HeadlessWindow::Procedure(ui::Hwnd window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  if (message == ui::WM_USER && ServeInputRequest(static_cast<uint32_t>(wParam), lParam, window)) {
    return 0;
  }
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

HeadlessWindow::HeadlessWindow() {
  // The window thread is the one that makes the system and runs its loop.
  std::promise<void> ready;
  thread_ = std::thread([this, &ready] {
    system_ = std::make_unique<ui::WindowSystem>(host_);
    ui::WindowSystem::SetCurrent(system_.get());
    InstallResources();
    system_->RegisterClass(kClassName, &Procedure);
    ui::WindowCreate create;
    create.className = kClassName;
    create.title = kClassName;
    create.width = 640;
    create.height = 480;
    mainWindow_ = system_->CreateWindow(create);
    ready.set_value();
    system_->RunBlockingLoop();
  });
  ready.get_future().wait();
}

HeadlessWindow::~HeadlessWindow() {
  system_->PostQuitMessage(0);
  thread_.join();
  ui::WindowSystem::SetCurrent(nullptr);
  system_.reset();
}
