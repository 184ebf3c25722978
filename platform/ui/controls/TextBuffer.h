#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::ui {

// The text of an edit control as a sequence of characters, each a single byte or a double-byte
// Shift-JIS character (lead << 8 | trail), so that positions count characters. Each character
// carries one attribute word (the rich edit's colour). Lines end at "\r\n", "\r" or "\n".
class TextBuffer {
 public:
  static std::vector<uint16_t> Decode(std::string_view sjis);
  static void AppendChar(std::string& out, uint16_t c);
  static bool IsBreak(uint16_t c) { return c == '\r' || c == '\n'; }

  size_t Size() const { return chars_.size(); }
  bool Empty() const { return chars_.empty(); }
  uint16_t At(size_t i) const { return chars_[i]; }
  uint32_t AttrAt(size_t i) const { return attrs_[i]; }
  // Bytes of the characters [first, last), both clamped to the text.
  std::string Text(size_t first, size_t last) const;
  std::string Text() const { return Text(0, chars_.size()); }
  size_t ByteLength() const;

  // Replaces the characters [first, last) (clamped) with `inserted`, each given `attr`.
  void Replace(size_t first, size_t last, std::span<const uint16_t> inserted, uint32_t attr);
  void SetAttr(size_t first, size_t last, uint32_t attr);

  size_t LineCount() const;
  size_t LineStart(size_t line) const;   // Size() for a line past the last
  size_t LineLength(size_t line) const;  // without its break
  size_t LineFromChar(size_t position) const;

  // The first occurrence of `what` at or after `from` ending at or before `to` (forwards), or
  // the last one starting before `from` and at or after `to` (backwards); -1 when none.
  // Without matchCase only ASCII letters fold; double-byte characters compare whole. A whole
  // word has no letter, digit, underscore or double-byte character on either side.
  int64_t Find(std::span<const uint16_t> what, size_t from, size_t to, bool forwards,
               bool matchCase, bool wholeWord) const;

  // Snapshot for undo.
  struct Snapshot {
    std::vector<uint16_t> chars;
    std::vector<uint32_t> attrs;
  };
  Snapshot Save() const { return {chars_, attrs_}; }
  void Restore(Snapshot snapshot);

 private:
  bool MatchesAt(std::span<const uint16_t> what, size_t at, bool matchCase, bool wholeWord) const;
  void IndexLines() const;

  std::vector<uint16_t> chars_;
  std::vector<uint32_t> attrs_;
  mutable std::vector<size_t> lineStarts_;
  mutable bool linesValid_ = false;
};

}  // namespace kvr::ui
