/*
 * Works on Shift-JIS text, where a byte's meaning depends on the one before it, so the path,
 * cutting and splitting loops start at the front and move on by CharLengthAt. Hex parsing runs the
 * other way, from the last unit, through one shared template. The printf-style helpers meet in
 * FormatTextV, which measures, writes and then cuts. FormatPiece finds the directive that ends a
 * script's piece, converts the value by its letter and pads it by hand, so script text never
 * reaches vsnprintf as a format.
 */
#include "pmx47/base/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/os/CodePage.h"
#include "pmx47/base/NumericCast.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsAsciiHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsFullWidthHexDigit(char16_t c) {
  return (c >= u'\uFF10' && c <= u'\uFF19') || (c >= u'\uFF21' && c <= u'\uFF26') ||
         (c >= u'\uFF41' && c <= u'\uFF46');
}

// Shared reader of ParseHex and ParseHexWide: from the last unit backwards, at most 8 digits.
template <typename CharT, typename IsDigit, typename DigitValue>
int32_t ParseHexDigits(std::basic_string_view<CharT> text, IsDigit isDigit, DigitValue value) {
  // Units that are not digits take no place: "1G2" reads '2', skips 'G', then puts '1' one nibble
  // up, giving 0x12. Past eight digits the leading ones are dropped, so "123456789" gives
  // 0x23456789.
  uint32_t sum = 0;
  int taken = 0;
  for (size_t i = text.size(); i > 0 && taken < 8; --i) {
    CharT c = text[i - 1];
    if (!isDigit(c)) continue;
    sum |= static_cast<uint32_t>(value(c) & 0xF) << (4 * taken);
    ++taken;
  }
  return static_cast<int32_t>(sum);
}

// Longest prefix of text, at most limit bytes, that ends on a character boundary.
size_t BoundaryAtOrBefore(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // The walk starts at the front because the lead and trail ranges overlap, so a byte near the
  // limit cannot be classed on its own. Bytes 41 83 5C with limit 2 give 1, since the pair would
  // end at 3.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos + CharLengthAt(text, pos);
    if (next > limit) break;
    pos = next;
  }
  return pos;
}

// Copies literal text of a script format, turning "%%" into "%".
void AppendLiteral(std::string& out, std::string_view literal) {
  // Stepping by bytes is enough here: '%' (0x25) lies below the trail-byte range and cannot be
  // half of a character.
  for (size_t i = 0; i < literal.size(); ++i) {
    out.push_back(literal[i]);
    if (literal[i] == '%' && i + 1 < literal.size() && literal[i + 1] == '%') ++i;
  }
}

struct Directive {
  size_t start = 0;  // offset of the '%'
  bool zeroPad = false;
  int width = 0;
  char conversion = 0;
};

// Finds a directive %[0-9]*[dxufsc] that ends exactly at the end of piece.
bool FindTrailingDirective(std::string_view piece, Directive& d) {
  if (piece.empty() || !std::strchr("dxufsc", piece.back())) return false;
  // For "HP:%03d" pos starts at 6 on the 'd' and moves back over the digits to 4; piece[3] is the
  // '%', so start becomes 3 and the digits are "03".
  size_t pos = piece.size() - 1;
  while (pos > 0 && piece[pos - 1] >= '0' && piece[pos - 1] <= '9') --pos;
  if (pos == 0 || piece[pos - 1] != '%') return false;
  d.start = pos - 1;
  d.conversion = piece.back();
  std::string_view digits = piece.substr(pos, piece.size() - 1 - pos);
  d.zeroPad = !digits.empty() && digits.front() == '0';
  // Clamping after each digit keeps the next width * 10 within int however many digits the script
  // writes; "99999" ends as 4095.
  for (char c : digits) d.width = std::min<int>(d.width * 10 + (c - '0'), kFormatTextLimit);
  return true;
}

int64_t AsInteger(const FormatValue& v) {
  return v.kind == FormatValue::Kind::kFloat ? TruncateToInt32(v.floatValue) : v.intValue;
}

double AsFloat(const FormatValue& v) {
  return v.kind == FormatValue::Kind::kFloat ? v.floatValue : static_cast<double>(v.intValue);
}

