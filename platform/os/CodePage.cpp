/*
 * Converts text among CP932, UTF-8 and UTF-16 through iconv, and adds ASCII case folding and a
 * reversible escaped form. The conversions between encodings go through Convert, which returns
 * pure ASCII unchanged where both sides share it and otherwise uses the calling thread's converter
 * for that direction. The strict forms pass a failure on as nullopt, while the lossy forms ask for
 * replacements and end up empty only if no converter could be opened. Utf8ToCp932Escaped instead
 * walks the text one sequence at a time and tries the strict conversion on each.
 */
#include "platform/os/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace os {
namespace {

// The values index the converter table in Convert, so they must stay below its kCount.
enum class Encoding { kCp932, kUtf8, kUtf16 };

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::kCp932:
      return "CP932";
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16:
      // Naming the byte order keeps a byte order mark out of the output and matches char16_t in
      // memory, so the bytes can be copied as they are.
      return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  }
  return "UTF-8";
}

// Bytes of one code unit: what a lossy conversion skips over an unconvertible input.
size_t UnitSize(Encoding e) {
  return e == Encoding::kUtf16 ? 2 : 1;
}

std::string_view Replacement(Encoding e) {
  switch (e) {
    case Encoding::kCp932:
      return "?";
    case Encoding::kUtf8:
      return "\xEF\xBF\xBD";
    case Encoding::kUtf16:
      // U+FFFD in the host's byte order, with explicit lengths as for raw bytes.
      return std::endian::native == std::endian::little ? std::string_view("\xFD\xFF", 2)
                                                        : std::string_view("\xFF\xFD", 2);
  }
  return "?";
}

