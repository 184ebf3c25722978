#include "platform/ui/controls/TextControl.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/WindowSystem.h"

namespace kvr::ui {

namespace {

constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDelete = 0x2E;

intptr_t PackSelection(size_t start, size_t end) {
  return static_cast<intptr_t>((start & 0xFFFF) | (end & 0xFFFF) << 16);
}

}  // namespace

TextControl::TextControl(WindowSystem& system, Hwnd window, uint32_t style, size_t limit)
    : ControlState(system, window), style_(style), limit_(limit) {
  readOnly_ = (style & ES_READONLY) != 0;
}

void TextControl::TextChanged() {
  ++revision_;
  System().StoreWindowText(Window(), text_.Text());
  AfterChange();
  Changed();
}

void TextControl::PushUndo() {
  undo_.push_back(text_.Save());
  if (undo_.size() > undoLimit_) undo_.erase(undo_.begin());
  redo_.clear();
}

void TextControl::Select(int64_t start, int64_t end) {
  const auto size = static_cast<int64_t>(text_.Size());
  if (start < 0) {
    // No selection: the caret goes to the end of the text.
    selStart_ = selEnd_ = static_cast<size_t>(size);
  } else {
    if (end < 0 || end > size) end = size;
    start = std::min(start, size);
    selStart_ = static_cast<size_t>(std::min(start, end));
    selEnd_ = static_cast<size_t>(std::max(start, end));
  }
  Changed();
}

bool TextControl::ReplaceSelection(std::vector<uint16_t> chars, bool canUndo) {
  chars = Normalize(std::move(chars));
  const size_t kept = text_.Size() - (selEnd_ - selStart_);
  const size_t room = kept >= limit_ ? 0 : limit_ - kept;
  const bool cut = chars.size() > room;
  if (cut) chars.resize(room);
  if (chars.empty() && selStart_ == selEnd_) return !cut;
  if (canUndo) PushUndo();
  const uint32_t attr = InsertAttr();
  text_.Replace(selStart_, selEnd_, chars, attr);
  selStart_ = selEnd_ = selStart_ + chars.size();
  TextChanged();
  return !cut;
}

void TextControl::SetText(std::string_view sjis) {
  std::vector<uint16_t> chars = Normalize(TextBuffer::Decode(sjis));
  if (LimitsAllText() && chars.size() > limit_) chars.resize(limit_);
  const uint32_t attr = InsertAttr();
  text_.Replace(0, text_.Size(), chars, attr);
  selStart_ = selEnd_ = 0;
  undo_.clear();
  redo_.clear();
  TextChanged();
}

bool TextControl::ApplyWidgetEdit(size_t first, size_t removed, std::string_view inserted) {
  if (readOnly_) return false;
  first = std::min(first, text_.Size());
  selStart_ = first;
  selEnd_ = std::min(first + removed, text_.Size());
  const std::vector<uint16_t> chars = TextBuffer::Decode(inserted);
  const size_t wanted = Normalize(chars).size();
  const bool whole = ReplaceSelection(chars, /*canUndo=*/true);
  return whole && wanted == chars.size();
}

void TextControl::SetSelectionFromWidget(size_t start, size_t end) {
  selStart_ = std::min({start, end, text_.Size()});
  selEnd_ = std::min(std::max(start, end), text_.Size());
}

void TextControl::Type(uint16_t c) {
  if (readOnly_) return;
  if (c == kVkBack) {
    if (selStart_ == selEnd_ && selStart_ > 0) --selStart_;
    ReplaceSelection({}, true);
    return;
  }
  if (c == '\r' || c == '\n') {
    if (!Multiline()) return;
    ReplaceSelection({'\r', '\n'}, true);
    return;
  }
  if (c < 0x20 || c == 0x7F) return;
  ReplaceSelection({c}, true);
}

void TextControl::Key(uint32_t key) {
  switch (key) {
    case kVkDelete:
      if (readOnly_) return;
      if (selStart_ == selEnd_ && selEnd_ < text_.Size()) ++selEnd_;
      ReplaceSelection({}, true);
      return;
    case kVkLeft:
      Select(selStart_ > 0 ? static_cast<int64_t>(selStart_) - 1 : 0,
             selStart_ > 0 ? static_cast<int64_t>(selStart_) - 1 : 0);
      return;
    case kVkRight:
      Select(static_cast<int64_t>(selEnd_) + 1, static_cast<int64_t>(selEnd_) + 1);
      return;
    case kVkHome:
      Select(0, 0);
      return;
    case kVkEnd:
      Select(static_cast<int64_t>(text_.Size()), static_cast<int64_t>(text_.Size()));
      return;
    default:
      return;
  }
}

intptr_t TextControl::GetLine(uintptr_t line, intptr_t lParam) const {
  auto* buffer = reinterpret_cast<char*>(lParam);
  if (buffer == nullptr || line >= text_.LineCount()) return 0;
  uint16_t capacity = 0;
  std::memcpy(&capacity, buffer, sizeof(capacity));
  // No terminator is written: the caller uses the count. A double-byte character that does
  // not fit whole is left out.
  std::string out;
  const size_t start = text_.LineStart(line);
  const size_t end = start + text_.LineLength(line);
  for (size_t i = start; i < end; ++i) {
    const size_t width = text_.At(i) > 0xFF ? 2 : 1;
    if (out.size() + width > capacity) break;
    TextBuffer::AppendChar(out, text_.At(i));
  }
  std::copy_n(out.data(), out.size(), buffer);
  return static_cast<intptr_t>(out.size());
}

intptr_t TextControl::CharFromPos(const int32_t* point) const {
  if (point == nullptr || text_.Empty()) return 0;
  const int32_t row = std::max(0, point[1]) / kLineHeight;
  const size_t line = std::min(firstVisibleLine_ + static_cast<size_t>(row), text_.LineCount() - 1);
  const size_t start = text_.LineStart(line);
  const size_t end = start + text_.LineLength(line);
  int32_t x = 0;
  for (size_t i = start; i < end; ++i) {
    const int32_t width = text_.At(i) > 0xFF ? 2 * kCharWidth : kCharWidth;
    if (point[0] < x + width / 2) return static_cast<intptr_t>(i);
    x += width;
  }
  return static_cast<intptr_t>(end);
}

intptr_t TextControl::HandleLines(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case EM_GETLINECOUNT:
      return static_cast<intptr_t>(text_.LineCount());
    case EM_GETLINE:
      return GetLine(wParam, lParam);
    case EM_LINEINDEX: {
      const size_t line =
          static_cast<intptr_t>(wParam) < 0 ? text_.LineFromChar(selStart_) : wParam;
      return line < text_.LineCount() ? static_cast<intptr_t>(text_.LineStart(line)) : -1;
    }
    case EM_LINELENGTH: {
      const auto at = static_cast<intptr_t>(wParam);
      if (at < 0) return static_cast<intptr_t>(text_.LineLength(text_.LineFromChar(selStart_)));
      if (static_cast<size_t>(at) > text_.Size()) return 0;
      return static_cast<intptr_t>(text_.LineLength(text_.LineFromChar(static_cast<size_t>(at))));
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      const intptr_t at = message == EM_LINEFROMCHAR ? static_cast<intptr_t>(wParam) : lParam;
      const size_t position = at < 0 ? selStart_ : std::min(static_cast<size_t>(at), text_.Size());
      return static_cast<intptr_t>(text_.LineFromChar(position));
    }
    case EM_GETFIRSTVISIBLELINE:
      return static_cast<intptr_t>(firstVisibleLine_);
    case EM_CHARFROMPOS:
      return CharFromPos(reinterpret_cast<const int32_t*>(lParam));
    case EM_POSFROMCHAR: {
      auto* point = reinterpret_cast<int32_t*>(wParam);
      const size_t at = std::min(static_cast<size_t>(std::max<intptr_t>(0, lParam)), text_.Size());
      if (point == nullptr) return 0;
      const size_t line = text_.LineFromChar(at);
      int32_t x = 0;
      for (size_t i = text_.LineStart(line); i < at; ++i) {
        x += text_.At(i) > 0xFF ? 2 * kCharWidth : kCharWidth;
      }
      point[0] = x;
      point[1] =
          (static_cast<int32_t>(line) - static_cast<int32_t>(firstVisibleLine_)) * kLineHeight;
      return 0;
    }
    default:
      return ControlState::Handle(message, wParam, lParam);
  }
}