// The value converted by the directive's letter, without padding.
std::string FormatValueBody(char conversion, const FormatValue& v) {
  if (v.kind == FormatValue::Kind::kString && conversion != 'f')
    return std::string(v.text.substr(0, kFormatTextLimit));
  switch (conversion) {
    case 'd':
      // An integer value is printed here with its full 64 bits, while 'u' and 'x' keep the low 32:
      // -1 becomes 4294967295 and ffffffff.
      return std::to_string(AsInteger(v));
    case 'u':
      return std::to_string(static_cast<uint32_t>(AsInteger(v)));
    case 'x':
      return FormatText("%x", static_cast<uint32_t>(AsInteger(v)));
    case 'c':
      return std::string(1, static_cast<char>(AsInteger(v)));
    case 'f':
      if (v.kind == FormatValue::Kind::kString)
        return std::string(v.text.substr(0, kFormatTextLimit));
      return FormatText("%f", AsFloat(v));
    default:  // 's' with a number
      if (v.kind == FormatValue::Kind::kFloat) return FormatText("%f", v.floatValue);
      return std::to_string(v.intValue);
  }
}

void AppendPadded(std::string& out, const Directive& d, std::string body) {
  size_t width = static_cast<size_t>(d.width);
  if (body.size() < width) {
    bool numeric = d.conversion != 's' && d.conversion != 'c';
    if (d.zeroPad && numeric && !body.empty() &&
        std::isdigit(static_cast<unsigned char>(body.back()))) {
      // Zeros go after the sign: "-42" at width 6 becomes "-00042", not "000-42".
      size_t signLength = (body[0] == '-' || body[0] == '+') ? 1 : 0;
      body.insert(signLength, width - body.size(), '0');
    } else {
      body.insert(0, width - body.size(), ' ');
    }
  }
  out += body;
}

}  // namespace

bool IsDoubleByteChar(const char* p) {
  if (p == nullptr) return false;
  return IsSjisLeadByte(static_cast<unsigned char>(p[0])) &&
         IsSjisTrailByte(static_cast<unsigned char>(p[1]));
}

bool IsDoubleByteAt(std::string_view text, size_t index) {
  if (index >= text.size() || text.size() - index < 2) return false;
  return IsSjisLeadByte(static_cast<unsigned char>(text[index])) &&
         IsSjisTrailByte(static_cast<unsigned char>(text[index + 1]));
}

size_t CharLengthAt(std::string_view text, size_t index) {
  // Inside the text the result is at least 1, which is what lets loops of the form i +=
  // CharLengthAt(text, i) end.
  if (index >= text.size()) return 0;
  return IsDoubleByteAt(text, index) ? 2 : 1;
}

size_t FindFileNameOffset(std::string_view path) {
  size_t name = 0;
  for (size_t i = 0; i < path.size(); i += CharLengthAt(path, i)) {
    // The last separator seen wins: "a\b/c.txt" gives 4. A path that ends in a separator gives
    // path.size(), an empty name.
    if (IsSeparator(path[i])) name = i + 1;
  }
  return name;
}

const char* FindFileName(const char* path) {
  if (path == nullptr) return nullptr;
  return path + FindFileNameOffset(path);
}

std::string GetFolderPart(std::string_view path) {
  return std::string(path.substr(0, FindFileNameOffset(path)));
}

const char* FindExtension(const char* path) {
  if (path == nullptr) return nullptr;
  std::string_view text(path);
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    if (text[i] == '.') return path + i + 1;
  }
  return nullptr;
}

std::string ToForwardSlashes(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); i += CharLengthAt(out, i)) {
    if (out[i] == '\\') out[i] = '/';
  }
  return out;
}

std::string WideToNarrow(std::u16string_view wide) {
  return os::Utf16ToCp932Lossy(wide);
}

std::u16string NarrowToWide(std::string_view narrow) {
  return os::Cp932ToUtf16Lossy(narrow);
}

size_t WideToNarrowBuffer(std::u16string_view wide, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  std::string narrow = WideToNarrow(wide);
  // One byte is held back for the NUL: "ABCDE" into capacity 4 stores "ABC" and returns 4.
  size_t n = BoundaryAtOrBefore(narrow, capacity - 1);
  std::memcpy(buffer, narrow.data(), n);
  buffer[n] = '\0';
  return n + 1;
}