// One converter per direction and thread, opened on first use: iconv_open is far slower than a
// short conversion, and an iconv_t must not be shared between threads.
class Converter {
 public:
  Converter(Encoding from, Encoding to) : from_(from), to_(to) {
    // iconv_open takes the target encoding first, then the source.
    cd_ = iconv_open(IconvName(to), IconvName(from));
  }
  ~Converter() {
    if (cd_ != Invalid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input; nullopt on an unconvertible or truncated input unless lossy.
  std::optional<std::string> Run(std::string_view in, bool lossy) {
    // A failed open stays in its slot, so this direction keeps failing on this thread, even for
    // lossy runs.
    if (cd_ == Invalid()) return std::nullopt;
    // Back to the initial state: the converter is reused, and an earlier strict run may have
    // stopped in the middle of its input.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    std::array<char, 1024> chunk;
    while (srcLeft > 0) {
      char* dst = chunk.data();
      size_t dstLeft = chunk.size();
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(chunk.data(), chunk.size() - dstLeft);
      if (rc != static_cast<size_t>(-1)) continue;
      // The chunk was full; src already points at the first unconverted byte, so the next round
      // goes on from there with an empty chunk.
      if (errno == E2BIG) continue;
      if (!lossy) return std::nullopt;
      // EILSEQ or EINVAL (truncated sequence at the end): replace one code unit and go on.
      size_t skip = std::min(UnitSize(from_), srcLeft);
      // Only one unit is dropped, so a broken sequence can give several replacements: UTF-8 input
      // ending in E3 81 gives two, one for each byte.
      src += skip;
      srcLeft -= skip;
      out.append(Replacement(to_));
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // A call without input writes out whatever the converter still needs to emit to return to its
    // initial state.
    char* dst = chunk.data();
    size_t dstLeft = chunk.size();
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(chunk.data(), chunk.size() - dstLeft);
    return out;
  }

 private:
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

  Encoding from_;
  Encoding to_;
  iconv_t cd_;
};

bool AsciiOnly(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> Convert(Encoding from, Encoding to, std::string_view in, bool lossy) {
  // CP932 and UTF-8 both write the ASCII range as ASCII: such text (most paths and names) is
  // already converted, and a thread that converts nothing else never opens a converter.
  if (from != Encoding::kUtf16 && to != Encoding::kUtf16 && AsciiOnly(in)) return std::string(in);
  constexpr int kCount = 3;
  thread_local std::array<std::unique_ptr<Converter>, kCount * kCount> converters;
  // One slot for each pair, row by source: UTF-8 (1) to CP932 (0) is slot 1 * 3 + 0 = 3.
  auto& slot = converters[static_cast<int>(from) * kCount + static_cast<int>(to)];
  if (!slot) slot = std::make_unique<Converter>(from, to);
  return slot->Run(in, lossy);
}

std::string_view BytesOf(std::u16string_view s) {
  return {reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t)};
}

std::u16string Utf16From(const std::string& bytes) {
  // Copying into a new string avoids reading char storage as char16_t; the division drops an odd
  // last byte.
  std::u16string out(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(char16_t));
  return out;
}

std::optional<std::u16string> Utf16From(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return Utf16From(*bytes);
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view sjis) {
  return Convert(Encoding::kCp932, Encoding::kUtf8, sjis, false);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  return Convert(Encoding::kUtf8, Encoding::kCp932, utf8, false);
}

std::optional<std::u16string> Cp932ToUtf16(std::string_view sjis) {
  return Utf16From(Convert(Encoding::kCp932, Encoding::kUtf16, sjis, false));
}

std::optional<std::string> Utf16ToCp932(std::u16string_view utf16) {
  return Convert(Encoding::kUtf16, Encoding::kCp932, BytesOf(utf16), false);
}

std::string Cp932ToUtf8Lossy(std::string_view sjis) {
  return Convert(Encoding::kCp932, Encoding::kUtf8, sjis, true).value_or("");
}

std::string Utf8ToCp932Lossy(std::string_view utf8) {
  return Convert(Encoding::kUtf8, Encoding::kCp932, utf8, true).value_or("");
}

std::u16string Cp932ToUtf16Lossy(std::string_view sjis) {
  return Utf16From(Convert(Encoding::kCp932, Encoding::kUtf16, sjis, true).value_or(""));
}

std::string Utf16ToCp932Lossy(std::u16string_view utf16) {
  return Convert(Encoding::kUtf16, Encoding::kCp932, BytesOf(utf16), true).value_or("");
}

std::string FoldSjisAscii(std::string_view sjis) {
  std::string folded(sjis);
  for (size_t i = 0; i < folded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(folded[i]);
    // Skipping the pair keeps 0x83 0x41 whole although 0x41 is 'A'. A lead byte at the very end
    // has no partner and is kept too, being outside 'A' to 'Z'.
    if (IsSjisLeadByte(byte) && i + 1 < folded.size()) {
      ++i;
      continue;
    }
    if (byte >= 'A' && byte <= 'Z') folded[i] = static_cast<char>(byte - 'A' + 'a');
  }
  return folded;
}

bool SjisEqualsNoCase(std::string_view a, std::string_view b) {
  // Folding never changes the length, so differing sizes settle the answer without building the
  // folded copies.
  return a.size() == b.size() && FoldSjisAscii(a) == FoldSjisAscii(b);
}

}  // namespace os

namespace os {
namespace {

// The length of the UTF-8 sequence at the start of text and its code point; 0 when the bytes
// there are no well-formed sequence.
size_t Utf8Sequence(std::string_view text, uint32_t& codePoint) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked: text must not be empty.
  const unsigned char lead = byte(0);
  const size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (length == 0 || length > text.size()) return 0;
  // Keeps the lead's payload bits: for length 3 the mask is 0xFF >> 4 = 0x0F, so E3 81 82 starts
  // at 3, becomes 0xC1 and ends as 0x3042.
  codePoint = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  // The smallest code point for each length, which refuses overlong forms: C0 80 decodes to 0,
  // below 0x80.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = codePoint >= kSmallest[length] && codePoint <= 0x10FFFF &&
                     (codePoint < 0xD800 || codePoint > 0xDFFF);
  return valid ? length : 0;
}

std::string Escape(const char* form, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), form, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string Utf8ToCp932Escaped(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    uint32_t codePoint = 0;
    const size_t length = Utf8Sequence(utf8, codePoint);
    if (length == 0) {
      out += Escape("\\x{%02X}", static_cast<unsigned char>(utf8[0]));
      // Only one byte is consumed, so decoding resumes right after it: E3 41 becomes "\x{E3}A".
      utf8.remove_prefix(1);
      continue;
    }
    const std::optional<std::string> sjis = Utf8ToCp932(utf8.substr(0, length));
    // A backslash does convert, but it is escaped as well, since a plain one could be taken for
    // the start of an escape.
    out += sjis && codePoint != '\\' ? *sjis : Escape("\\u{%X}", codePoint);
    utf8.remove_prefix(length);
  }
  return out;
}

}  // namespace os
