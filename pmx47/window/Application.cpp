/*
 * Registers the main window class, opens dialogs and runs the message loop on the current window
 * system. That system is looked up at each call, and a method that needs it reports failure when
 * there is none. Run installs PreTranslate as the message filter, which offers a message to the
 * modeless dialogs first and to the accelerator tables after them.
 */
#include "pmx47/window/Application.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

void Application::SetWindowClass(uint32_t style, WNDPROC proc, const std::string& className) {
  classStyle_ = style;
  proc_ = proc;
  className_ = className;
}

void Application::SetClassResources(uint32_t color, int menuId, uintptr_t icon,
                                    uintptr_t smallIcon) {
  // Keeps the three colour bytes: 0xFF123456 becomes 0x123456.
  backgroundColor_ = color & 0xFFFFFF;
  menuId_ = menuId;
  icon_ = icon;
  smallIcon_ = smallIcon;
}

bool Application::RegisterWindowClass() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  return system != nullptr && system->RegisterClass(className_, proc_);
}

intptr_t Application::DialogBox(int templateId, WNDPROC dialogProc) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return -1;
  return ui::DialogBox(*system, templateId, ownerWindow, dialogProc, 0);
}

HWND Application::CreateDialog(int templateId, WNDPROC dialogProc) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  const ui::DialogTemplate* dialog = ui::FindDialogTemplate(templateId);
  if (system == nullptr || dialog == nullptr) return 0;
  const auto create = [&] {
    const HWND window = ui::CreateDialogWindow(*system, *dialog, ownerWindow, dialogProc, 0, false);
    if (window != 0 && (dialog->style & ui::WS_VISIBLE) != 0) system->ShowWindow(window, true);
    return static_cast<intptr_t>(window);
  };
  // The window is created on the window thread: directly when already there, otherwise by handing
  // the lambda over and taking the handle back as its result. The lambda refers to locals, so it
  // must finish before this call returns.
  return static_cast<HWND>(system->IsWindowThread() ? create() : system->RunOnWindowThread(create));
}

bool Application::EndDialog(HWND dialog, intptr_t result) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  return system != nullptr && ui::EndDialog(*system, dialog, result);
}

bool Application::IsDialogMessage(HWND dialog, const ui::Msg& msg) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr || dialog == 0) return false;
  // A message for the dialog or one of its controls belongs to the dialog, which serves it.
  for (HWND at = msg.window; at != 0; at = system->GetParent(at)) {
    // The walk climbs from the message's window through its parents, so a control nested two
    // levels deep matches on the third look. The message is dispatched here, and true tells the
    // caller not to deliver it again.
    if (at == dialog) {
      system->DispatchMessage(msg);
      return true;
    }
  }
  return false;
}

bool Application::TranslateAccelerator(HWND window, const std::vector<Accelerator>& table,
                                       const ui::Msg& msg) {
  if (msg.message != ui::WM_KEYDOWN && msg.message != ui::WM_SYSKEYDOWN) return false;
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr || window == 0) return false;
  // The modifiers travel in the key message's lParam. They must match exactly: Ctrl+Shift with a
  // key does not trigger an entry for Ctrl with that key.
  const auto held =
      static_cast<uint32_t>(msg.lParam) & (ui::kModShift | ui::kModControl | ui::kModAlt);
  for (const Accelerator& entry : table) {
    if (entry.key == msg.wParam && entry.modifiers == held) {
      system->SendMessage(window, ui::WM_COMMAND, entry.command, 0);
      return true;
    }
  }
  return false;
}

bool Application::PreTranslate(const ui::Msg& msg) {
  // These point at handles kept elsewhere and are read anew for each message, so a dialog opened
  // or closed since is noticed without registering it again.
  for (const HWND* ref : dialogRefs) {
    if (ref != nullptr && *ref != 0 && IsDialogMessage(*ref, msg)) return true;
  }
  for (HWND dialog : dialogs) {
    if (dialog != 0 && IsDialogMessage(dialog, msg)) return true;
  }
  // Tables come last, so a key meant for a dialog's control does not also fire a command of the
  // window.
  for (int i = 0; i < kSlots; ++i) {
    if (acceleratorWindows[i] != 0 && !accelerators[i].empty() &&
        TranslateAccelerator(acceleratorWindows[i], accelerators[i], msg)) {
      return true;  // the first table that handles the key ends the search
    }
  }
  return false;
}

int Application::Run() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return -1;
  system->SetMessageFilter([this](const ui::Msg& msg) { return PreTranslate(msg); });
  const int code = system->Host().RunLoop(*system);
  // The filter captures this object, so it is removed as soon as the loop ends.
  system->SetMessageFilter(nullptr);
  BlockSystemKeys(true);
  return code;
}

bool Application::BlockSystemKeys(bool release) {
  // True means the state changed. From the unblocked start, false blocks and returns true, a
  // second false returns false, and true then unblocks.
  if (release != keysBlocked_) return false;
  keysBlocked_ = !release;
  return true;
}
