#pragma once

#include <cstdint>

#include "engine/shell/ModalDialog.h"

struct ListDialogRequest;

// The list-choice dialog (template 130): the request's strings in a drop-down list with the
// first one selected, under the request's caption, and OK. OK (or Enter) answers the selected
// index, -1 when the list is empty; Escape answers -1.
class ListChoiceDialog final : public ModalDialog {
 public:
  static constexpr int32_t kTemplateId = 130;
  static constexpr int32_t kListId = 1016;

  ListChoiceDialog(kvr::ui::WindowSystem& system, ListDialogRequest& request)
      : ModalDialog(system), request_(request) {}

  // Runs the dialog over `owner` with the request open meanwhile; the answer is in the request.
  void Run(kvr::ui::Hwnd owner);

 private:
  void Init() override;
  void Command(uint32_t id, uint32_t notification) override;

  ListDialogRequest& request_;
};
