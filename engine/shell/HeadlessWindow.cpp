/*
 * Hosts the shell dialogs over a plain 640 by 480 window without the engine. The window procedure
 * has no object of its own, so it reaches the dialogs through a file-wide pointer, which is set
 * and cleared on the window thread.
 */
#include "engine/shell/HeadlessWindow.h"

#include "engine/commands/EditInput.h"
#include "engine/script/MainWindowRequest.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

constexpr const char* kClassName = "kvr-headless";
constexpr uint32_t kCommandSave = 100;
constexpr uint32_t kCommandLoad = 101;

// The window whose main window is being served (one at a time).
ShellDialogs* gDialogs = nullptr;

}  // namespace

intptr_t HeadlessWindow::Procedure(ui::Hwnd window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  const auto code = static_cast<uint32_t>(wParam);
  if (message == ui::WM_USER && gDialogs != nullptr && gDialogs->Serve(code, lParam, window)) {
    return 0;
  }
  if (message == ui::WM_USER && ServeInputRequest(code, lParam, window)) return 0;
  // The command is in the low word alone: a wParam of 0x10064 gives 100 and opens the save dialog.
  const uint32_t command = ui::LowWord(wParam);
  if (message == ui::WM_COMMAND && gDialogs != nullptr &&
      (command == kCommandSave || command == kCommandLoad)) {
    gDialogs->OpenSlotDialog(command == kCommandSave, window);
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
      }) {
  dialogs_ = std::make_unique<ShellDialogs>(windows_.System(), ShellDialogs::GameSource{});
  windows_.System().RunOnWindowThread([this] {
    gDialogs = dialogs_.get();
    return intptr_t{0};
  });
}

HeadlessWindow::~HeadlessWindow() {
  // Clears the pointer before the members are destroyed, so a message arriving during teardown
  // finds null and not dialogs that are gone.
  windows_.System().RunOnWindowThread([] {
    gDialogs = nullptr;
    return intptr_t{0};
  });
}

void HeadlessWindow::Connect(ShellDialogs::GameSource game) {
  // The lambda holds game by reference, so this relies on RunOnWindowThread returning only once it
  // has run.
  windows_.System().RunOnWindowThread([this, &game] {
    dialogs_->Connect(std::move(game));
    return intptr_t{0};
  });
}
