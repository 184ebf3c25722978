/*
 * Stores the entries of a combo box and keeps the selection index in step with them. Handle maps
 * the CB_ messages onto the list operations, while ChooseFromWidget takes the user's choice. Only
 * that second path stores the window text and notifies the parent; CB_SETCURSEL just moves the
 * selection and redraws.
 */
#include "platform/ui/controls/ComboModel.h"

#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

ComboModel::ComboModel(WindowSystem& system, Hwnd window, uint32_t style)
    : ControlState(system, window), style_(style) {}

intptr_t ComboModel::Insert(intptr_t index, const char* text) {
  if (text == nullptr) return CB_ERR;
  // A negative or too large index appends, which is how CB_ADDSTRING gets here with -1.
  if (index < 0 || static_cast<size_t>(index) > entries_.size()) {
    index = static_cast<intptr_t>(entries_.size());
  }
  entries_.insert(entries_.begin() + index, Entry{text, 0});
  // The selection follows its entry: with entry 2 selected, an insert at 1 makes it 3 and an
  // insert at 3 leaves it. No selection is -1 and stays so, as index is not negative here.
  if (selection_ >= index) ++selection_;
  Changed();
  return index;
}

intptr_t ComboModel::Delete(uintptr_t index) {
  if (!Valid(index)) return CB_ERR;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  const auto at = static_cast<int32_t>(index);
  // Deleting the selected entry leaves nothing selected; deleting one before it shifts the
  // selection down.
  if (selection_ == at) {
    selection_ = CB_ERR;
  } else if (selection_ > at) {
    --selection_;
  }
  Changed();
  return static_cast<intptr_t>(entries_.size());
}

intptr_t ComboModel::FindExact(intptr_t after, const char* text) const {
  if (text == nullptr) return CB_ERR;
  const size_t count = entries_.size();
  // The search starts behind `after` and wraps, so `after` itself is tried last. With 4 entries
  // and after = 2 the order is 3, 0, 1, 2. An empty list never reaches the modulo.
  const size_t start = after < 0 || static_cast<size_t>(after) >= count ? 0 : after + 1;
  for (size_t n = 0; n < count; ++n) {
    const size_t i = (start + n) % count;
    if (os::SjisEqualsNoCase(entries_[i].text, text)) return static_cast<intptr_t>(i);
  }
  return CB_ERR;
}

void ComboModel::ChooseFromWidget(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size() || index == selection_) return;
  selection_ = index;
  // The text is stored before the parent is told, so its handler can already read the new choice.
  System().StoreWindowText(Window(), entries_[static_cast<size_t>(index)].text);
  Command(CBN_SELCHANGE);
}

intptr_t ComboModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case CB_ADDSTRING:
      return Insert(-1, reinterpret_cast<const char*>(lParam));
    case CB_INSERTSTRING:
      return Insert(static_cast<intptr_t>(wParam), reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING:
      return Delete(wParam);
    case CB_GETCOUNT:
      return static_cast<intptr_t>(entries_.size());
    case CB_GETCURSEL:
      return selection_;
    case CB_SETCURSEL: {
      const auto index = static_cast<intptr_t>(wParam);
      // An index of -1 becomes a huge unsigned value, fails Valid and so clears the selection.
      selection_ = Valid(wParam) ? static_cast<int32_t>(index) : CB_ERR;
      Changed();
      return Valid(wParam) ? index : CB_ERR;
    }
    case CB_GETLBTEXTLEN:
      return Valid(wParam) ? static_cast<intptr_t>(entries_[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (!Valid(wParam) || buffer == nullptr) return CB_ERR;
      const std::string& text = entries_[wParam].text;
      // The message carries no buffer size: the caller must provide the length from
      // CB_GETLBTEXTLEN plus one byte for the terminator.
      text.copy(buffer, text.size());
      buffer[text.size()] = '\0';
      return static_cast<intptr_t>(text.size());
    }
    case CB_GETITEMDATA:
      return Valid(wParam) ? entries_[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!Valid(wParam)) return CB_ERR;
      entries_[wParam].data = lParam;
      return 1;
    case CB_RESETCONTENT:
      entries_.clear();
      selection_ = CB_ERR;
      Changed();
      return 1;
    case CB_FINDSTRINGEXACT:
      return FindExact(static_cast<intptr_t>(wParam), reinterpret_cast<const char*>(lParam));
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
