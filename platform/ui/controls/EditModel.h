#pragma once

#include "platform/ui/controls/TextControl.h"

namespace kvr::ui {

// The edit control ("EDIT"): plain text with the selection, limit and lines of TextControl;
// every change of its text is announced to the parent with EN_CHANGE.
class EditModel : public TextControl {
 public:
  static constexpr size_t kInitialLimit = 30000;
  EditModel(WindowSystem& system, Hwnd window, uint32_t style, const std::string& title);

 protected:
  void AfterChange() override;
};

}  // namespace kvr::ui
