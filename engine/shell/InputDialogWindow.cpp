/*
 * Shows the texts of an input request in one of two forms, a single text field or a pair of name
 * fields, and writes the player's entries back on OK. Run picks the template and blocks in the
 * modal loop, where Init fills the controls and Command handles the buttons.
 */
#include "engine/shell/InputDialogWindow.h"

#include "engine/commands/InputDialogRequest.h"
#include "platform/ui/ControlTypes.h"

namespace ui = kvr::ui;

namespace {

// Where the text-input dialog keeps the width option and the field's length limit.
constexpr size_t kLimitInt = 0;
constexpr size_t kSecondLimitInt = 1;
constexpr size_t kWidthInt = 2;

}  // namespace

int32_t InputDialogWindow::TextTemplateId(int32_t widthOption) {
  if (widthOption == 0) return 123;
  return widthOption == 1 ? 122 : 106;
}

bool InputDialogWindow::Run(ui::Hwnd owner) {
  // Reset first, so that a cancelled run does not report the acceptance of an earlier one.
  accepted_ = false;
  const int32_t templateId =
      nameEntry_ ? kNameTemplateId : TextTemplateId(request_.ints[kWidthInt]);
  (void)RunTemplate(templateId, owner);
  request_.open = false;
  return accepted_;
}

// A field with its text and its length limit (0 leaves the control's own limit).
void InputDialogWindow::SetField(int32_t id, size_t text, size_t limit) {
  SetItemText(id, request_.strings[text]);
  (void)SendItem(id, ui::EM_LIMITTEXT, static_cast<uintptr_t>(request_.ints[limit]), 0);
}

void InputDialogWindow::Init() {
  system_.SetWindowText(dialog_, request_.strings[0]);
  // The string slots depend on the form: title and two fields for names; title, label, field, OK
  // and Cancel captions for a text.
  if (nameEntry_) {
    SetField(kEditId, 1, kLimitInt);
    SetField(kSecondEditId, 2, kSecondLimitInt);
  } else {
    SetItemText(kLabelId, request_.strings[1]);
    SetField(kEditId, 2, kLimitInt);
    SetItemText(ui::IDOK, request_.strings[3]);
    SetItemText(ui::IDCANCEL, request_.strings[4]);
  }
  request_.open = true;
}

void InputDialogWindow::Command(uint32_t id, uint32_t /*notification*/) {
  if (id == ui::IDOK) {
    if (nameEntry_) {
      request_.strings[1] = ItemText(kEditId);
      request_.strings[2] = ItemText(kSecondEditId);
    } else {
      // Slot 1 holds the label in this form, so the entry goes back to slot 2.
      request_.strings[2] = ItemText(kEditId);
    }
    accepted_ = true;
    End(ui::IDOK);
  } else if (id == ui::IDCANCEL) {
    End(ui::IDCANCEL);
  }
}
