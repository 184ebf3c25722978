/*
 * Keeps a strip of tabs and the index of the current one, with -1 for none. Messages from the
 * program and choices from the display's widget both end up changing this state and calling
 * Changed. Only a choice from the widget asks and informs the parent. Insertions and deletions
 * shift the selection so that it stays on the same tab.
 */
#include "platform/ui/controls/TabModel.h"

#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

TabModel::TabModel(WindowSystem& system, Hwnd window, uint32_t style)
    : ControlState(system, window), style_(style) {}

// With the strip on top, a window of (0, 0, 200, 100) has the display area (4, 28, 196, 96); with
// the strip at the bottom it is (4, 4, 196, 72). `larger` flips the sign of each offset, which
// undoes the calculation exactly.
WindowRect TabModel::Adjust(WindowRect rect, bool larger) const {
  const int32_t sign = larger ? -1 : 1;
  rect.left += sign * kMargin;
  rect.right -= sign * kMargin;
  if (AtBottom()) {
    rect.top += sign * kMargin;
    rect.bottom -= sign * (kStripHeight + kMargin);
  } else {
    rect.top += sign * (kStripHeight + kMargin);
    rect.bottom -= sign * kMargin;
  }
  return rect;
}

intptr_t TabModel::Insert(uintptr_t index, const TabItemRecord* record) {
  if (record == nullptr) return -1;
  // An index past the end appends, and the caller gets back the index really used.
  if (index > tabs_.size()) index = tabs_.size();
  Tab tab;
  if ((record->mask & TCIF_TEXT) != 0 && record->text != nullptr) tab.text = record->text;
  if ((record->mask & TCIF_PARAM) != 0) tab.param = record->param;
  tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(index), std::move(tab));
  // The first tab becomes the current one; later insertions keep the current tab.
  if (selection_ < 0) {
    selection_ = 0;
  } else if (selection_ >= static_cast<int32_t>(index)) {
    // The current tab has moved one place right: with tab 2 current, an insertion at 1 makes it 3.
    ++selection_;
  }
  Changed();
  return static_cast<intptr_t>(index);
}

intptr_t TabModel::Delete(uintptr_t index) {
  if (!Valid(index)) return 0;
  tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
  const auto at = static_cast<int32_t>(index);
  if (selection_ == at) {
    // Deleting the current tab leaves none selected, and the parent is not notified; picking
    // another is up to the owner. Deleting an earlier tab moves the index down, so 2 becomes 1.
    selection_ = -1;
  } else if (selection_ > at) {
    --selection_;
  }
  Changed();
  return 1;
}

intptr_t TabModel::Get(uintptr_t index, TabItemRecord* record) const {
  if (!Valid(index) || record == nullptr) return 0;
  if ((record->mask & TCIF_TEXT) != 0) CopyText(tabs_[index].text, record->text, record->textMax);
  if ((record->mask & TCIF_PARAM) != 0) record->param = tabs_[index].param;
  return 1;
}

intptr_t TabModel::Set(uintptr_t index, const TabItemRecord* record) {
  if (!Valid(index) || record == nullptr) return 0;
  if ((record->mask & TCIF_TEXT) != 0) {
    // A null text with TCIF_TEXT set clears the label, as a std::string cannot be assigned from a
    // null pointer.
    tabs_[index].text = record->text != nullptr ? record->text : "";
  }
  if ((record->mask & TCIF_PARAM) != 0) tabs_[index].param = record->param;
  Changed();
  return 1;
}

void TabModel::ChooseFromWidget(int32_t index) {
  // Choosing the current tab again is no change, so the parent hears nothing.
  if (index < 0 || static_cast<size_t>(index) >= tabs_.size() || index == selection_) return;
  NotifyHeader header;
  if (Notify(header, TCN_SELCHANGING) != 0) {
    Changed();  // refused: the strip shows the current tab again
    return;
  }
  // The order matters to a parent that asks for TCM_GETCURSEL while being notified: during
  // TCN_SELCHANGING it gets the old tab, during TCN_SELCHANGE the new one.
  selection_ = index;
  Changed();
  Notify(header, TCN_SELCHANGE);
}

void TabModel::AnnounceKey(uint32_t key) {
  KeyNotify notify;
  notify.key = key;
  Notify(notify.header, TCN_KEYDOWN);
}

intptr_t TabModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case TCM_GETITEMCOUNT:
      return static_cast<intptr_t>(tabs_.size());
    case WM_KEYDOWN:
      inputReachedControl = true;
      AnnounceKey(static_cast<uint32_t>(wParam));
      return 0;
    case TCM_GETCURSEL:
      return selection_;
    case TCM_SETCURSEL: {
      if (!Valid(wParam)) return -1;
      const int32_t old = selection_;
      // A selection made by the program sends neither notification; the previous index is the
      // answer.
      selection_ = static_cast<int32_t>(wParam);
      Changed();
      return old;
    }
    case TCM_INSERTITEM:
      return Insert(wParam, reinterpret_cast<const TabItemRecord*>(lParam));
    case TCM_DELETEITEM:
      return Delete(wParam);
    case TCM_DELETEALLITEMS:
      tabs_.clear();
      selection_ = -1;
      Changed();
      return 1;
    case TCM_GETITEM:
      return Get(wParam, reinterpret_cast<TabItemRecord*>(lParam));
    case TCM_SETITEM:
      return Set(wParam, reinterpret_cast<const TabItemRecord*>(lParam));
    case TCM_ADJUSTRECT:
      if (auto* rect = reinterpret_cast<WindowRect*>(lParam)) *rect = Adjust(*rect, wParam != 0);
      return 0;
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
