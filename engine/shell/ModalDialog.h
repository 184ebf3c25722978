#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"

// The text of a control as the control keeps it (an edit field's content, a button's caption),
// through WM_SETTEXT and WM_GETTEXT.
inline void SetControlText(kvr::ui::WindowSystem& system, kvr::ui::Hwnd control,
                           const std::string& text) {
  (void)system.SendMessage(control, kvr::ui::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
}
inline std::string ControlText(kvr::ui::WindowSystem& system, kvr::ui::Hwnd control) {
  std::string text(static_cast<size_t>(system.SendMessage(control, kvr::ui::WM_GETTEXTLENGTH, 0, 0)),
                   '\0');
  const intptr_t copied = system.SendMessage(control, kvr::ui::WM_GETTEXT, text.size() + 1,
                                             reinterpret_cast<intptr_t>(text.data()));
  text.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
  return text;
}

// What the engine's small modal dialogs share: a dialog made from a template and run modally on
// the window thread, whose procedure hands WM_INITDIALOG and the controls' commands to the
// object that runs it. The dialog is centred on the screen when it opens.
class ModalDialog {
 public:
  explicit ModalDialog(kvr::ui::WindowSystem& system) : system_(system) {}
  virtual ~ModalDialog() = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

 protected:
  // Runs the dialog of the template over `owner` until it ends; answers its result (IDCANCEL
  // when nobody could answer it, -1 when it could not be made).
  intptr_t RunTemplate(int32_t templateId, kvr::ui::Hwnd owner) {
    return kvr::ui::DialogBox(system_, templateId, owner, &Procedure,
                              reinterpret_cast<intptr_t>(this));
  }
  virtual void Init() = 0;
  // WM_COMMAND from a control (IDOK for Enter, IDCANCEL for Escape).
  virtual void Command(uint32_t id, uint32_t notification) = 0;

  kvr::ui::Hwnd Item(int32_t id) const { return system_.GetDlgItem(dialog_, id); }
  intptr_t SendItem(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return system_.SendMessage(Item(id), message, wParam, lParam);
  }
  void SetItemText(int32_t id, const std::string& text) { SetControlText(system_, Item(id), text); }
  std::string ItemText(int32_t id) { return ControlText(system_, Item(id)); }
  void End(intptr_t result) { (void)kvr::ui::EndDialog(system_, dialog_, result); }

  kvr::ui::WindowSystem& system_;
  kvr::ui::Hwnd dialog_ = 0;

 private:
  static intptr_t Procedure(kvr::ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
    kvr::ui::WindowSystem& system = *kvr::ui::WindowSystem::Current();
    auto* self = reinterpret_cast<ModalDialog*>(
        message == kvr::ui::WM_INITDIALOG ? lParam : kvr::ui::DialogParam(system, dialog));
    if (self == nullptr) return 0;
    switch (message) {
      case kvr::ui::WM_INITDIALOG:
        self->dialog_ = dialog;
        kvr::ui::CentreWindow(self->system_, dialog, 0);
        self->Init();
        return 1;
      case kvr::ui::WM_COMMAND:
        self->Command(static_cast<uint32_t>(kvr::ui::LowWord(wParam)),
                      static_cast<uint32_t>(kvr::ui::HighWord(wParam)));
        return 1;
      default:
        return 0;
    }
  }
};
