#pragma once

#include "platform/ui/controls/TextControl.h"

namespace kvr::ui {

// The rich edit ("RichEdit20A"): the text of TextControl with a colour per character, a
// background colour, find, text ranges and plain-text streams (rich-text streams are refused).
// Breaks are kept as "\r". The limit also cuts text set with WM_SETTEXT.
class RichEditModel : public TextControl {
 public:
  static constexpr uint32_t kAutoColor = 0xFF000000u;  // the window-text colour
  static constexpr uint32_t kDefaultBackground = 0x00FFFFFFu;
  static constexpr size_t kInitialLimit = 32767;

  RichEditModel(WindowSystem& system, Hwnd window, uint32_t style, const std::string& title);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  uint32_t Background() const { return background_; }

 protected:
  std::vector<uint16_t> Normalize(std::vector<uint16_t> chars) const override;
  uint32_t InsertAttr() const override;
  bool LimitsAllText() const override { return true; }
  size_t LargestLimit() const override { return 65536; }
  void AfterChange() override;

 private:
  intptr_t SetCharFormat(uintptr_t scope, const CharFormat* format);
  intptr_t GetTextRange(TextRange* range) const;
  intptr_t FindText(uintptr_t flags, const FindTextRecord* find) const;
  intptr_t StreamIn(uintptr_t format, EditStream* stream);
  intptr_t StreamOut(uintptr_t format, EditStream* stream) const;

  uint32_t insertAttr_ = kAutoColor;
  size_t insertAt_ = 0;
  bool insertPending_ = false;
  uint32_t background_ = kDefaultBackground;
  uint32_t eventMask_ = 0;
  uint32_t langOptions_ = 0;
};

}  // namespace kvr::ui
