/*
 * Offers the request's strings in a drop-down list and leaves the chosen index in the request,
 * which is open only while the dialog runs.
 */
#include "engine/shell/ListChoiceDialog.h"

#include "engine/commands/DialogRequest.h"
#include "platform/ui/ControlTypes.h"

namespace ui = kvr::ui;

void ListChoiceDialog::Run(ui::Hwnd owner) {
  if (!request_.Open()) return;
  // Set beforehand, so the answer is already "none" if the dialog ends without a command.
  request_.chosenIndex = -1;
  (void)RunTemplate(kTemplateId, owner);
  request_.Close();
}

void ListChoiceDialog::Init() {
  for (const std::string& item : request_.items) {
    (void)SendItem(kListId, ui::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
  }
  system_.SetWindowText(dialog_, request_.caption);
  (void)SendItem(kListId, ui::CB_SETCURSEL, 0, 0);
}

void ListChoiceDialog::Command(uint32_t id, uint32_t /*notification*/) {
  if (id == ui::IDOK) {
    // The index matches the position in `items` only while the list keeps the order in which Init
    // added them.
    request_.chosenIndex = static_cast<int32_t>(SendItem(kListId, ui::CB_GETCURSEL, 0, 0));
    End(ui::IDOK);
  } else if (id == ui::IDCANCEL) {
    request_.chosenIndex = -1;
    End(ui::IDCANCEL);
  }
}
