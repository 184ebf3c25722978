#pragma once

#include <cstdint>

#include "engine/shell/ModalDialog.h"

class InputDialogRequest;

// The text-input dialog (templates 123, 122 and 106: one field, its label and two buttons, in
// three widths) and the name-entry dialog (template 121: the family and the given name, and OK;
// only Escape cancels it). Opening shows the request's texts and marks the request open; OK
// copies the fields back into the request, Cancel leaves it as it was.
class InputDialogWindow final : public ModalDialog {
 public:
  static constexpr int32_t kEditId = 1001;
  static constexpr int32_t kSecondEditId = 1076;
  static constexpr int32_t kLabelId = 1003;
  static constexpr int32_t kNameTemplateId = 121;

  // The text-input template of a width option: 0 narrow, 1 middle, any other wide.
  static int32_t TextTemplateId(int32_t widthOption);

  InputDialogWindow(kvr::ui::WindowSystem& system, InputDialogRequest& request, bool nameEntry)
      : ModalDialog(system), request_(request), nameEntry_(nameEntry) {}

  // Runs the dialog over `owner`; true when the player accepted it.
  bool Run(kvr::ui::Hwnd owner);

 private:
  void Init() override;
  void Command(uint32_t id, uint32_t notification) override;
  void SetField(int32_t id, size_t text, size_t limit);

  InputDialogRequest& request_;
  bool nameEntry_;
  bool accepted_ = false;
};
