#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between the engine's Shift-JIS text (code page 932), UTF-8 and UTF-16.
// The strict forms fail on bytes that do not convert; the lossy forms put a replacement
// character in their place ('?' in CP932, U+FFFD in UTF-8 and UTF-16) so that log output and
// displays always get something readable. Safe to call from any thread.
namespace os {

// Shift-JIS (CP932) lead bytes 0x81-0x9F and 0xE0-0xFC; trail bytes 0x40-0x7E and 0x80-0xFC.
constexpr bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool IsSjisTrailByte(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Shift-JIS text with ASCII letters lower-cased; both bytes of a double-byte character are left
// alone (a trail byte may look like an ASCII letter).
std::string FoldSjisAscii(std::string_view sjis);
// Equal without regard to the case of ASCII letters, double-byte characters compared whole.
bool SjisEqualsNoCase(std::string_view a, std::string_view b);

std::optional<std::string> Cp932ToUtf8(std::string_view sjis);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
std::optional<std::u16string> Cp932ToUtf16(std::string_view sjis);
std::optional<std::string> Utf16ToCp932(std::u16string_view utf16);

std::string Cp932ToUtf8Lossy(std::string_view sjis);
std::string Utf8ToCp932Lossy(std::string_view utf8);
std::u16string Cp932ToUtf16Lossy(std::string_view sjis);
std::string Utf16ToCp932Lossy(std::u16string_view utf16);

// UTF-8 text (such as a host path) as Shift-JIS that loses nothing: a character without a
// Shift-JIS form becomes "\u{HEX}" (its code point), a byte that is no UTF-8 becomes "\x{HH}",
// and a backslash becomes "\u{5C}", so that the original can always be told back.
std::string Utf8ToCp932Escaped(std::string_view utf8);

}  // namespace os
