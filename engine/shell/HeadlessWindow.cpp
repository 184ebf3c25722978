#include "engine/shell/HeadlessWindow.h"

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

HeadlessWindow::HeadlessWindow()
    : windows_(host_, [this](ui::WindowSystem& system) {
        InstallResources();
        system.RegisterClass(kClassName, &Procedure);
        ui::WindowCreate create;
        create.className = kClassName;
        create.title = kClassName;
        create.width = 640;
        create.height = 480;
        mainWindow_ = system.CreateWindow(create);
      }) {}
