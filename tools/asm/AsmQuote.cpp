/*
 * Quotes Shift-JIS bytes for the assembler, choosing between readable text and byte escapes once
 * for the whole string.
 */
#include "tools/asm/AsmQuote.h"

#include <cstdio>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace kvr::tools {
namespace {

void Escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '"':
      out += "\\\"";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    char hex[8];
    // Exactly two digits, as the lexer reads exactly two; a digit that follows remains text.
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
    return;
  }
  out += static_cast<char>(c);
}

}  // namespace

std::string AsmQuote::Quote(std::string_view sjis) {
  std::string out = "\"";
  const auto utf8 = os::Cp932ToUtf8(sjis);
  // CP932 has characters with more than one code, which decode alike but encode back to a single
  // one. Comparing the bytes catches those.
  const bool exact = utf8 && os::Utf8ToCp932(*utf8) == std::string(sjis);
  if (exact) {
    for (char c : *utf8) Escape(out, static_cast<unsigned char>(c));
  } else {
    for (char c : sjis) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x80) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      } else {
        // A trail byte can be ASCII and still need escaping: the bytes 83 5C become \x83\\.
        Escape(out, b);
      }
    }
  }
  return out + "\"";
}

}  // namespace kvr::tools
