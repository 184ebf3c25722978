#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/base/Rect.h"
#include "pmx47/window/WindowControl.h"

class HeaderControl;

// Base of the header properties: bound to the header control, valid while it holds a window.
class HeaderProperty {
 public:
  virtual ~HeaderProperty() = default;
  virtual void Attach(HeaderControl* owner) { owner_ = owner; }
  bool IsValid();
  void SetIndex(int32_t index) { index_ = index; }

 protected:
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  HeaderControl* owner_ = nullptr;
  HWND hwnd_ = 0;
  int32_t index_ = -1;
};

class HeaderText : public HeaderProperty {
 public:
  const std::string& Get();
  bool Set(const char* text);

 private:
  std::string text_;
};
class HeaderWidth : public HeaderProperty {
 public:
  int32_t Get();
  bool Set(int32_t width);
};
class HeaderRect : public HeaderProperty {
 public:
  Rect Get();
};
// The sum of the widths of the items before this one.
class HeaderLeft : public HeaderProperty {
 public:
  int32_t Get();
};
class HeaderRight : public HeaderProperty {
 public:
  int32_t Get();
};

// One item of a header, bound to (header, index); copied by value.
class HeaderItem : public HeaderProperty {
 public:
  HeaderItem() = default;
  HeaderItem(HeaderControl* owner, int32_t index);
  HeaderItem(const HeaderItem& other) { *this = other; }
  HeaderItem& operator=(const HeaderItem& other);
  void Attach(HeaderControl* owner) override;
  void SetIndex(int32_t index);
  int32_t Index() const { return index_; }
  bool Delete();

  HeaderText text;
  HeaderWidth width;
  HeaderRect rect;
  HeaderLeft left;
  HeaderRight right;
};

class HeaderCount : public HeaderProperty {
 public:
  int32_t Get();
};

class HeaderItems : public HeaderProperty {
 public:
  void Attach(HeaderControl* owner) override;
  // Appends an item (nothing for a null text).
  HeaderItem Insert(const char* text, int32_t width);
  HeaderItem Add(const char* text) { return Insert(text, 100); }
  HeaderItem GetItem(int32_t index);
  void DeleteAll();

  HeaderCount count;
};

// A header control ("SysHeader32"): the captions above the debugger's variable trees.
class HeaderControl : public WindowControl {
 public:
  HeaderControl();
  ~HeaderControl() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  bool OnNotify(uintptr_t wParam, const kvr::ui::NotifyHeader* header);

  const kvr::ui::HeaderNotify* lastHeaderNotify = nullptr;
  const kvr::ui::NotifyHeader* lastFilterButton = nullptr;
  const kvr::ui::NotifyHeader* lastDispInfo = nullptr;
  const kvr::ui::NotifyHeader* lastCustomDraw = nullptr;
  int32_t lastCode = 0;
  HeaderItems items;
};