size_t NarrowToWideBuffer(std::string_view narrow, char16_t* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  std::u16string wide = NarrowToWide(narrow);
  size_t n = std::min(wide.size(), capacity - 1);
  // Never end on the first half of a surrogate pair.
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  std::copy_n(wide.data(), n, buffer);
  buffer[n] = u'\0';
  return n + 1;
}

std::string HexText(int32_t value) {
  return FormatText("0x%08x", static_cast<uint32_t>(value));
}

int HexDigitValue(char c) {
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - '0';
}

int32_t ParseHex(std::string_view text) {
  if (text.substr(0, 2) == "0x") text.remove_prefix(2);
  // Eight digits with the top bit set come back negative: "FFFFFFFF" gives -1.
  return ParseHexDigits(text, IsAsciiHexDigit, HexDigitValue);
}

int FullWidthHexDigitValue(char16_t c) {
  if (c >= u'\uFF21' && c <= u'\uFF26') return c - 0xFF21 + 10;
  if (c >= u'\uFF41' && c <= u'\uFF46') return c - 0xFF41 + 10;
  return static_cast<int>(c) - 0xFF10;
}

int32_t ParseHexWide(std::u16string_view text) {
  if (text.substr(0, 2) == u"\uFF10\uFF58" || text.substr(0, 2) == u"0x") text.remove_prefix(2);
  auto isDigit = [](char16_t c) {
    // The c < 0x80 test must come before the narrowing cast: U+0141 cut to one byte would pass for
    // 'A'.
    return (c < 0x80 && IsAsciiHexDigit(static_cast<char>(c))) || IsFullWidthHexDigit(c);
  };
  auto value = [](char16_t c) {
    return c < 0x80 ? HexDigitValue(static_cast<char>(c)) : FullWidthHexDigitValue(c);
  };
  return ParseHexDigits(text, isDigit, value);
}

void TruncateText(std::string& text, size_t limit) {
  text.resize(BoundaryAtOrBefore(text, limit));
}

std::string FormatTextV(size_t limit, const char* format, va_list args) {
  if (format == nullptr) return {};
  va_list copy;
  // The measuring pass uses up its argument list, so it runs on a copy and leaves args for the
  // writing pass.
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  // size() + 1 lets vsnprintf put its NUL over the string's own terminator. The full text is built
  // before the cut, so limit bounds the result and not the memory used on the way.
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  TruncateText(out, limit);
  return out;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(kFormatTextLimit, format, args);
  va_end(args);
  return out;
}

std::string FormatTextLimited(size_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(limit, format, args);
  va_end(args);
  return out;
}

std::string FormatPiece(std::string_view piece, const FormatValue& value) {
  std::string out;
  Directive d;
  if (!FindTrailingDirective(piece, d)) {
    AppendLiteral(out, piece);
  } else {
    AppendLiteral(out, piece.substr(0, d.start));
    AppendPadded(out, d, FormatValueBody(d.conversion, value));
  }
  // The padded field alone may reach 4095 bytes, so literal text in front of it can push the sum
  // over the limit.
  TruncateText(out, kFormatTextLimit);
  return out;
}

const char* ReadFixedString(std::string& out, const char* data, size_t length) {
  out.clear();
  if (data == nullptr) return nullptr;
  out.assign(data, strnlen(data, length));
  // The result skips the whole field, not just its text, so fixed-size fields can be read one
  // after another.
  return data + length;
}

size_t CountSplitParts(std::string_view text, std::string_view separators) {
  auto isSeparator = [separators](std::string_view ch) {
    for (size_t i = 0; i < separators.size(); i += CharLengthAt(separators, i)) {
      if (separators.substr(i, CharLengthAt(separators, i)) == ch) return true;
    }
    return false;
  };
  // Counting starts with the part before any separator: "a,b;;c" with ",;" holds three separators
  // and gives 4.
  size_t parts = 1;
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    if (isSeparator(text.substr(i, CharLengthAt(text, i)))) ++parts;
  }
  return parts;
}
