#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/WindowControl.h"

class ComboBox;

// Base of the combo box's properties: bound to the box, valid while it holds a window.
class ComboBoxProperty {
 public:
  virtual ~ComboBoxProperty() = default;
  virtual void Attach(ComboBox* owner) { owner_ = owner; }

 protected:
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  ComboBox* owner_ = nullptr;
  HWND hwnd_ = 0;
};

class ComboBoxText : public ComboBoxProperty {
 public:
  void SetIndex(int32_t index) { index_ = index; }
  // The entry's text; empty for an entry the box does not have.
  const std::string& Get();

 private:
  std::string text_;
  int32_t index_ = -1;
};

class ComboBoxUser : public ComboBoxProperty {
 public:
  void SetIndex(int32_t index) { index_ = index; }
  intptr_t Get();
  bool Set(intptr_t value);

 private:
  int32_t index_ = -1;
};

// One entry, bound to (box, index) by value.
class ComboBoxItem : public ComboBoxProperty {
 public:
  ComboBoxItem() = default;
  ComboBoxItem(ComboBox* owner, int32_t index) { Bind(owner, index); }
  ComboBoxItem(const ComboBoxItem& other) { *this = other; }
  ComboBoxItem& operator=(const ComboBoxItem& other);
  void Bind(ComboBox* owner, int32_t index);
  int32_t ItemIndex() const { return index_; }

  // Inserts a new entry before this one.
  ComboBoxItem Insert(const char* text);
  bool Delete();

  ComboBoxText text;
  ComboBoxUser user;

 private:
  int32_t index_ = -1;
};

class ComboBoxCount : public ComboBoxProperty {
 public:
  int32_t Get();
};
class ComboBoxSel : public ComboBoxProperty {
 public:
  int32_t Get();
  bool Set(int32_t index);
};

class ComboBoxItems : public ComboBoxProperty {
 public:
  void Attach(ComboBox* owner) override;
  ComboBoxItem Add(const char* text);
  ComboBoxItem GetItem(int32_t index);
  // The first entry whose non-empty text equals the text without regard to the case of ASCII
  // letters; unbound when none.
  ComboBoxItem FindByText(const char* text);
  bool DeleteAll();

  ComboBoxCount count;
  ComboBoxSel sel;
};

// A combo box ("COMBOBOX").
class ComboBox : public WindowControl {
 public:
  ComboBox();
  ~ComboBox() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  bool OnCommand(uintptr_t wParam, HWND control);

  uint32_t lastId = 0;
  uint32_t lastCode = 0;
  ComboBoxItems items;
};
