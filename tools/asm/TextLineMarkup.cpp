/*
 * Converts message text between one marked-up string and a list of TextLineEntry. Parse walks the
 * bytes, makes a Char entry of each character and hands the inside of each brace pair to ParseTag;
 * Format goes the other way. Both use kTags for the named tags, and whatever has no short form
 * goes through {entry KIND VALUE BITS}, so that an odd entry survives the trip to text and back.
 * The closing LineEnd is implied in the string, and {noend} marks its absence.
 */
#include "tools/asm/TextLineMarkup.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace kvr::tools {
namespace {

// These values go into TextLineEntry::kind and are also the KIND number of an {entry ...} tag, so
// renumbering would change both. A kind without a name here, such as 6, can still be written as
// {entry 6 ...}.
enum EntryKind : int32_t {
  kNoWait = 1,
  kPartBreak = 2,
  kSlotText = 3,
  kCharWait = 4,
  kFontChange = 5,
  kChar = 7,
  kRubyBegin = 8,
  kRubyEnd = 9,
  kLineEnd = 10,
};

struct Tag {
  const char* name;
  int32_t kind;
  bool hasValue;
};
// Each kind may stand here once, since Format looks a tag up by its kind. Characters have no row,
// and "entry" and "noend" are handled in ParseTag before this table.
constexpr Tag kTags[] = {
    {"nowait", kNoWait, false}, {"part", kPartBreak, false}, {"slot", kSlotText, true},
    {"wait", kCharWait, true},  {"font", kFontChange, true}, {"ruby", kRubyBegin, true},
    {"/ruby", kRubyEnd, false}, {"end", kLineEnd, false},
};

TextLineEntry Entry(int32_t kind, int32_t value) {
  TextLineEntry e;
  e.kind = kind;
  e.value = value;
  return e;
}

// Base 0 takes decimal, 0x hex and octal with a leading 0. The range runs from INT32_MIN to
// UINT32_MAX so that 32-bit patterns fit: 0xFFFFFFFF is accepted and stored as -1. An empty word
// needs its own test, because strtoll stops at its closing zero as if all had been read.
bool ParseInt(const std::string& word, int32_t* value) {
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool ParseTag(const std::string& body, std::vector<TextLineEntry>& out, bool* noEnd,
              std::string* error) {
  std::istringstream words(body);
  std::string name;
  words >> name;
  std::vector<std::string> rest;
  for (std::string w; words >> w;) rest.push_back(w);
  if (name == "noend" && rest.empty()) {
    *noEnd = true;
    return true;
  }
  if (name == "entry" && rest.size() == 3) {
    TextLineEntry e;
    int32_t bits = 0;
    if (!ParseInt(rest[0], &e.kind) || !ParseInt(rest[1], &e.value) || !ParseInt(rest[2], &bits)) {
      *error = "bad {entry KIND VALUE BITS} tag";
      return false;
    }
    const uint32_t u = static_cast<uint32_t>(bits);
    // The lowest byte of BITS is the first text byte, so 0x0000A082 gives 82 A0 00 00. Format
    // packs the bytes in the same order.
    for (int i = 0; i < 4; ++i) e.text[static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
    out.push_back(e);
    return true;
  }
  for (const Tag& tag : kTags) {
    if (name != tag.name || rest.size() != (tag.hasValue ? 1u : 0u)) continue;
    int32_t value = 0;
    // Leaving the loop on a bad number ends in the unknown-tag error below, as does a wrong count
    // of values.
    if (tag.hasValue && !ParseInt(rest[0], &value)) break;
    out.push_back(Entry(tag.kind, value));
    return true;
  }
  *error = "unknown text tag {" + body + "}";
  return false;
}

// Byte length of the character a Char entry holds, or 0 when the entry is not one character
// followed by zeros (such entries print as {entry ...}). A lone lead byte does not count: it
// would join the next character when the text is read back.
size_t PlainCharLength(const TextLineEntry& e) {
  if (e.kind != kChar || e.value != 0 || e.text[0] == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(e.text.data()), e.text.size());
  const size_t n = CharLengthAt(bytes, 0);
  if (n == 1 && IsSjisLeadByte(e.text[0])) return 0;
  for (size_t i = n; i < e.text.size(); ++i) {
    if (e.text[i] != 0) return 0;
  }
  return n;
}

}  // namespace

bool TextLineMarkup::Parse(const std::string& text, std::vector<TextLineEntry>& entries,
                           std::string* error) {
  entries.clear();
  bool noEnd = false;
  size_t i = 0;
  while (i < text.size()) {
    if (noEnd) {
      *error = "{noend} must end the text";
      return false;
    }
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // The doubled brace has to be tested before the tag, or "{{" would be read as the start of
    // one.
    if (b == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      TextLineEntry e = Entry(kChar, 0);
      e.text[0] = '{';
      entries.push_back(e);
      i += 2;
      continue;
    }
    if (b == '{') {
      const size_t close = text.find('}', i);
      if (close == std::string::npos) {
        *error = "unclosed '{' in text";
        return false;
      }
      if (!ParseTag(text.substr(i + 1, close - i - 1), entries, &noEnd, error)) return false;
      i = close + 1;
      continue;
    }
    // Steps by whole characters, because the second byte of a Shift-JIS character can have the
    // value of '{' and must not open a tag.
    const size_t n = CharLengthAt(text, i);
    TextLineEntry e = Entry(kChar, 0);
    std::memcpy(e.text.data(), text.data() + i, n);
    entries.push_back(e);
    i += n;
  }
  if (!noEnd) entries.push_back(Entry(kLineEnd, 0));
  return true;
}

std::string TextLineMarkup::Format(const std::vector<TextLineEntry>& entries) {
  std::string out;
  // Only a LineEnd equal to the one Parse appends may be dropped. One with value 5 is written as
  // {entry 10 5 0x00000000} and followed by {noend}.
  const bool endsWithLineEnd = !entries.empty() && entries.back().kind == kLineEnd &&
                               entries.back().value == 0 &&
                               entries.back().text == std::array<uint8_t, 4>{};
  const size_t count = endsWithLineEnd ? entries.size() - 1 : entries.size();
  for (size_t k = 0; k < count; ++k) {
    const TextLineEntry& e = entries[k];
    if (const size_t n = PlainCharLength(e); n != 0) {
      out.append(reinterpret_cast<const char*>(e.text.data()), n);
      if (e.text[0] == '{') out += '{';
      continue;
    }
    const Tag* tag = nullptr;
    for (const Tag& t : kTags) {
      if (t.kind == e.kind) tag = &t;
    }
    // A short tag can carry only the kind and, where it has one, the value. If text bytes are set,
    // or a tag without a value has a nonzero one, the {entry} form below is used so that nothing
    // is lost.
    if (tag && e.text == std::array<uint8_t, 4>{} && (tag->hasValue || e.value == 0)) {
      out += std::string("{") + tag->name;
      if (tag->hasValue) out += " " + std::to_string(e.value);
      out += "}";
      continue;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= static_cast<uint32_t>(e.text[static_cast<size_t>(i)]) << (8 * i);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", bits);
    out += "{entry " + std::to_string(e.kind) + " " + std::to_string(e.value) + " " + hex + "}";
  }
  if (!endsWithLineEnd) out += "{noend}";
  return out;
}

}  // namespace kvr::tools
