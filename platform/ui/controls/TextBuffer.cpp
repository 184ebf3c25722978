/*
 * Stores text as 16-bit units, one per Shift-JIS character, with a parallel array holding an
 * attribute for each. Decode and Text convert from and to bytes, while edits go through Replace
 * and Restore, which also drop the line index. The line queries rebuild that index when they next
 * need it. Searching works on the same character positions.
 */
#include "platform/ui/controls/TextBuffer.h"

#include <algorithm>

#include "platform/os/CodePage.h"

namespace kvr::ui {

// A valid pair becomes one unit with the lead byte on top: 0x82 0xA0 gives 0x82A0. A lead byte at
// the end or without a valid trail byte is kept as a single unit, so no byte is lost.
std::vector<uint16_t> TextBuffer::Decode(std::string_view sjis) {
  std::vector<uint16_t> chars;
  chars.reserve(sjis.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto lead = static_cast<unsigned char>(sjis[i]);
    if (os::IsSjisLeadByte(lead) && i + 1 < sjis.size() &&
        os::IsSjisTrailByte(static_cast<unsigned char>(sjis[i + 1]))) {
      chars.push_back(static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(sjis[i + 1])));
      ++i;
      continue;
    }
    chars.push_back(lead);
  }
  return chars;
}

void TextBuffer::AppendChar(std::string& out, uint16_t c) {
  if (c > 0xFF) out.push_back(static_cast<char>(c >> 8));
  out.push_back(static_cast<char>(c & 0xFF));
}

// The range is cut to the text, and an empty or reversed one gives an empty string.
std::string TextBuffer::Text(size_t first, size_t last) const {
  last = std::min(last, chars_.size());
  std::string out;
  if (first >= last) return out;
  out.reserve((last - first) * 2);
  for (size_t i = first; i < last; ++i) AppendChar(out, chars_[i]);
  return out;
}

size_t TextBuffer::ByteLength() const {
  size_t bytes = 0;
  for (uint16_t c : chars_) bytes += c > 0xFF ? 2 : 1;
  return bytes;
}

void TextBuffer::Replace(size_t first, size_t last, std::span<const uint16_t> inserted,
                         uint32_t attr) {
  first = std::min(first, chars_.size());
  // The lower bound is the already clamped `first`, so a reversed range becomes a pure insertion
  // at `first`.
  last = std::clamp(last, first, chars_.size());
  const auto at = static_cast<std::ptrdiff_t>(first);
  chars_.erase(chars_.begin() + at, chars_.begin() + static_cast<std::ptrdiff_t>(last));
  // Every erase and insert is made on both arrays, because a character and its attribute are found
  // by the same index.
  attrs_.erase(attrs_.begin() + at, attrs_.begin() + static_cast<std::ptrdiff_t>(last));
  chars_.insert(chars_.begin() + at, inserted.begin(), inserted.end());
  attrs_.insert(attrs_.begin() + at, inserted.size(), attr);
  linesValid_ = false;
}

// Attributes have no effect on breaks, so the line index stays valid.
void TextBuffer::SetAttr(size_t first, size_t last, uint32_t attr) {
  last = std::min(last, attrs_.size());
  for (size_t i = first; i < last; ++i) attrs_[i] = attr;
}

void TextBuffer::Restore(Snapshot snapshot) {
  chars_ = std::move(snapshot.chars);
  attrs_ = std::move(snapshot.attrs);
  linesValid_ = false;
}

// Records where each line starts. "ab\r\ncd\r" gives 0, 4 and 7: the pair counts as one break, and
// the final break opens an empty last line. Empty text still has one line.
void TextBuffer::IndexLines() const {
  if (linesValid_) return;
  lineStarts_.assign(1, 0);
  for (size_t i = 0; i < chars_.size(); ++i) {
    if (!IsBreak(chars_[i])) continue;
    if (chars_[i] == '\r' && i + 1 < chars_.size() && chars_[i + 1] == '\n') ++i;
    lineStarts_.push_back(i + 1);
  }
  linesValid_ = true;
}

size_t TextBuffer::LineCount() const {
  IndexLines();
  return lineStarts_.size();
}

size_t TextBuffer::LineStart(size_t line) const {
  IndexLines();
  // A line past the last one starts at the end of the text.
  return line < lineStarts_.size() ? lineStarts_[line] : chars_.size();
}

size_t TextBuffer::LineLength(size_t line) const {
  IndexLines();
  if (line >= lineStarts_.size()) return 0;
  const size_t start = lineStarts_[line];
  size_t end = start;
  while (end < chars_.size() && !IsBreak(chars_[end])) ++end;
  return end - start;
}

size_t TextBuffer::LineFromChar(size_t position) const {
  IndexLines();
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
  return static_cast<size_t>(it - lineStarts_.begin()) - 1;
}

namespace {

// Folds ASCII letters only; double-byte letters have to match exactly even when case is ignored.
uint16_t FoldAscii(uint16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c - 'A' + 'a') : c;
}

// Any double-byte character counts as part of a word, so a whole-word match cannot touch one on
// either side.
bool IsWordChar(uint16_t c) {
  return c > 0xFF || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_';
}

}  // namespace

bool TextBuffer::MatchesAt(std::span<const uint16_t> what, size_t at, bool matchCase,
                           bool wholeWord) const {
  if (at + what.size() > chars_.size()) return false;
  for (size_t i = 0; i < what.size(); ++i) {
    const uint16_t a = chars_[at + i];
    const uint16_t b = what[i];
    if (matchCase ? a != b : FoldAscii(a) != FoldAscii(b)) return false;
  }
  if (!wholeWord) return true;
  const bool before = at > 0 && IsWordChar(chars_[at - 1]);
  const size_t end = at + what.size();
  const bool after = end < chars_.size() && IsWordChar(chars_[end]);
  return !before && !after;
}

// The bounds differ by direction. Forwards, the whole match must end by `to`. Backwards, only its
// start is bounded, lying below `from` and not below `to`: from 5 to 2 tries 4, 3 and 2, and a
// match may run past `from`.
int64_t TextBuffer::Find(std::span<const uint16_t> what, size_t from, size_t to, bool forwards,
                         bool matchCase, bool wholeWord) const {
  if (what.empty() || what.size() > chars_.size()) return -1;
  if (forwards) {
    to = std::min(to, chars_.size());
    for (size_t at = from; at + what.size() <= to; ++at) {
      if (MatchesAt(what, at, matchCase, wholeWord)) return static_cast<int64_t>(at);
    }
    return -1;
  }
  from = std::min(from, chars_.size());
  // The comparison uses the value before the decrement, so `at` can reach 0 without the unsigned
  // index wrapping inside the loop.
  for (size_t at = from; at-- > to;) {
    if (MatchesAt(what, at, matchCase, wholeWord)) return static_cast<int64_t>(at);
  }
  return -1;
}

}  // namespace kvr::ui
