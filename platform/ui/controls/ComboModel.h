#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// A combo box ("COMBOBOX"): a list of texts with a value each and the current selection. The
// user's choice reports CBN_SELCHANGE to the parent.
class ComboModel : public ControlState {
 public:
  struct Entry {
    std::string text;  // Shift-JIS
    intptr_t data = 0;
  };

  ComboModel(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  const std::vector<Entry>& Entries() const { return entries_; }
  int32_t Selection() const { return selection_; }
  bool Editable() const { return (style_ & 0x3u) == CBS_DROPDOWN; }
  // The user chose an entry.
  void ChooseFromWidget(int32_t index);

 private:
  intptr_t Insert(intptr_t index, const char* text);
  intptr_t Delete(uintptr_t index);
  intptr_t FindExact(intptr_t after, const char* text) const;
  bool Valid(uintptr_t index) const { return index < entries_.size(); }

  uint32_t style_;
  std::vector<Entry> entries_;
  int32_t selection_ = CB_ERR;
};

}  // namespace kvr::ui
