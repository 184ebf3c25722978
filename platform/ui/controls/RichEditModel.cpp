/*
 * Handles the messages of a rich edit on top of the shared text control, adding a colour for each
 * character, searching, text ranges and plain-text streams. Positions count characters, not bytes:
 * Shift-JIS coming in is decoded and its breaks reduced to one "\r", and text going out is encoded
 * again. Handle unpacks each message's pointers and passes the larger jobs to private methods.
 * SetCharFormat either recolours stored characters or leaves a colour in the insertAttr_ fields,
 * which InsertAttr hands out for new text until AfterChange ends the pending state.
 */
#include "platform/ui/controls/RichEditModel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kvr::ui {

RichEditModel::RichEditModel(WindowSystem& system, Hwnd window, uint32_t style,
                             const std::string& title)
    : TextControl(system, window, style, kInitialLimit) {
  // Done here and not in the base constructor, because a virtual call made while the base is being
  // built would not reach this class's Normalize.
  text_.Replace(0, 0, Normalize(TextBuffer::Decode(title)), kAutoColor);
}

// Turns "\r\n" and a lone "\n" into "\r", so a break takes one position: the six characters
// "a\r\nb\nc" become the five of "a\rb\rc". A "\r" at the very end has nothing to pair with and is
// kept.
std::vector<uint16_t> RichEditModel::Normalize(std::vector<uint16_t> chars) const {
  std::vector<uint16_t> out;
  out.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
    out.push_back(chars[i] == '\n' ? uint16_t{'\r'} : chars[i]);
  }
  return out;
}

// A colour set with an empty selection counts only while the selection still starts where it was
// set. Elsewhere new text takes the colour of the character before it, and at position 0, where
// there is none, insertAttr_.
uint32_t RichEditModel::InsertAttr() const {
  if (insertPending_ && insertAt_ == selStart_) return insertAttr_;
  if (selStart_ > 0 && selStart_ <= text_.Size()) return text_.AttrAt(selStart_ - 1);
  return insertAttr_;
}

void RichEditModel::AfterChange() {
  // The change ends the pending colour, so text that follows takes its colour from its neighbour.
  // insertAttr_ keeps its value as the fallback.
  insertPending_ = false;
  if ((eventMask_ & ENM_CHANGE) != 0) Command(EN_CHANGE);
}

intptr_t RichEditModel::SetCharFormat(uintptr_t scope, const CharFormat* format) {
  if (format == nullptr) return 0;
  if ((format->mask & CFM_COLOR) == 0) return 1;
  // Clearing the top byte keeps an explicit colour from ever equalling kAutoColor, which has that
  // byte set.
  const uint32_t color =
      (format->effects & CFE_AUTOCOLOR) != 0 ? kAutoColor : (format->color & 0x00FFFFFFu);
  if ((scope & SCF_ALL) != 0) {
    text_.SetAttr(0, text_.Size(), color);
    insertAttr_ = color;
  } else if ((scope & SCF_SELECTION) != 0) {
    // With nothing selected there is no character to recolour, so the colour waits for text
    // inserted at this position.
    if (selStart_ == selEnd_) {
      insertPending_ = true;
      insertAt_ = selStart_;
      insertAttr_ = color;
      return 1;
    }
    text_.SetAttr(selStart_, selEnd_, color);
  } else {
    // Without a scope only the fallback colour changes; no stored character does, so the revision
    // stays as it is.
    insertAttr_ = color;
    return 1;
  }
  ++revision_;
  Changed();
  return 1;
}

// Returns the byte count without the terminator: two double-byte characters and one ASCII
// character give 5, with the terminator at index 5. A negative cpMax means the end of the text,
// and an empty range writes just the terminator.
intptr_t RichEditModel::GetTextRange(TextRange* range) const {
  if (range == nullptr || range->text == nullptr) return 0;
  const size_t first = static_cast<size_t>(std::max(0, range->range.cpMin));
  const size_t last =
      range->range.cpMax < 0 ? text_.Size() : static_cast<size_t>(range->range.cpMax);
  // The caller's buffer holds 2 * (cpMax - cpMin) + 2 bytes: enough for every character
  // of the range as a double-byte one and the terminator.
  const std::string bytes = text_.Text(first, last);
  std::memcpy(range->text, bytes.data(), bytes.size());
  range->text[bytes.size()] = '\0';
  return static_cast<intptr_t>(bytes.size());
}