intptr_t TextControl::HandleUndo(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case EM_UNDO:
    case EM_REDO: {
      auto& from = message == EM_UNDO ? undo_ : redo_;
      auto& to = message == EM_UNDO ? redo_ : undo_;
      if (from.empty()) return 0;
      to.push_back(text_.Save());
      text_.Restore(std::move(from.back()));
      from.pop_back();
      selStart_ = selEnd_ = text_.Size();
      TextChanged();
      return 1;
    }
    case EM_CANUNDO:
      return undo_.empty() ? 0 : 1;
    case EM_CANREDO:
      return redo_.empty() ? 0 : 1;
    case EM_EMPTYUNDOBUFFER:
      undo_.clear();
      redo_.clear();
      return 0;
    case EM_SETUNDOLIMIT:
      undoLimit_ = wParam;
      while (undo_.size() > undoLimit_) undo_.erase(undo_.begin());
      return static_cast<intptr_t>(undoLimit_);
    default:
      return HandleLines(message, wParam, lParam);
  }
}

intptr_t TextControl::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
      return 1;
    case WM_GETTEXT:
      return CopyText(text_.Text(), reinterpret_cast<char*>(lParam), static_cast<int32_t>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<intptr_t>(text_.ByteLength());
    case EM_GETSEL: {
      if (auto* start = reinterpret_cast<int32_t*>(wParam))
        *start = static_cast<int32_t>(selStart_);
      if (auto* end = reinterpret_cast<int32_t*>(lParam)) *end = static_cast<int32_t>(selEnd_);
      return PackSelection(selStart_, selEnd_);
    }
    case EM_SETSEL:
      Select(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return 1;
    case EM_EXGETSEL:
      if (auto* range = reinterpret_cast<CharRange*>(lParam)) {
        range->cpMin = static_cast<int32_t>(selStart_);
        range->cpMax = static_cast<int32_t>(selEnd_);
      }
      return 0;
    case EM_EXSETSEL:
      if (const auto* range = reinterpret_cast<const CharRange*>(lParam)) {
        Select(range->cpMin, range->cpMax);
      }
      return static_cast<intptr_t>(selEnd_);
    case EM_REPLACESEL:
      if (!ReplaceSelection(
              TextBuffer::Decode(lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""),
              wParam != 0)) {
        Command(EN_MAXTEXT);
      }
      return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
      const uintptr_t n = message == EM_LIMITTEXT ? wParam : static_cast<uintptr_t>(lParam);
      limit_ = n == 0 ? LargestLimit() : n;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return static_cast<intptr_t>(limit_);
    case WM_GETDLGCODE:
      // A multi-line control keeps Enter (and Escape) from its dialog.
      return Multiline() ? DLGC_WANTALLKEYS : 0;
    case EM_SETREADONLY:
      readOnly_ = wParam != 0;
      Changed();
      return 1;
    case WM_CHAR:
    case WM_IME_CHAR:
      inputReachedControl = true;
      if (!widgetEdits) Type(static_cast<uint16_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      inputReachedControl = true;
      if (!widgetEdits) Key(static_cast<uint32_t>(wParam));
      return 0;
    default:
      return HandleUndo(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
