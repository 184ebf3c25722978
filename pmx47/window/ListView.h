#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/ListItem.h"
#include "pmx47/window/WindowControl.h"

// Called with a row's tag (its value) just before the row is removed through this library.
using ListTagRelease = void (*)(intptr_t tag);

// The columns, with the count of those added here (not re-read from the control).
class ListColumns : public ListViewProperty {
 public:
  ListColumn Add(const char* text, int32_t width);
  ListColumn GetColumn(int32_t index);
  void Delete(int32_t index);
  // The column under the owner's cursor, -1 when none.
  int32_t HitTestMouse();
  int32_t Count() const { return count_; }

 private:
  int32_t count_ = 0;
};

class ListItemsCount : public ListViewProperty {
 public:
  int32_t Get();
};

class ListItems : public ListViewProperty {
 public:
  void Attach(ListView* owner) override;
  ListItem Add(const char* text, intptr_t tag);
  ListItem Insert(int32_t row, const char* text, intptr_t tag);
  ListItem GetItemAt(int32_t row);
  ListItem GetItem(int32_t row) { return GetItemAt(row); }
  ListItem GetTop();
  ListItem GetLast();
  // The first selected row from the top; unbound when none.
  ListItem GetSelected();
  // The first row whose cell in `column` equals the non-empty text without regard to the case
  // of ASCII letters (and whose tag is `tag` when it is non-zero); unbound when none.
  ListItem Find(const char* text, int32_t column, intptr_t tag);
  bool Delete(int32_t row);
  void DeleteSelected();
  void DeleteAll();
  void SelectAll();
  // Exchanges two rows' image, tag, states and cells.
  bool Swap(int32_t a, int32_t b);

  ListItemsCount count;
};

class ListViewViewStyle : public ListViewProperty {
 public:
  uint32_t Get();
  bool Set(uint32_t view);
};

class ListViewExStyle : public ListViewProperty {
 public:
  uint32_t Get();
  bool Set(uint32_t bits);
  bool Add(uint32_t bits) { return Set(Get() | bits); }
  bool Keep(uint32_t bits) { return Set(Get() & bits); }
  bool Toggle(uint32_t bits) { return Set(Get() ^ bits); }
};

class ListViewImageList : public ListViewProperty {
 public:
  intptr_t Get();
  bool Set(intptr_t list);
  void SetKind(uint32_t kind) { kind_ = kind; }

 private:
  uint32_t kind_ = kvr::ui::LVSIL_SMALL;
};

// A list view control ("SysListView32") in report form. Rows are addressed by index: after an
// insertion or deletion, rows obtained earlier may name other rows. The debugger adds rows from
// the script thread: every operation is a message that the window layer serves on the window
// thread.
class ListView : public WindowControl {
 public:
  ListView();
  ~ListView() override;

  bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
              const std::string& className, const std::string& title) override;
  void Scroll(int32_t dx, int32_t dy);
  void SortItems(kvr::ui::ListCompare compare, intptr_t value);
  // Records a notification of this list by its group; true when it came from this list.
  bool OnNotify(uintptr_t wParam, const kvr::ui::NotifyHeader* header);

  ListTagRelease tagRelease = nullptr;
  ListColumns columns;
  ListItems items;

  const kvr::ui::NotifyHeader* lastPlain = nullptr;
  const kvr::ui::ItemActivate* lastActivate = nullptr;
  const kvr::ui::NotifyHeader* lastCustomDraw = nullptr;
  const kvr::ui::ListNotify* lastListNotify = nullptr;
  const kvr::ui::NotifyHeader* lastDispInfo = nullptr;
  const kvr::ui::KeyNotify* lastKeyDown = nullptr;
  int32_t lastCode = 0;

  ListViewViewStyle viewStyle;
  ListViewExStyle extendedStyle;
  ListViewImageList imageList;
};
