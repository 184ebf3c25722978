/*
 * Builds an edit control on TextControl, filling its buffer from the decoded title and reporting
 * changes as EN_CHANGE.
 */
#include "platform/ui/controls/EditModel.h"

namespace kvr::ui {

EditModel::EditModel(WindowSystem& system, Hwnd window, uint32_t style, const std::string& title)
    : TextControl(system, window, style, kInitialLimit) {
  text_.Replace(0, 0, TextBuffer::Decode(title), 0);
}

void EditModel::AfterChange() {
  Command(EN_CHANGE);
}

}  // namespace kvr::ui
