#include "engine/script/TextLineRecord.h"

#include "engine/script/ImageCursor.h"
#include "engine/script/ScriptFormat.h"

std::string TextLineRecord::Entry::Text() const {
  std::string text;
  const auto bytes = static_cast<uint32_t>(words[2]);
  for (int b = 0; b < 4; ++b) {
    const char c = static_cast<char>((bytes >> (8 * b)) & 0xFF);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::string TextLineRecord::CharacterText() const {
  // Entry kind of one character.
  constexpr int32_t kCharEntry = 7;
  std::string text;
  for (const Entry& e : entries) {
    if (e.Kind() == kCharEntry) text += e.Text();
  }
  return text;
}

namespace {

bool Fail(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

bool TextLineRecord::Read(ImageCursor& c, std::string* why) {
  for (auto& w : words) {
    if (!c.ReadI32(w)) return Fail(why, "text line cut short");
  }
  int32_t count = 0;
  int32_t length1 = 0;
  int32_t length2 = 0;
  if (!c.ReadI32(count) || !c.ReadI32(length1) || !c.ReadI32(length2)) {
    return Fail(why, "text line cut short");
  }
  if (count < 0 || static_cast<size_t>(count) > c.Remaining() / spt::kTextLineEntrySize) {
    return Fail(why, "text line entry count beyond the data");
  }
  entries.resize(static_cast<size_t>(count));
  for (auto& e : entries) {
    for (auto& w : e.words) {
      if (!c.ReadI32(w)) return Fail(why, "text line cut short");
    }
  }
  // A text of length 0 or less is absent; each other one is followed by its NUL, and a length
  // the data cannot hold is damage.
  for (const auto& [length, text] : {std::pair{length1, &text1}, std::pair{length2, &text2}}) {
    text->clear();
    if (length <= 0) continue;
    if (static_cast<size_t>(length) >= c.Remaining()) {
      return Fail(why, "text line string length beyond the data");
    }
    if (!c.ReadFixedString(static_cast<size_t>(length) + 1, *text)) {
      return Fail(why, "text line cut short");
    }
  }
  return true;
}
