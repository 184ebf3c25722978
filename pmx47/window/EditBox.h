#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/WindowControl.h"

class EditBox;

// Base of the edit box's properties: bound to the box, valid while it holds a window.
class EditBoxProperty {
 public:
  virtual ~EditBoxProperty() = default;
  virtual void Attach(EditBox* owner) { owner_ = owner; }

 protected:
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  EditBox* owner_ = nullptr;
  HWND hwnd_ = 0;
};

class EditBoxMaxLength : public EditBoxProperty {
 public:
  int32_t Get();
  // 0 gives the control's largest limit.
  bool Set(int32_t length);
};

class EditBoxSelPos : public EditBoxProperty {
 public:
  int32_t Get();
  bool Set(int32_t position);
};
class EditBoxSelLength : public EditBoxProperty {
 public:
  int32_t Get();
  bool Set(int32_t length);
};
class EditBoxSelAll : public EditBoxProperty {
 public:
  bool Set(bool all);
};
class EditBoxSelect : public EditBoxProperty {
 public:
  void Attach(EditBox* owner) override;

  EditBoxSelPos pos;
  EditBoxSelLength length;
  EditBoxSelAll all;
};

class EditBoxLength : public EditBoxProperty {
 public:
  int32_t Get();
};

class EditBoxText : public EditBoxProperty {
 public:
  const std::string& Get();
  bool Set(const char* text);
  bool Clear();
  // Adds the text at the end and puts the caret back where it was.
  bool Append(const char* text);
  // printf-style with a format of the engine's own (never game text), cut to 2,047 bytes.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The whole text as a number; 0 when it is not one (a blank or a letter anywhere).
  int32_t GetInt();
  float GetFloat();
  // Sets the whole file's bytes as the text; false when it cannot be read.
  bool LoadFile(const char* path);

 private:
  std::string text_;
};

class EditBoxLine : public EditBoxProperty {
 public:
  int32_t Count();
  // The text of a line (without its break); empty for a line the box does not have.
  std::string Get(int32_t line);
};

// An edit control ("EDIT"), most often a dialog's item attached by id.
class EditBox : public WindowControl {
 public:
  EditBox();
  ~EditBox() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  // True when the command came from this box; keeps its notification code.
  bool OnCommand(uintptr_t wParam, HWND control);

  uint32_t lastCommand = 0;
  EditBoxMaxLength maxLength;
  EditBoxSelect select;
  EditBoxText text;
  EditBoxLength length;
  EditBoxLine line;

 private:
  template <typename F>
  void ForEachProperty(F&& f);
};
