/*
 * Turns assembler source into a flat list of tokens in a single pass. Tokenize empties the output
 * and runs a Scanner, whose Step looks at the character at pos_ and consumes one token, blank or
 * comment, leaving longer forms to Identifier, Number and String. String text goes through Flush
 * to become Shift-JIS before its token is stored. The first error ends the scan, and the tokens
 * read up to then stay in the output.
 */
#include "tools/asm/AsmLexer.h"

#include <cctype>
#include <cstdlib>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace kvr::tools {
namespace {

// Longest first, so that "<<=" wins over "<<" and "<".
constexpr std::string_view kPuncts[] = {
    "<<=", ">>=", "->", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "++", "--", "+=", "-=",
    "*=",  "/=",  "%=", "&=", "|=", "^=", "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",  "!",
    "=",   "<",   ">",  "(",  ")",  "[",  "]",  "{",  "}",  ",",  ":",  ".",  "@",  ";"};

bool IsIdentStart(char c) {
  // The cast is needed because isalpha is undefined for negative values, which the bytes of UTF-8
  // text are where char is signed.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Keeps a view of the source and a reference to the caller's vector, so both must outlive it.
// line_ moves on only at a newline, so after a failure it still names the line at fault.
class Scanner {
 public:
  Scanner(std::string_view src, std::vector<AsmToken>& out) : src_(src), out_(out) {}

  bool Run(std::string* error, int* errorLine) {
    while (pos_ < src_.size()) {
      if (!Step()) {
        *error = error_;
        *errorLine = line_;
        return false;
      }
    }
    // The extra Newline closes a last statement that has no line break after it. With End behind
    // it, the list is never empty on success.
    Push(AsmTokenKind::Newline, "");
    Push(AsmTokenKind::End, "");
    return true;
  }

 private:
  bool Step() {
    const char c = src_[pos_];
    if (c == '\n') {
      // Pushed before line_ is raised, so the token belongs to the line it ends.
      Push(AsmTokenKind::Newline, "");
      ++line_;
      ++pos_;
      return true;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
      return true;
    }
    // Tested before the punctuation, where '/' would match. The newline itself is left for the
    // next step, so a line with a comment still yields its Newline token.
    if (src_.substr(pos_, 2) == "//") {
      while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      return true;
    }
    if (IsIdentStart(c)) return Identifier();
    if (std::isdigit(static_cast<unsigned char>(c))) return Number();
    if (c == '"') return String();
    for (std::string_view p : kPuncts) {
      if (src_.substr(pos_, p.size()) == p) {
        Push(AsmTokenKind::Punct, std::string(p));
        pos_ += p.size();
        return true;
      }
    }
    return Fail(std::string("unexpected character '") + c + "'");
  }

  bool Identifier() {
    const size_t start = pos_;
    while (pos_ < src_.size() && IsIdentChar(src_[pos_])) ++pos_;
    Push(AsmTokenKind::Identifier, std::string(src_.substr(start, pos_ - start)));
    return true;
  }

  // Collects every character that could belong to the number, then requires strtod or strtoull to
  // consume the whole text: 1.2.3 is gathered as one float and refused. A leading minus is not
  // taken here; it becomes a token of its own.
  bool Number() {
    const size_t start = pos_;
    const bool hex = src_.substr(pos_, 2) == "0x" || src_.substr(pos_, 2) == "0X";
    bool isFloat = false;
    if (hex) pos_ += 2;
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      // A sign belongs to the number only right after an exponent letter: 1e-3 is one token, 1-3
      // is three. In hex, e is a digit, so 0x1e+2 gives 0x1e, + and 2.
      const bool exponentSign =
          !hex && (c == '+' || c == '-') && (src_[pos_ - 1] == 'e' || src_[pos_ - 1] == 'E');
      if (hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
              : (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
                 exponentSign)) {
        if (!hex && (c == '.' || c == 'e' || c == 'E')) isFloat = true;
        ++pos_;
        continue;
      }
      break;
    }
    // Refuses 12ab as a whole instead of splitting it into a number and a name.
    if (pos_ < src_.size() && IsIdentChar(src_[pos_])) return Fail("malformed number");
    const std::string text(src_.substr(start, pos_ - start));
    AsmToken t;
    t.kind = isFloat ? AsmTokenKind::Float : AsmTokenKind::Integer;
    t.text = text;
    t.line = line_;
    char* end = nullptr;
    if (isFloat) {
      t.floatValue = std::strtod(text.c_str(), &end);
    } else {
      const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
      // Integers may use the full unsigned 32-bit range. On overflow strtoull returns its largest
      // value, so longer digit runs fail here too.
      if (v > 0xFFFFFFFFull || text == "0x") return Fail("number out of range: " + text);
      t.intValue = static_cast<int64_t>(v);
    }
    if (end == nullptr || *end != '\0') return Fail("malformed number: " + text);
    out_.push_back(std::move(t));
    return true;
  }

  // Gathers UTF-8 in pending and finished Shift-JIS in bytes. Conversion waits for a \x escape or
  // the closing quote, so the bytes of one character are converted together.
  bool String() {
    ++pos_;
    std::string bytes;
    std::string pending;  // UTF-8 text not converted yet
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') return Fail("unterminated string");
      const char c = src_[pos_++];
      if (c == '"') break;
      if (c != '\\') {
        pending += c;
        continue;
      }
      if (pos_ >= src_.size()) return Fail("unterminated string");
      const char e = src_[pos_++];
      switch (e) {
        case 'n':
          pending += '\n';
          break;
        case 't':
          pending += '\t';
          break;
        case 'r':
          pending += '\r';
          break;
        case '0':
          pending += '\0';
          break;
        case '\\':
          pending += '\\';
          break;
        case '"':
          pending += '"';
          break;
        case 'x': {
          // The text so far is converted first to keep the order. The raw byte then goes straight
          // to bytes, because half of a double-byte character would not pass as UTF-8.
          if (!Flush(pending, bytes)) return false;
          if (pos_ + 2 > src_.size() || !std::isxdigit(static_cast<unsigned char>(src_[pos_])) ||
              !std::isxdigit(static_cast<unsigned char>(src_[pos_ + 1]))) {
            return Fail("\\x needs two hex digits");
          }
          bytes += static_cast<char>(
              std::strtol(std::string(src_.substr(pos_, 2)).c_str(), nullptr, 16));
          pos_ += 2;
          break;
        }
        default:
          return Fail(std::string("unknown escape \\") + e);
      }
    }
    if (!Flush(pending, bytes)) return false;
    Push(AsmTokenKind::String, bytes);
    return true;
  }

  // Appends the converted text and empties pending, so a second call adds nothing. A failed
  // conversion fails the whole literal.
  bool Flush(std::string& pending, std::string& bytes) {
    if (pending.empty()) return true;
    const auto converted = os::Utf8ToCp932(pending);
    if (!converted) return Fail("string text has no Shift-JIS encoding");
    bytes += *converted;
    pending.clear();
    return true;
  }

  void Push(AsmTokenKind kind, std::string text) {
    AsmToken t;
    t.kind = kind;
    t.text = std::move(text);
    t.line = line_;
    out_.push_back(std::move(t));
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::string_view src_;
  std::vector<AsmToken>& out_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

bool AsmLexer::Tokenize(std::string_view source, std::vector<AsmToken>& out, std::string* error,
                        int* errorLine) {
  out.clear();
  Scanner scanner(source, out);
  return scanner.Run(error, errorLine);
}

}  // namespace kvr::tools
