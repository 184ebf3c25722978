#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/window/WindowControl.h"

class RichEdit;

// The rich-edit control class of the window layer is always there; the object stays for the
// run so that start-up keeps its place in the order of the globals.
class RichEditLibrary {
 public:
  RichEditLibrary() = default;
  bool IsLoaded() const { return true; }
};

// Base of the rich-edit properties. Valid whenever bound: without a window the messages go to
// no window and answer 0, so a getter gives 0 rather than its "invalid" value unless the
// property says otherwise.
class RichEditProperty {
 public:
  virtual ~RichEditProperty() = default;
  virtual void Attach(RichEdit* owner) { owner_ = owner; }

 protected:
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  RichEdit* owner_ = nullptr;
  HWND hwnd_ = 0;
};

class RichEditUndo : public RichEditProperty {
 public:
  bool Undo();
  bool SetLimit(int32_t steps);
  bool Clear();
};
class RichEditRedo : public RichEditProperty {
 public:
  bool Redo();
};

// Characters of the text (bytes of Shift-JIS; WM_GETTEXTLENGTH).
class RichEditTextLength : public RichEditProperty {
 public:
  int32_t Get();
};
class RichEditTextLimit : public RichEditProperty {
 public:
  bool Set(int32_t characters);
  int32_t Get();
};
class RichEditText : public RichEditProperty {
 public:
  void Attach(RichEdit* owner) override;
  bool Set(const char* text);
  // The characters [first, last); (0, -1) is the whole text.
  const std::string& GetRange(int32_t first, int32_t last);
  bool Append(const char* text);
  bool Clear();

  RichEditTextLength length;
  RichEditTextLimit limit;

 private:
  std::string text_;
};

class RichEditSelectLength : public RichEditProperty {
 public:
  int32_t Get();
  bool Set(int32_t length);
};
class RichEditSelectColor : public RichEditProperty {
 public:
  // Colours the selection (COLORREF 0x00BBGGRR).
  bool Set(uint32_t color);
};
class RichEditSelect : public RichEditProperty {
 public:
  void Attach(RichEdit* owner) override;
  bool Set(int32_t first, int32_t last);
  bool SelectAll();
  const std::string& GetText();

  RichEditSelectLength length;
  RichEditSelectColor color;

 private:
  std::string text_;
};

class RichEditCursorPos : public RichEditProperty {
 public:
  int32_t Get();
  bool Set(int32_t position);
};
// The caret's column: characters from the start of its line.
class RichEditCursorCol : public RichEditProperty {
 public:
  int32_t Get();
};
class RichEditCursorRow : public RichEditProperty {
 public:
  int32_t Get();
  // Mode 1: the line of the position; any other mode w: its column, a tab counting w.
  int32_t GetAt(int32_t position);
  void SetMode(int32_t mode) { mode_ = mode; }

 private:
  int32_t mode_ = 1;
};
class RichEditCursor : public RichEditProperty {
 public:
  void Attach(RichEdit* owner) override;

  RichEditCursorPos pos;
  RichEditCursorCol col;
  RichEditCursorRow row;
};

class RichEditLines : public RichEditProperty {
 public:
  // The text of the line, without its break; empty for a line the text does not have.
  const std::string& Get(int32_t line);

 private:
  std::string text_;
};

class RichEditViewStartChar : public RichEditProperty {
 public:
  int32_t Get();
};
class RichEditViewEndChar : public RichEditProperty {
 public:
  int32_t Get();
};
class RichEditViewStartLine : public RichEditProperty {
 public:
  int32_t Get();
};
class RichEditViewEndLine : public RichEditProperty {
 public:
  int32_t Get();
};
class RichEditView : public RichEditProperty {
 public:
  void Attach(RichEdit* owner) override;

  RichEditViewStartLine startLine;
  RichEditViewEndLine endLine;
  RichEditViewStartChar startChar;
  RichEditViewEndChar endChar;
};

class RichEditOption : public RichEditProperty {
 public:
  bool Set(uint32_t options);
};
class RichEditBkColor : public RichEditProperty {
 public:
  bool Set(uint32_t color);
};

// A rich-edit control ("RichEdit20A"): text with a colour per character, the selection and
// caret, lines and the visible range. The script's in-game text boxes derive from it; their
// commands call it from the script thread, each operation being messages that the window layer
// serves on the window thread.
class RichEdit : public WindowControl {
 public:
  RichEdit();
  ~RichEdit() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  // Applies a character format to [first, last], or to the whole text for (0, -1) without
  // touching the selection.
  bool SetCharFormat(kvr::ui::CharFormat* format, int32_t first, int32_t last);
  bool SetTextColor(uint32_t color, int32_t first, int32_t last);
  bool SetParaFormat(kvr::ui::ParaFormat* format, int32_t first, int32_t last);
  // Fills 32 tab stops `step` apart with an alignment and a leader code.
  static void FillTabStops(kvr::ui::ParaFormat& format, int32_t step, int32_t alignment,
                           int32_t leader);
  // Fills a character format from a font's height (pixels), weight, character set, pitch and
  // family, and face.
  static void FillFont(kvr::ui::CharFormat& format, int32_t height, int32_t weight, uint8_t charSet,
                       uint8_t pitchAndFamily, const char* face);
  // The position found in [first, last], or -1.
  int32_t FindText(const char* text, int32_t first, int32_t last, bool wholeWord, bool matchCase,
                   bool backwards);
  // Colours every whole-word occurrence of the text in [first, last]; true when one was found.
  bool Highlight(const char* text, uint32_t color, int32_t first, int32_t last);
  // Plain-text files only: a file ending in "rtf" (rich text) is refused.
  bool StreamIn(const char* fileName);
  bool StreamOut(const char* fileName);
  bool OnNotify(uintptr_t wParam, const kvr::ui::NotifyHeader* header);
  bool OnCommand(uintptr_t wParam, HWND control);

  RichEditUndo undo;
  RichEditRedo redo;
  RichEditText text;
  RichEditSelect select;
  RichEditCursor cursor;
  RichEditLines lines;
  RichEditView view;
  RichEditOption option;
  RichEditBkColor bkColor;

  const kvr::ui::NotifyHeader* lastNotify = nullptr;
  const kvr::ui::NotifyHeader* lastGroupNotify[12] = {};
  int32_t lastCode = 0;
  uint32_t lastCommand = 0;

 private:
  template <typename F>
  void ForEachProperty(F&& f);
};
