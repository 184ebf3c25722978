#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/ControlState.h"
#include "platform/ui/controls/TextBuffer.h"

namespace kvr::ui {

// What the edit control and the rich edit share: the text, the selection, the text limit,
// lines, undo and typing. Positions count characters (a double-byte character is one). The
// text is mirrored into the window title, so that the window's text reads the same.
//
// Layout without a display uses fixed metrics: characters are kCharWidth wide (double-byte ones
// twice that) and lines kLineHeight high.
class TextControl : public ControlState {
 public:
  static constexpr int32_t kCharWidth = 8;
  static constexpr int32_t kLineHeight = 16;

  TextControl(WindowSystem& system, Hwnd window, uint32_t style, size_t limit);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  const TextBuffer& Buffer() const { return text_; }
  size_t SelStart() const { return selStart_; }
  size_t SelEnd() const { return selEnd_; }
  size_t Limit() const { return limit_; }
  bool Multiline() const { return (style_ & ES_MULTILINE) != 0; }
  bool ReadOnly() const { return readOnly_; }
  // Bumped by every change of the text and of its attributes.
  uint64_t Revision() const { return revision_; }

  // The display's widget edited the text: [first, first + removed) became `inserted`. Answers
  // false when the control did not take it as given (the limit cut it, or read-only), so the
  // widget must show the control's text again.
  bool ApplyWidgetEdit(size_t first, size_t removed, std::string_view inserted);
  void SetSelectionFromWidget(size_t start, size_t end);

 protected:
  // Rich edit: breaks become "\r"; an edit control keeps them.
  virtual std::vector<uint16_t> Normalize(std::vector<uint16_t> chars) const { return chars; }
  // The attribute of characters typed or inserted at the selection.
  virtual uint32_t InsertAttr() const { return 0; }
  // Whether WM_SETTEXT is cut to the limit too.
  virtual bool LimitsAllText() const { return false; }
  virtual void AfterChange() {}
  // The limit that a limit of 0 asks for.
  virtual size_t LargestLimit() const { return 0x7FFFFFFE; }

  // Replaces the selection; the limit cuts what does not fit. False when something was cut.
  bool ReplaceSelection(std::vector<uint16_t> chars, bool canUndo);
  void SetText(std::string_view sjis);
  void Select(int64_t start, int64_t end);
  void TextChanged();
  void PushUndo();

  TextBuffer text_;
  uint32_t style_;
  size_t selStart_ = 0;
  size_t selEnd_ = 0;
  size_t limit_;
  uint64_t revision_ = 0;

 private:
  intptr_t HandleLines(uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t HandleUndo(uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t GetLine(uintptr_t line, intptr_t lParam) const;
  intptr_t CharFromPos(const int32_t* point) const;
  void Type(uint16_t c);
  void Key(uint32_t key);

  bool readOnly_ = false;
  std::vector<TextBuffer::Snapshot> undo_;
  std::vector<TextBuffer::Snapshot> redo_;
  size_t undoLimit_ = 100;
  size_t firstVisibleLine_ = 0;
};

}  // namespace kvr::ui
