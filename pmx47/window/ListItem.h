#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"
#include "pmx47/window/WindowControl.h"

class ListView;

// Base of every list-view property: bound to its list, it reads the list's window afresh on
// every call. Indices are never checked against the list: an index outside simply makes the
// control's messages fail.
class ListViewProperty {
 public:
  virtual ~ListViewProperty() = default;
  virtual bool IsValid();
  virtual void Attach(ListView* owner) { owner_ = owner; }
  ListView* Owner() const { return owner_; }

 protected:
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  ListView* owner_ = nullptr;
  HWND hwnd_ = 0;
};

class ListColumnProperty : public ListViewProperty {
 public:
  virtual void AttachAt(ListView* owner, int32_t column) {
    Attach(owner);
    column_ = column;
  }

 protected:
  int32_t column_ = -1;
};

class ListItemProperty : public ListViewProperty {
 public:
  virtual void AttachAt(ListView* owner, int32_t row) {
    Attach(owner);
    row_ = row;
  }

 protected:
  // LVM_GETITEM or LVM_SETITEM of the row's sub-item 0 with the record's mask.
  bool GetRecord(kvr::ui::ListItemRecord& record);
  bool SetRecord(kvr::ui::ListItemRecord& record);
  bool GetStateBit(uint32_t bit);
  bool SetStateBits(uint32_t state, uint32_t mask);

  int32_t row_ = -1;
};

class ListSubItemProperty : public ListViewProperty {
 public:
  virtual void AttachAt(ListView* owner, int32_t row, int32_t column) {
    Attach(owner);
    row_ = row;
    column_ = column;
  }

 protected:
  int32_t row_ = 0;
  int32_t column_ = 0;
};

// ---- Columns --------------------------------------------------------------------------------

class ListColumnWidth : public ListColumnProperty {
 public:
  int32_t Get();
  bool Set(int32_t width);
};
class ListColumnText : public ListColumnProperty, public WinString {
 public:
  const std::string& Get();
  bool Set(const char* text) override;

 private:
  std::string text_;
};
// The sum of the widths of the columns before this one.
class ListColumnLeft : public ListColumnProperty {
 public:
  int32_t Get();
};
class ListColumnRight : public ListColumnProperty {
 public:
  int32_t Get();
};

class ListColumn : public ListColumnProperty {
 public:
  ListColumn() = default;
  ListColumn(ListView* owner, int32_t column) { AttachAt(owner, column); }
  ListColumn(const ListColumn& other) { *this = other; }
  ListColumn& operator=(const ListColumn& other);
  void AttachAt(ListView* owner, int32_t column) override;
  int32_t Index() const { return column_; }
  bool Delete();

  ListColumnWidth width;
  ListColumnText text;
  ListColumnLeft left;
  ListColumnRight right;
};

// ---- Cells ----------------------------------------------------------------------------------

class ListSubItemText : public ListSubItemProperty, public WinString {
 public:
  const std::string& Get();
  bool Set(const char* text) override;

 private:
  std::string text_;
};
class ListSubItemValid : public ListSubItemProperty {
 public:
  bool Get() { return IsValid(); }
};
class ListSubItemIndex : public ListSubItemProperty {
 public:
  int32_t Get() { return IsValid() ? row_ : -1; }
};
class ListSubItemsubIndex : public ListSubItemProperty {
 public:
  int32_t Get() { return IsValid() ? column_ : -1; }
};

// One cell, bound to (list, row, column).
class ListSubItem : public ListSubItemProperty {
 public:
  ListSubItem() = default;
  ListSubItem(ListView* owner, int32_t row, int32_t column) { AttachAt(owner, row, column); }
  ListSubItem(const ListSubItem& other) { *this = other; }
  ListSubItem& operator=(const ListSubItem& other);
  void AttachAt(ListView* owner, int32_t row, int32_t column) override;

  ListSubItemText text;
  ListSubItemValid valid;
  ListSubItemIndex index;
  ListSubItemsubIndex subIndex;
};

// The cells of one row.
class ListSubItems : public ListViewProperty {
 public:
  void AttachRow(ListView* owner, int32_t row) {
    Attach(owner);
    row_ = row;
  }
  ListSubItem GetSubItem(int32_t column);
  bool SetText(int32_t column, const char* text);

 private:
  int32_t row_ = -1;
};

// ---- Rows -----------------------------------------------------------------------------------

class ListItemPos : public ListItemProperty {
 public:
  Point Get();
};
class ListItemImage : public ListItemProperty {
 public:
  int32_t Get();
  bool Set(int32_t image);
};
class ListItemText : public ListItemProperty, public WinString {
 public:
  const std::string& Get();
  bool Set(const char* text) override;

 private:
  std::string text_;
};
class ListItemTag : public ListItemProperty {
 public:
  intptr_t Get();
  bool Set(intptr_t tag);
};
class ListItemSelect : public ListItemProperty {
 public:
  bool Get() { return GetStateBit(kvr::ui::LVIS_SELECTED); }
  bool Set(bool on) {
    return SetStateBits(on ? kvr::ui::LVIS_SELECTED : 0u, kvr::ui::LVIS_SELECTED);
  }
};
class ListItemFocus : public ListItemProperty {
 public:
  bool Get() { return GetStateBit(kvr::ui::LVIS_FOCUSED); }
  bool Set(bool on) { return SetStateBits(on ? kvr::ui::LVIS_FOCUSED : 0u, kvr::ui::LVIS_FOCUSED); }
};
// Reads as checked unless the state image is the unchecked one (index 1).
class ListItemCheck : public ListItemProperty {
 public:
  bool Get();
  bool Set(bool checked);
};
class ListItemValid : public ListItemProperty {
 public:
  bool Get() { return IsValid(); }
};
// The row's rectangle; the portion is LVIR_BOUNDS until SetPortion.
class ListItemRect : public ListItemProperty {
 public:
  Rect Get();
  void SetPortion(uint32_t portion) { portion_ = portion; }

 private:
  uint32_t portion_ = kvr::ui::LVIR_BOUNDS;
};
class ListItemIndex : public ListItemProperty {
 public:
  int32_t Get() { return IsValid() ? row_ : -1; }
};

// One row, bound to (list, row); passed and copied by value.
class ListItem : public ListItemProperty {
 public:
  ListItem() = default;
  ListItem(ListView* owner, int32_t row) { AttachAt(owner, row); }
  ListItem(const ListItem& other) { *this = other; }
  ListItem& operator=(const ListItem& other);
  void AttachAt(ListView* owner, int32_t row) override;
  int32_t Row() const { return row_; }

  // Hands the row's tag to the list's tag-release callback, then removes the row; the item is
  // unbound afterwards.
  bool Delete();
  void EnsureVisible();
  ListSubItem GetSubItem(int32_t column);

  ListSubItems subItems;
  ListItemPos pos;
  ListItemImage image;
  ListItemText text;
  ListItemTag tag;
  ListItemSelect select;
  ListItemFocus focus;
  ListItemCheck check;
  ListItemValid valid;
  ListItemRect rect;
  ListItemIndex index;
};
