#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/CodePage.h"

// Shift-JIS text helpers of the class library: double-byte tests, path splitting that never
// takes a trail byte for a separator, code-page conversion, hexadecimal text and bounded
// formatting. Engine text is Shift-JIS (code page 932) throughout. Every function here is safe
// to call from the script thread and the window thread at once: results are returned by value.

// Lead bytes 0x81-0x9F and 0xE0-0xFC; trail bytes 0x40-0x7E and 0x80-0xFC.
using os::IsSjisLeadByte;
using os::IsSjisTrailByte;

// True when p[0] is a lead byte and p[1] a trail byte. p must point into a NUL-terminated text;
// p[1] is read only after a lead byte, which the terminator never is. False for null.
bool IsDoubleByteChar(const char* p);
// The same test on text[index] and text[index + 1]; false when either lies outside the text.
bool IsDoubleByteAt(std::string_view text, size_t index);
// Length in bytes (1 or 2) of the character at text[index]; 0 at or past the end. A lead byte
// without a valid trail byte counts as one byte.
size_t CharLengthAt(std::string_view text, size_t index);

// Pointer just after the last backslash (or slash), or the path itself when there is none.
// Double-byte characters are stepped over whole, so a 0x5C trail byte (as in "ソ" or "表") is
// never taken for a separator. Null gives null.
const char* FindFileName(const char* path);
// Offset of the file-name part of path, by the same rule.
size_t FindFileNameOffset(std::string_view path);
// The path up to and including its last separator; empty when it has none.
std::string GetFolderPart(std::string_view path);
// Pointer just after the first '.', or null when there is none (or path is null).
const char* FindExtension(const char* path);
// The path with every backslash separator turned into '/', trail bytes left alone.
std::string ToForwardSlashes(std::string_view path);

// Code-page conversion between Shift-JIS and UTF-16. Characters that do not convert become
// '?' (narrow) or U+FFFD (wide). The string forms hold no terminating NUL.
std::string WideToNarrow(std::u16string_view wide);
std::u16string NarrowToWide(std::string_view narrow);
// Converts into a caller's buffer of `capacity` units, NUL-terminated and cut to fit (at a
// character boundary). Returns the units written including the NUL, or 0 when capacity is 0.
size_t WideToNarrowBuffer(std::u16string_view wide, char* buffer, size_t capacity);
size_t NarrowToWideBuffer(std::string_view narrow, char16_t* buffer, size_t capacity);

// "0x" followed by eight lower-case hex digits.
std::string HexText(int32_t value);
// 'A'-'F' and 'a'-'f' give 10-15; anything else gives the character minus '0'.
int HexDigitValue(char c);
// Skips a leading "0x", then reads hex digits from the last character backwards, skipping
// anything that is not a hex digit, and stops after eight digits. The bits of the sum as int.
int32_t ParseHex(std::string_view text);
// U+FF21-U+FF26 and U+FF41-U+FF46 give 10-15; anything else gives the character minus U+FF10.
int FullWidthHexDigitValue(char16_t c);
// As ParseHex on UTF-16 text, with ASCII and full-width digits and the optional full-width
// prefix U+FF10 U+FF58 (or the ASCII "0x").
int32_t ParseHexWide(std::u16string_view text);

// Longest text the formatting helpers produce, in bytes.
constexpr size_t kFormatTextLimit = 4095;

// printf into a new string of at most `limit` bytes, cut at a character boundary. The format
// must be the engine's own: never pass script or game text as a format (use FormatPiece).
// A null format gives an empty string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextLimited(size_t limit, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
std::string FormatTextV(size_t limit, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
// Cuts text to at most limit bytes without splitting a double-byte character.
void TruncateText(std::string& text, size_t limit);

// One value for FormatPiece.
struct FormatValue {
  enum class Kind { kInt, kFloat, kString };
  Kind kind = Kind::kInt;
  int64_t intValue = 0;
  double floatValue = 0;
  std::string_view text;

  static FormatValue Int(int64_t v) { return {Kind::kInt, v, 0, {}}; }
  static FormatValue Float(double v) { return {Kind::kFloat, 0, v, {}}; }
  static FormatValue String(std::string_view v) { return {Kind::kString, 0, 0, v}; }
};

// Formats one piece of a script's format text: literal text followed by one directive of the
// form %[0-9]*[dxufsc] at its end. Only the directive is interpreted, typed by its letter
// (the value is converted to the directive's type rather than reinterpreted); in the literal
// text "%%" becomes "%" and any other '%' stays as it is. A piece that does not end in such a
// directive is copied with only the "%%" rule. Output is bounded by kFormatTextLimit.
std::string FormatPiece(std::string_view piece, const FormatValue& value);

// Clears out, then takes the text of data[0..length) up to its first NUL. Returns data + length.
const char* ReadFixedString(std::string& out, const char* data, size_t length);

// Number of parts that splitting text at each character found in separators gives: k separator
// characters give k + 1 parts, adjacent separators an empty part, an empty text one part.
// Double-byte characters are compared whole, so a trail byte never counts as a separator.
size_t CountSplitParts(std::string_view text, std::string_view separators);
