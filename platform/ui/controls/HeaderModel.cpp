/*
 * Keeps the titles and widths of a header's items and derives their rectangles from the widths.
 * Programs change items by messages through Handle, and those changes ask for a redraw. The user's
 * actions come in through the FromWidget methods, which check the index and report to the parent;
 * a resize is stored only if the parent lets it pass.
 */
#include "platform/ui/controls/HeaderModel.h"

namespace kvr::ui {

HeaderModel::HeaderModel(WindowSystem& system, Hwnd window, uint32_t)
    : ControlState(system, window) {}

intptr_t HeaderModel::Insert(uintptr_t position, const HeaderItemRecord* record) {
  if (record == nullptr) return -1;
  // A position past the end appends, and the returned index tells the caller where the item
  // landed.
  if (position > items_.size()) position = items_.size();
  Item item;
  if ((record->mask & HDI_TEXT) != 0 && record->text != nullptr) item.text = record->text;
  if ((record->mask & HDI_WIDTH) != 0) item.width = record->width;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  Changed();
  return static_cast<intptr_t>(position);
}

intptr_t HeaderModel::Get(uintptr_t index, HeaderItemRecord* record) const {
  if (!Valid(index) || record == nullptr) return 0;
  // The mask selects which fields of the caller's record are filled; the text is cut to textMax
  // bytes.
  if ((record->mask & HDI_TEXT) != 0) CopyText(items_[index].text, record->text, record->textMax);
  if ((record->mask & HDI_WIDTH) != 0) record->width = items_[index].width;
  return 1;
}

intptr_t HeaderModel::Set(uintptr_t index, const HeaderItemRecord* record) {
  if (!Valid(index) || record == nullptr) return 0;
  // Null text with HDI_TEXT set empties the title, whereas a field missing from the mask keeps its
  // value.
  if ((record->mask & HDI_TEXT) != 0)
    items_[index].text = record->text != nullptr ? record->text : "";
  if ((record->mask & HDI_WIDTH) != 0) items_[index].width = record->width;
  Changed();
  return 1;
}

intptr_t HeaderModel::ItemRect(uintptr_t index, WindowRect* rect) const {
  if (!Valid(index) || rect == nullptr) return 0;
  int32_t left = 0;
  // Positions are not stored but summed from the items before this one. Widths 50, 80 and 30 put
  // item 1 at 50 to 130.
  for (size_t i = 0; i < index; ++i) left += items_[i].width;
  *rect = {left, 0, left + items_[index].width, ClientHeight()};
  return 1;
}

void HeaderModel::ClickFromWidget(int32_t index) {
  if (index < 0 || !Valid(static_cast<uintptr_t>(index))) return;
  HeaderNotify notify;
  notify.item = index;
  Notify(notify.header, HDN_ITEMCLICK);
}

void HeaderModel::ResizeFromWidget(int32_t index, int32_t width) {
  if (index < 0 || !Valid(static_cast<uintptr_t>(index))) return;
  HeaderItemRecord record;
  record.mask = HDI_WIDTH;
  record.width = width;
  HeaderNotify notify;
  notify.item = index;
  notify.record = &record;
  // The parent is asked before the width is stored, so during this call it still reads the old
  // one. A nonzero answer refuses the change.
  if (Notify(notify.header, HDN_ITEMCHANGING) != 0) {
    Changed();  // refused: the widget shows the old width again
    return;
  }
  items_[static_cast<size_t>(index)].width = width;
  // The same record goes out again with the new code, now that HDM_GETITEM answers the new width.
  // No redraw is asked for, since the widget made the change.
  Notify(notify.header, HDN_ITEMCHANGED);
}

intptr_t HeaderModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case HDM_GETITEMCOUNT:
      return static_cast<intptr_t>(items_.size());
    case HDM_INSERTITEM:
      return Insert(wParam, reinterpret_cast<const HeaderItemRecord*>(lParam));
    case HDM_DELETEITEM:
      if (!Valid(wParam)) return 0;
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(wParam));
      Changed();
      return 1;
    case HDM_GETITEM:
      return Get(wParam, reinterpret_cast<HeaderItemRecord*>(lParam));
    case HDM_SETITEM:
      return Set(wParam, reinterpret_cast<const HeaderItemRecord*>(lParam));
    case HDM_GETITEMRECT:
      return ItemRect(wParam, reinterpret_cast<WindowRect*>(lParam));
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