intptr_t RichEditModel::FindText(uintptr_t flags, const FindTextRecord* find) const {
  if (find == nullptr || find->text == nullptr || find->text[0] == '\0') return -1;
  // The buffer holds breaks as "\r" alone, so a pattern with "\r\n" would not match unless it were
  // normalized too.
  const std::vector<uint16_t> what = Normalize(TextBuffer::Decode(find->text));
  const bool forwards = (flags & FR_DOWN) != 0;
  const size_t from = static_cast<size_t>(std::max(0, find->range.cpMin));
  size_t to = 0;
  if (forwards) {
    to = find->range.cpMax < 0 ? text_.Size() : static_cast<size_t>(find->range.cpMax);
  } else {
    // Backwards, cpMax is the lower bound, so a negative one means the start of the text, not its
    // end.
    to = find->range.cpMax < 0 ? 0 : static_cast<size_t>(find->range.cpMax);
  }
  return static_cast<intptr_t>(text_.Find(what, from, to, forwards, (flags & FR_MATCHCASE) != 0,
                                          (flags & FR_WHOLEWORD) != 0));
}

// Collects all bytes before decoding, because a chunk may end between the two bytes of a
// double-byte character. Reading stops at an error or an empty chunk; what arrived before that
// still becomes the text. Returns the resulting length in characters.
intptr_t RichEditModel::StreamIn(uintptr_t format, EditStream* stream) {
  if (stream == nullptr || stream->callback == nullptr || (format & 0xF) != SF_TEXT) {
    if (stream != nullptr) stream->error = 1;
    return 0;
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    int32_t done = 0;
    stream->error = stream->callback(stream->cookie, chunk, sizeof(chunk), &done);
    if (stream->error != 0 || done <= 0) break;
    // The count comes from the callback, so it is capped at the size of the chunk.
    bytes.append(chunk, static_cast<size_t>(std::min<int32_t>(done, sizeof(chunk))));
  }
  SetText(bytes);
  return static_cast<intptr_t>(text_.Size());
}

intptr_t RichEditModel::StreamOut(uintptr_t format, EditStream* stream) const {
  if (stream == nullptr || stream->callback == nullptr || (format & 0xF) != SF_TEXT) {
    if (stream != nullptr) stream->error = 1;
    return 0;
  }
  std::string bytes = text_.Text();
  size_t written = 0;
  // The callback may take less than it is offered, and the next offer starts after what it took.
  // 10000 bytes taken in full go out as 4096, 4096 and 1808. An error or a count of zero ends the
  // loop, and the return value is the bytes taken so far.
  while (written < bytes.size()) {
    int32_t done = 0;
    const auto count = static_cast<int32_t>(std::min<size_t>(bytes.size() - written, 4096));
    stream->error = stream->callback(stream->cookie, bytes.data() + written, count, &done);
    if (stream->error != 0 || done <= 0) break;
    written += static_cast<size_t>(std::min(done, count));
  }
  return static_cast<intptr_t>(written);
}

intptr_t RichEditModel::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case EM_SETCHARFORMAT:
      return SetCharFormat(wParam, reinterpret_cast<const CharFormat*>(lParam));
    case EM_GETCHARFORMAT:
      if (auto* format = reinterpret_cast<CharFormat*>(lParam)) {
        // A nonzero wParam asks about the selection, answered with the colour of its first
        // character. At the end of the text there is no such character, so the insertion colour
        // stands in.
        const uint32_t color =
            wParam != 0 && selStart_ < text_.Size() ? text_.AttrAt(selStart_) : insertAttr_;
        format->mask = CFM_COLOR;
        format->effects = color == kAutoColor ? uint32_t{CFE_AUTOCOLOR} : 0u;
        format->color = color == kAutoColor ? 0 : color;
      }
      return 0;
    case EM_SETPARAFORMAT:
      return lParam != 0 ? 1 : 0;
    case EM_GETTEXTRANGE:
      return GetTextRange(reinterpret_cast<TextRange*>(lParam));
    case EM_FINDTEXT:
      return FindText(wParam, reinterpret_cast<const FindTextRecord*>(lParam));
    case EM_SETBKGNDCOLOR: {
      const uint32_t old = background_;
      background_ = wParam != 0 ? kDefaultBackground : static_cast<uint32_t>(lParam) & 0x00FFFFFFu;
      Changed();
      return static_cast<intptr_t>(old);
    }
    case EM_GETBKGNDCOLOR:
      return static_cast<intptr_t>(background_);
    case EM_SETLANGOPTIONS:
      langOptions_ = static_cast<uint32_t>(lParam);
      return 1;
    case EM_GETLANGOPTIONS:
      return static_cast<intptr_t>(langOptions_);
    case EM_SETEVENTMASK:
      return static_cast<intptr_t>(std::exchange(eventMask_, static_cast<uint32_t>(lParam)));
    case EM_GETEVENTMASK:
      return static_cast<intptr_t>(eventMask_);
    case EM_STREAMIN:
      return StreamIn(wParam, reinterpret_cast<EditStream*>(lParam));
    case EM_STREAMOUT:
      return StreamOut(wParam, reinterpret_cast<EditStream*>(lParam));
    default:
      return TextControl::Handle(message, wParam, lParam);
  }
}

}  // namespace kvr::ui
