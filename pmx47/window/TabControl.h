#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/base/Rect.h"
#include "pmx47/window/WindowControl.h"

class TabControl;

// Base of the tab control's properties: bound to the control, valid while it holds a window.
class TabControlProperty {
 public:
  virtual ~TabControlProperty() = default;
  virtual void Attach(TabControl* owner) { owner_ = owner; }

 protected:
  bool IsValid();
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  TabControl* owner_ = nullptr;
  HWND hwnd_ = 0;
};

// Base of a tab's properties: adds the tab index (-1 unbound).
class TabControlItemProperty : public TabControlProperty {
 public:
  virtual void AttachAt(TabControl* owner, int32_t index) {
    Attach(owner);
    index_ = index;
  }

 protected:
  int32_t index_ = -1;
};

class TabControlItemText : public TabControlItemProperty, public WinString {
 public:
  bool Set(const char* text) override;
  const std::string& Get();

 private:
  std::string text_;
};
class TabControlItemTag : public TabControlItemProperty {
 public:
  bool Set(intptr_t value);
  intptr_t Get();
};
class TabControlItemSelected : public TabControlItemProperty {
 public:
  // True makes the tab current; false changes nothing.
  bool Set(bool selected);
  bool Get();
};

// One tab, bound to (control, index) by value.
class TabControlItem : public TabControlItemProperty {
 public:
  TabControlItem() = default;
  TabControlItem(TabControl* owner, int32_t index) { AttachAt(owner, index); }
  TabControlItem(const TabControlItem& other) { *this = other; }
  TabControlItem& operator=(const TabControlItem& other);
  void AttachAt(TabControl* owner, int32_t index) override;
  int32_t Index() const { return index_; }
  bool Delete();

  TabControlItemText text;
  TabControlItemTag tag;
  TabControlItemSelected selected;
};

class TabControlCount : public TabControlProperty {
 public:
  int32_t Get();
};
class TabControlShow : public TabControlProperty {
 public:
  int32_t Get();
  bool Set(int32_t index);
};
// The display area below (or above) the tabs, in the control's client coordinates.
class TabControlRect : public TabControlProperty {
 public:
  Rect Get();
};

class TabControlItems : public TabControlProperty {
 public:
  void Attach(TabControl* owner) override;
  // Inserts a tab at the index; -1 appends.
  void Insert(const char* text, int32_t index);
  void Add(const char* text) { Insert(text, -1); }
  TabControlItem GetItem(int32_t index);
  bool DeleteAll();

  TabControlCount count;
  TabControlShow show;
};

// A tab control ("SysTabControl32").
class TabControl : public WindowControl {
 public:
  TabControl();
  ~TabControl() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  // Records a notification of this control; true when it came from it.
  bool OnNotify(uintptr_t wParam, const kvr::ui::NotifyHeader* header);

  TabControlRect displayRect;
  const kvr::ui::NotifyHeader* lastNotify = nullptr;
  const kvr::ui::KeyNotify* lastKeyDown = nullptr;
  const kvr::ui::NotifyHeader* lastGetObject = nullptr;
  int32_t lastCode = 0;
  TabControlItems items;
};
