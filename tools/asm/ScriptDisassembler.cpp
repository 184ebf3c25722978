#include "tools/asm/ScriptDisassembler.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/statements/CommandStatements.h"
#include "tools/asm/AsmLexer.h"
#include "tools/asm/AsmQuote.h"
#include "tools/asm/ExpressionCompiler.h"
#include "tools/asm/OpcodeTable.h"
#include "tools/asm/StatementCheck.h"
#include "tools/asm/TextLineMarkup.h"

namespace kvr::tools {
namespace {

using spt::OperatorCode;

constexpr int kMaxLinePadding = 200;  // beyond this gap a "line N" modifier is printed instead

// A declared name that equals one of these is printed quoted, and its uses are printed as
// local(...) or global(...). The match is exact, so case counts. Do not confuse this list with
// spt::kReservedWords, which Modifiers uses as an array length.
constexpr std::string_view kReservedWords[] = {"if",           "unless",
                                               "while",        "break",
                                               "continue",     "goto",
                                               "return",       "switch",
                                               "text",         "op",
                                               "call",         "callat",
                                               "switchscript", "switchscriptatline",
                                               "global",       "param",
                                               "ref",          "local",
                                               "raw",          "bind",
                                               "step",         "stepback",
                                               "stepnext",     "stepprev",
                                               "true",         "false",
                                               "empty",        "expr",
                                               "args",         "cases",
                                               "reserved",     "debugtext",
                                               "line",         "case",
                                               "default",      "flag",
                                               "place",        "count",
                                               "mult",         "else",
                                               "refflag",      "ResultInt",
                                               "ResultStatus", "ResultFloat",
                                               "ResultString"};

// A bare name must start with a letter or underscore, continue with letters, digits or
// underscores, and not collide with a keyword, value type, opcode or opcode class. The casts to
// unsigned char are needed because the <cctype> functions are undefined for negative char values.
bool IsPrintableName(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    return false;
  }
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  for (std::string_view w : kReservedWords) {
    if (w == name) return false;
  }
  return !ExpressionCompiler::TypeByName(name) && !OpcodeTable::Find(name) &&
         !OpcodeTable::FindClass(name);
}

// The cast prints negative values as their 32-bit pattern, so -1 gives 0xFFFFFFFF. That is the
// longest result, ten characters, and fits the buffer.
std::string Hex(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<uint32_t>(v));
  return text;
}

// Nine significant digits are enough to read back the same float, so 0.1f prints as 0.100000001.
// Infinity and NaN have no literal and return an empty string, which makes the caller give up on
// infix text. A whole number such as 2 gets ".0" appended so that it does not read as an integer.
std::string FloatText(float f) {
  if (!std::isfinite(f)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
  std::string s = text;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// Writes the token's fields in a fixed order, with the text last and only when it is not empty.
// The float goes out as its bit pattern, 1.0f as 0x3F800000, so that NaN and negative zero survive
// where decimal text would lose them.
std::string RawToken(const ImageToken& t) {
  const auto bits = std::bit_cast<uint32_t>(t.floatValue);
  std::string s = "{" + std::to_string(t.op) + ", " + std::to_string(t.kind) + ", " +
                  std::to_string(t.index) + ", " + std::to_string(t.dimension) + ", " +
                  std::to_string(t.intValue) + ", " + std::to_string(t.boolValue) + ", " +
                  Hex(static_cast<int32_t>(bits));
  if (!t.text.empty()) s += ", " + AsmQuote::Quote(t.text);
  return s + "}";
}

std::string RawTokens(const TokenList& tokens) {
  std::string s = "raw(";
  for (size_t i = 0; i < tokens.size(); ++i) s += (i ? ", " : "") + RawToken(tokens[i]);
  return s + ")";
}

struct OperatorText {
  OperatorCode code;
  std::string_view text;
  int precedence = 0;  // as the expression compiler binds them; assignments 0
};
// Looked up by code, so the order of rows does not matter here. A higher precedence binds tighter.
// If a level stops matching the compiler's, the text may parse into other tokens;
// Printer::Recompiles then rejects it and the expression is printed raw.
constexpr OperatorText kInfix[] = {
    {OperatorCode::ShiftLeftAssign, "<<="},
    {OperatorCode::ShiftRightAssign, ">>="},
    {OperatorCode::AddAssign, "+="},
    {OperatorCode::SubtractAssign, "-="},
    {OperatorCode::MultiplyAssign, "*="},
    {OperatorCode::DivideAssign, "/="},
    {OperatorCode::RemainderAssign, "%="},
    {OperatorCode::AndAssign, "&="},
    {OperatorCode::OrAssign, "|="},
    {OperatorCode::XorAssign, "^="},
    {OperatorCode::Assign, "="},
    {OperatorCode::LessEqual, "<=", 7},
    {OperatorCode::GreaterEqual, ">=", 7},
    {OperatorCode::Less, "<", 7},
    {OperatorCode::Greater, ">", 7},
    {OperatorCode::Equal, "==", 6},
    {OperatorCode::NotEqual, "!=", 6},
    {OperatorCode::LogicalAnd, "&&", 2},
    {OperatorCode::LogicalOr, "||", 1},
    {OperatorCode::ShiftLeft, "<<", 8},
    {OperatorCode::ShiftRight, ">>", 8},
    {OperatorCode::Add, "+", 9},
    {OperatorCode::Subtract, "-", 9},
    {OperatorCode::Multiply, "*", 10},
    {OperatorCode::Divide, "/", 10},
    {OperatorCode::Remainder, "%", 10},
    {OperatorCode::BitAnd, "&", 5},
    {OperatorCode::BitOr, "|", 3},
    {OperatorCode::BitXor, "^", 4},
};
// Two-operand operators without an infix sign. They print as name(left, right), so the operands
// need no parentheses and the result counts as an atom.
constexpr OperatorText kCalls[] = {
    {OperatorCode::BindReference, "bind"},    {OperatorCode::StepForward, "step"},
    {OperatorCode::StepBack, "stepback"},     {OperatorCode::StepNext, "stepnext"},
    {OperatorCode::StepPrevious, "stepprev"},
};

// Turns postfix tokens back into infix text. Subscripted operands are tracked so that
// "a(d0) i Subscript a(d1) j Subscript CombineIndex" prints as a[i][j].
class Decompiler {
 public:
  // names: by operand kind (locals 0-14, globals 15-29); empty where none is printable.
  explicit Decompiler(const std::vector<std::vector<std::string>>& names) : names_(names) {}

  // Evaluates the postfix list on a stack of text nodes; a kind of -1 marks an operator. For
  // example, a, 2, Add, 3, Multiply first becomes "a + 2" and then "(a + 2) * 3". Gives nullopt at
  // the first token that has no infix form, and also when the list does not end in exactly one
  // complete node, which includes an empty list.
  std::optional<std::string> Run(const TokenList& tokens) {
    stack_.clear();
    for (const ImageToken& t : tokens) {
      if (!(t.kind != -1 ? Operand(t) : Operator(t))) return std::nullopt;
    }
    if (stack_.size() != 1 || stack_[0].partial) return std::nullopt;
    return Text(stack_[0]);
  }

 private:
  // These levels lie above the infix range of 1 to 10, so unary and postfix operands that hold an
  // infix expression get parentheses. Postfix above unary makes Not of x++ print as "!x++", while
  // incrementing !x prints as "(!x)++".
  static constexpr int kAtom = 100;
  static constexpr int kPostfix = 90;
  static constexpr int kUnary = 80;

  struct Node {
    std::string text;        // complete text (without subscripts for variables)
    int precedence = kAtom;  // of the outermost operator; decides where parentheses go
    bool variable = false;   // a plain variable operand, subscripts in subs
    bool partial = false;    // a(dN) j Subscript waiting for CombineIndex
    // The kind, index and dimension are copied from the token so that Subscript and Combine can
    // check that the pieces of a multi-dimensional access belong to one variable and come in
    // order.
    int32_t kind = 0;
    int32_t index = 0;
    int32_t dimension = 0;
    std::vector<std::string> subs;
  };

  // Starts from a fresh node, so the result is not a variable and has no subscripts. Subscript
  // therefore refuses the result of an operator or a literal.
  static Node Leaf(std::string text, int precedence = kAtom) {
    Node n;
    n.text = std::move(text);
    n.precedence = precedence;
    return n;
  }

  // The operand's text, parenthesised when it binds less tightly than its place needs.
  static std::string Grouped(const Node& n, int needed) {
    return n.precedence < needed ? "(" + Text(n) + ")" : Text(n);
  }

  // Subscripts are joined to the name only here. Until then they stay in a list, because Combine
  // adds to them and uses their number as the next expected dimension.
  static std::string Text(const Node& n) {
    std::string s = n.text;
    for (const std::string& sub : n.subs) s += "[" + sub + "]";
    return s;
  }

  // Pushes a node for an operand. Infix text can show just the fields its kind uses, so a token
  // with something in another field is refused rather than printed with that data lost.
  bool Operand(const ImageToken& t) {
    if (t.op != -1) return false;
    Node n;
    n.kind = t.kind;
    n.index = t.index;
    n.dimension = t.dimension;
    // Used for the Result kinds, which carry no data; the other kinds return earlier after their
    // own checks. The float is compared by bits because negative zero equals 0 as a number but is
    // a different record.
    const bool plain = t.dimension == 0 && t.intValue == 0 && t.boolValue == 0 &&
                       std::bit_cast<uint32_t>(t.floatValue) == 0 && t.index == 0 && t.text.empty();
    if (t.kind >= 0 && t.kind < 30) return Variable(t, n);
    switch (t.kind) {
      case spt::kind::ResultInt:
        n.text = "ResultInt";
        break;
      case spt::kind::ResultStatus:
        n.text = "ResultStatus";
        break;
      case spt::kind::ResultFloat:
        n.text = "ResultFloat";
        break;
      case spt::kind::ResultString:
        n.text = "ResultString";
        break;
      case spt::kind::ImmediateInt:
        if (t.dimension || t.boolValue || std::bit_cast<uint32_t>(t.floatValue) != 0 || t.index ||
            !t.text.empty()) {
          return false;
        }
        stack_.push_back(Leaf(std::to_string(t.intValue)));
        return true;
      // Just 0 and 1 have a word, so a larger value makes the whole expression print raw. The
      // probe clears the bool field so that IsPlain can test the remaining ones.
      case spt::kind::ImmediateBool: {
        const ImageToken probe = Without(t, &ImageToken::boolValue);
        if (!IsPlain(probe) || t.boolValue > 1) return false;
        stack_.push_back(Leaf(t.boolValue ? "true" : "false"));
        return true;
      }
      case spt::kind::ImmediateFloat: {
        const std::string f = FloatText(t.floatValue);
        if (f.empty() || !IsPlain(Without(t, &ImageToken::floatValue))) return false;
        stack_.push_back(Leaf(f));
        return true;
      }
      case spt::kind::ImmediateString:
        if (t.dimension || t.boolValue || std::bit_cast<uint32_t>(t.floatValue) != 0 || t.index ||
            t.intValue) {
          return false;
        }
        stack_.push_back(Leaf(AsmQuote::Quote(t.text)));
        return true;
      default:
        return false;
    }
    if (!plain) return false;
    stack_.push_back(n);
    return true;
  }

  // Returns a copy with one field zeroed; the caller's token is unchanged. Paired with IsPlain it
  // asks whether that field is the only one in use.
  template <typename T>
  static ImageToken Without(ImageToken t, T ImageToken::*field) {
    t.*field = T{};
    return t;
  }
  // Leaves out op and kind, which the callers have already examined.
  static bool IsPlain(const ImageToken& t) {
    return t.dimension == 0 && t.intValue == 0 && t.boolValue == 0 &&
           std::bit_cast<uint32_t>(t.floatValue) == 0 && t.index == 0 && t.text.empty();
  }

  // Locals and globals use the same type order, so the remainder gives the value type: with
  // globals starting at 15, kind 17 is a global of type 2. An index without a printable name,
  // including a negative or too large one, is written by type and index, for instance as
  // local(type, 3).
  bool Variable(const ImageToken& t, Node& n) {
    if (t.boolValue != 0 || std::bit_cast<uint32_t>(t.floatValue) != 0) return false;
    const int32_t type = t.kind % spt::kind::GlobalFirst;
    const auto& names = names_[static_cast<size_t>(t.kind)];
    if (t.index >= 0 && static_cast<size_t>(t.index) < names.size() &&
        !names[static_cast<size_t>(t.index)].empty()) {
      n.text = names[static_cast<size_t>(t.index)];
    } else {
      n.text = std::string(t.kind < spt::kind::GlobalFirst ? "local(" : "global(") +
               std::string(spt::kValueTypeNames[type]) + ", " + std::to_string(t.index) + ")";
    }
    // This text marks a member access and intValue picks the member, so 2 on a Rect prints
    // ".right". Types other than Rect and Point have a limit of 0 and are refused. The limit check
    // also keeps the array lookup below in range. The node is not marked as a variable, so a
    // member cannot be subscripted.
    if (t.text == spt::kMemberText) {
      static constexpr const char* kRect[] = {"left", "top", "right", "bottom"};
      static constexpr const char* kPoint[] = {"x", "y"};
      const bool rect = type == static_cast<int32_t>(spt::ValueType::Rect);
      const bool point = type == static_cast<int32_t>(spt::ValueType::Point);
      const int32_t limit = rect ? spt::kRectMemberCount : point ? spt::kPointMemberCount : 0;
      if (t.intValue < 0 || t.intValue >= limit || t.dimension != 0) return false;
      n.text += std::string(".") + (rect ? kRect : kPoint)[t.intValue];
      stack_.push_back(n);
      return true;
    }
    if (!t.text.empty() || t.intValue != 0) return false;
    // The dimension is not checked here. Subscript needs it to tell a first subscript from a later
    // one, and for an operand that never gets a subscript the token comparison in Recompiles
    // decides.
    n.variable = true;
    stack_.push_back(n);
    return true;
  }

  // Operator tokens carry nothing besides op, so other data means there is no infix form. A binary
  // operator pops the right operand and overwrites the left one in place with the result.
  bool Operator(const ImageToken& t) {
    if (t.index || t.dimension || t.intValue || t.boolValue ||
        std::bit_cast<uint32_t>(t.floatValue) != 0 || !t.text.empty() || stack_.empty()) {
      return false;
    }
    const auto code = static_cast<OperatorCode>(t.op);
    if (spt::IsUnaryOperator(t.op)) return Unary(code);
    if (stack_.size() < 2) return false;
    Node right = std::move(stack_.back());
    stack_.pop_back();
    Node& left = stack_.back();
    // A half-built later dimension may be used by CombineIndex and nothing else. Any other
    // operator would print it as an ordinary a[j] and lose its dimension.
    if (right.partial) {
      return code == OperatorCode::CombineIndex && Combine(left, right);
    }
    if (left.partial) return false;
    if (code == OperatorCode::Subscript) return Subscript(left, right);
    for (const OperatorText& c : kCalls) {
      if (c.code != code) continue;
      left = Leaf(std::string(c.text) + "(" + Text(left) + ", " + Text(right) + ")");
      return true;
    }
    for (const OperatorText& o : kInfix) {
      if (o.code != code) continue;
      // Left-associative operators need a tighter right operand; assignments group to the
      // right.
      const int p = o.precedence;
      // The right side needs one level more, so a - (b - c) keeps its parentheses (9 is below 10)
      // while (a - b) - c prints as a - b - c. For assignments the right side needs 0, so a = b =
      // c stays bare, and the left side must bind at least as tightly as a postfix expression.
      left = Leaf(Grouped(left, p == 0 ? kPostfix : p) + " " + std::string(o.text) + " " +
                      Grouped(right, p == 0 ? 0 : p + 1),
                  p);
      return true;
    }
    return false;
  }

  // Rewrites the top node in place. The node becomes a leaf, which drops its variable state, so an
  // incremented variable can no longer take a subscript.
  bool Unary(OperatorCode code) {
    Node& n = stack_.back();
    if (n.partial) return false;
    switch (code) {
      case OperatorCode::Increment:
        n = Leaf(Grouped(n, kPostfix) + "++", kPostfix);
        return true;
      case OperatorCode::Decrement:
        n = Leaf(Grouped(n, kPostfix) + "--", kPostfix);
        return true;
      case OperatorCode::Not:
        n = Leaf("!" + Grouped(n, kUnary), kUnary);
        return true;
      case OperatorCode::StepNext:
        n = Leaf("stepnext(" + Text(n) + ")");
        return true;
      case OperatorCode::StepPrevious:
        n = Leaf("stepprev(" + Text(n) + ")");
        return true;
      default:
        return false;
    }
  }

  // Adds the first subscript to a variable. With dimension 0 the node is then complete, a[i]; with
  // a higher one it is a partial node that waits for CombineIndex. A second direct subscript or a
  // negative dimension is refused, since further dimensions arrive only through Combine.
  bool Subscript(Node& left, const Node& right) {
    if (!left.variable) return false;
    if (left.subs.empty() && left.dimension > 0) {
      left.partial = true;  // the operand of a later dimension
    } else if (!left.subs.empty() || left.dimension != 0) {
      return false;
    }
    left.subs.push_back(Text(right));
    return true;
  }

  // Moves the single subscript of the partial right node onto the left one. The right dimension
  // must equal the number of subscripts already there: a[i] has one, so it accepts dimension 1 and
  // then, as a[i][j], dimension 2. A skipped or repeated dimension fails.
  static bool Combine(Node& left, const Node& right) {
    if (!left.variable || left.partial || left.kind != right.kind || left.index != right.index ||
        right.dimension != static_cast<int32_t>(left.subs.size()) || right.subs.size() != 1) {
      return false;
    }
    left.subs.push_back(right.subs[0]);
    return true;
  }

  const std::vector<std::vector<std::string>>& names_;
  std::vector<Node> stack_;
};

// Builds the output as a list of lines. The size of that list is the number, counted from 0, of
// the next line, and Statement relies on this to put statements on their stored lines. The image
// and the global declarations are borrowed and must outlive the printer.
class Printer {
 public:
  Printer(const ScriptImage& image, bool debugMode, const DeclarationLists* globals = nullptr)
      : image_(image), debugMode_(debugMode), globals_(globals) {
    // One table per operand kind, locals first and globals after them, so a token's kind indexes
    // the list directly. The tables of globals stay empty when no global declarations are given,
    // and such operands print by type and index.
    names_.resize(2 * spt::kValueTypeCount);
  }

  // The order matters. Locals are named before globals, so a local keeps a name both use, although
  // globals are printed first. Labels must be known before the label table and the statements
  // refer to them. FitHeader runs last before the statements because it repacks all lines printed
  // so far. An image without statements ends early with ".empty", which also lets the later steps
  // read statement 0.
  std::string Run() {
    if (debugMode_) Line(".debugmode 1");
    if (image_.statements.empty()) {
      Line(".empty");
      return Output();
    }
    Flags();
    NameDeclarations(image_.locals, spt::kind::LocalFirst);
    if (globals_) {
      NameDeclarations(*globals_, spt::kind::GlobalFirst);
      Declarations(*globals_, "global ", spt::kind::GlobalFirst);
    }
    Declarations(image_.locals, "", spt::kind::LocalFirst);
    CollectLabels();
    LabelTable();
    const auto& first = image_.statements[0];
    size_t i = 0;
    if (first.opcode == spt::op::Parameters) {
      Parameters(first);
      i = 1;
    } else {
      Line(".noparams");
    }
    if (i < image_.statements.size()) FitHeader(image_.statements[i].line);
    for (; i < image_.statements.size(); ++i) Statement(i);
    // A jump may target the position just past the last statement. That label has no statement to
    // stand before, so it gets a line of its own.
    if (labels_.count(static_cast<int32_t>(image_.statements.size())) != 0) {
      Line(LabelName(static_cast<int32_t>(image_.statements.size())) + ":");
    }
    return Output();
  }

  // Needs an earlier NameDeclarations call with the same lists and kindBase, since it reads the
  // name table at the same type and position.
  void Declarations(const DeclarationLists& lists, const std::string& prefix, int32_t kindBase) {
    for (size_t type = 0; type < lists.size(); ++type) {
      for (size_t i = 0; i < lists[type].size(); ++i) {
        const ImageDeclaration& d = lists[type][i];
        const std::string& name = names_[static_cast<size_t>(kindBase) + type][i];
        Line(prefix + Declaration(d, type, name));
      }
    }
  }

  // Earlier tables take a name first; a name already taken is printed quoted and referred to by
  // kind and index.
  void NameDeclarations(const DeclarationLists& lists, int32_t kindBase) {
    for (size_t type = 0; type < lists.size(); ++type) {
      auto& names = names_[static_cast<size_t>(kindBase) + type];
      for (const ImageDeclaration& d : lists[type]) {
        // The printable test comes first so that a rejected name is not recorded as taken. An
        // empty entry is still added for such a name, which keeps positions in the table equal to
        // declaration indices.
        const bool ok = IsPrintableName(d.name) && used_.insert(d.name).second;
        names.push_back(ok ? d.name : std::string());
        if (ok) {
          // Records what the name stands for, so that Recompiles can resolve it to the same kind
          // and index as the tokens being checked.
          AsmVariable v;
          v.kind = kindBase + static_cast<int32_t>(type);
          v.index = static_cast<int32_t>(names.size() - 1);
          v.dimensions = Dimensions(d);
          symbols_[d.name] = v;
        }
      }
    }
  }

  std::string Output() const {
    std::string out;
    for (const OutputLine& line : lines_) {
      out += line.text;
      if (!line.comment.empty()) out += "  // " + line.comment;
      out += '\n';
    }
    return out;
  }
  // Adds exactly one source line. Text with a line break in it would shift the numbering that
  // Statement works with.
  void Line(const std::string& text) { lines_.push_back({text, ""}); }

 private:
  void Flags() {
    std::string flags;
    if (image_.uninterruptible) flags += " uninterruptible";
    if (image_.unloadAfterCall) flags += " unloadaftercall";
    if (image_.skipDebugger) flags += " skipdebugger";
    if (!flags.empty()) Line(".flags" + flags);
  }

  // The position of the last nonzero multiplier plus one, and at least 1. Multipliers 1, 10, 0
  // give 2, and a zero between nonzero ones still counts as a dimension.
  static int Dimensions(const ImageDeclaration& d) {
    int dims = 1;
    for (size_t k = 0; k < d.multipliers.size(); ++k) {
      if (d.multipliers[k] != 0) dims = static_cast<int>(k) + 1;
    }
    return dims;
  }

  // Writes only what differs from a plain declaration, whose count is 1 and whose multipliers are
  // 1 followed by zeros. A count of 5 prints as [5], while a negative one uses the count modifier.
  // Multipliers 1, 10, 0 print as mult(1, 10), and all zeros as mult(0). A reference flag of 1
  // becomes the "ref" prefix; other nonzero values are kept with refflag.
  static std::string Declaration(const ImageDeclaration& d, size_t type, const std::string& name) {
    std::string s = d.isReference == 1 ? "ref " : "";
    s += std::string(spt::kValueTypeNames[type]) + " ";
    s += name.empty() ? AsmQuote::Quote(d.name) : name;
    std::array<int32_t, spt::kMaxDimensions> standard{};
    standard[0] = 1;
    if (d.count < 0) {
      s += " count " + std::to_string(d.count);
    } else if (d.count != 1) {
      s += "[" + std::to_string(d.count) + "]";
    }
    if (d.multipliers != standard) {
      size_t last = 0;
      for (size_t k = 0; k < d.multipliers.size(); ++k) {
        if (d.multipliers[k] != 0) last = k;
      }
      s += " mult(";
      for (size_t k = 0; k <= last; ++k) s += (k ? ", " : "") + std::to_string(d.multipliers[k]);
      s += ")";
    }
    if (!d.place.empty()) s += " place " + AsmQuote::Quote(d.place);
    if (d.reserved != 0) s += " reserved " + std::to_string(d.reserved);
    if (d.isReference != 0 && d.isReference != 1) {
      s += " refflag " + std::to_string(d.isReference);
    }
    return s;
  }

  // Collects the statement indices that jumps, cases and the label table refer to. Offsets are
  // relative to the statement that holds them and are added in 64 bits so that a wild value cannot
  // overflow. The index just past the end is allowed. Targets out of range and jumps to the
  // statement itself get no label and print as numbers.
  void CollectLabels() {
    const int32_t n = static_cast<int32_t>(image_.statements.size());
    auto add = [&](int64_t target, int64_t from) {
      if (target >= 0 && target <= n && target != from)
        labels_.insert(static_cast<int32_t>(target));
    };
    for (int32_t i = 0; i < n; ++i) {
      const ImageStatement& s = image_.statements[static_cast<size_t>(i)];
      if (s.next != 0) add(static_cast<int64_t>(i) + s.next, i);
      for (const ImageCase& c : s.cases) add(static_cast<int64_t>(i) + c.offset, i);
    }
    // Table entries are absolute indices. Passing -1 as the source keeps the self-jump test from
    // dropping any of them.
    for (int32_t label : image_.labels) add(label, -1);
    // The parameter statement is printed as a directive and cannot carry a label.
    if (image_.statements[0].opcode == spt::op::Parameters) labels_.erase(0);
  }

  std::string LabelName(int32_t index) const { return "L" + std::to_string(index); }

  // Uses the label where CollectLabels made one, otherwise the signed offset, such as +3, -2 or
  // +0. The explicit plus sign marks a forward offset as relative.
  std::string Target(int32_t from, int32_t relative) const {
    const int64_t target = static_cast<int64_t>(from) + relative;
    if (relative != 0 && target >= 0 && target <= static_cast<int64_t>(image_.statements.size()) &&
        labels_.count(static_cast<int32_t>(target)) != 0) {
      return LabelName(static_cast<int32_t>(target));
    }
    return (relative >= 0 ? "+" : "") + std::to_string(relative);
  }

  // Keeps the table's order and repeated entries. An entry without a label, because it is out of
  // range or names the parameter statement, is written as its plain index.
  void LabelTable() {
    if (image_.labels.empty()) return;
    std::string s = ".labels ";
    for (size_t i = 0; i < image_.labels.size(); ++i) {
      const int32_t label = image_.labels[i];
      s += i ? ", " : "";
      s += labels_.count(label) ? LabelName(label) : std::to_string(label);
    }
    Line(s);
  }

  std::string Expression(const TokenList& tokens) {
    Decompiler decompiler(names_);
    const auto text = decompiler.Run(tokens);
    if (text && Recompiles(*text, tokens)) return *text;
    return RawTokens(tokens);
  }

  bool Recompiles(const std::string& text, const TokenList& expected) const {
    std::vector<AsmToken> lexed;
    std::string error;
    int line = 0;
    if (!AsmLexer::Tokenize(text, lexed, &error, &line)) return false;
    size_t pos = 0;
    TokenList tokens;
    ExpressionCompiler compiler(lexed, pos, [this](std::string_view name) {
      const auto it = symbols_.find(std::string(name));
      return it == symbols_.end() ? std::nullopt : std::optional<AsmVariable>(it->second);
    });
    if (!compiler.Compile(tokens, &error)) return false;
    // The compiler may stop early on text it understands only in part, so the next token must be
    // the end of the line before the comparison counts.
    return lexed[pos].kind == AsmTokenKind::Newline && tokens == expected;
  }

  // The lines before the first statement, joined with ";" into fewer lines where they would
  // otherwise push it past its stored line (`firstLine`, counted from 0): onto that many lines, or
  // onto its own line when it is 0.
  void FitHeader(int32_t firstLine) {
    const size_t fit = static_cast<size_t>(std::max(firstLine, 1));
    if (lines_.size() <= fit) return;
    std::vector<OutputLine> packed(fit);
    const size_t perLine = (lines_.size() + fit - 1) / fit;
    for (size_t k = 0; k < lines_.size(); ++k) {
      std::string& text = packed[k / perLine].text;
      text += (text.empty() ? "" : "; ") + lines_[k].text;
    }
    // Rounding up can leave lines at the end unused: 4 lines onto 3 go two by two and fill only
    // two. Statement adds blank lines again where the first statement needs them.
    std::erase_if(packed, [](const OutputLine& line) { return line.text.empty(); });
    lines_ = std::move(packed);
  }

  // The parameter statement the assembler writes by itself (no parameters, line 0, no text or
  // other fields) needs no line of its own.
  static bool IsPlainParameters(const ImageStatement& s) {
    ImageStatement plain;
    plain.opcode = spt::op::Parameters;
    return s == plain;
  }

  // The list is printed by name only if every token is a local with a printable name and no
  // further data. One token that fails turns the whole list into raw form, since the two are not
  // mixed.
  void Parameters(const ImageStatement& s) {
    if (IsPlainParameters(s)) return;
    std::string text = ".params";
    bool named = true;
    std::string list;
    for (const ImageToken& t : s.expression) {
      ImageToken plain;
      plain.kind = t.kind;
      plain.index = t.index;
      const bool local = t.kind >= 0 && t.kind < spt::kValueTypeCount && t.index >= 0 &&
                         static_cast<size_t>(t.index) < names_[static_cast<size_t>(t.kind)].size();
      if (!local || !(t == plain) ||
          names_[static_cast<size_t>(t.kind)][static_cast<size_t>(t.index)].empty()) {
        named = false;
        break;
      }
      list += (list.empty() ? " " : ", ") +
              names_[static_cast<size_t>(t.kind)][static_cast<size_t>(t.index)];
    }
    // The parameter list already shows the expression, so it is cleared here; otherwise Modifiers
    // would print it a second time as expr(...).
    ImageStatement rest = s;
    rest.expression.clear();
    if (named) {
      text += list;
    } else {
      text += " " + RawTokens(s.expression);
    }
    if (!s.arguments.empty()) text += " args" + Arguments(s.arguments);
    // The parameter statement's defaults are line 0 and no text.
    text += Modifiers(rest, 0, /*defaultLine=*/0, /*withText=*/!s.debugText.empty());
    Line(text);
  }

  // Writes the fields that the statement's own text has not shown, so callers must first clear an
  // expression they have printed. Arguments are not handled here and are the caller's job. Debug
  // text appears only in debug mode, and the line number only when it differs from the one implied
  // by the statement's place in the output.
  std::string Modifiers(const ImageStatement& s, int32_t index, int32_t defaultLine,
                        bool withText) {
    std::string m;
    if (!s.expression.empty()) m += " expr(" + Expression(s.expression) + ")";
    if (!s.cases.empty()) {
      m += " cases {";
      for (size_t k = 0; k < s.cases.size(); ++k) {
        const ImageCase& c = s.cases[k];
        m += k ? ", " : "";
        // The "default" form has no room for a value, so it is used only when the value is 0. A
        // default case with another value prints as that value with its flag.
        if (c.isDefault == spt::kCaseDefault && c.value == 0) {
          m += "default: " + Target(index, c.offset);
          continue;
        }
        m += std::to_string(c.value) + ": " + Target(index, c.offset);
        if (c.isDefault != 0) m += " flag " + std::to_string(c.isDefault);
      }
      m += "}";
    }
    if (s.next != 0) m += " -> " + Target(index, s.next);
    if (s.reserved != std::array<int32_t, spt::kReservedWords>{}) {
      m += " reserved(" + std::to_string(s.reserved[0]) + ", " + std::to_string(s.reserved[1]) +
           ", " + std::to_string(s.reserved[2]) + ")";
    }
    if (debugMode_ && withText) m += " debugtext " + AsmQuote::Quote(s.debugText);
    if (s.line != defaultLine) m += " line " + std::to_string(s.line);
    return m;
  }

  // An argument without tokens is written as "empty" so that the ones after it keep their
  // positions.
  std::string Arguments(const std::vector<TokenList>& args) {
    std::string s = "(";
    for (size_t k = 0; k < args.size(); ++k) {
      s += k ? ", " : "";
      s += args[k].empty() ? "empty" : Expression(args[k]);
    }
    return s + ")";
  }

  void Statement(size_t i) {
    const ImageStatement& s = image_.statements[i];
    const int32_t index = static_cast<int32_t>(i);
    // Put the statement on its stored line where the text allows it: after the statements
    // already there (joined with ";"), or on a new line after empty ones.
    const auto current = static_cast<int64_t>(lines_.size());  // the next new line
    const bool joined = current > 0 && s.line == current - 1;
    if (!joined && s.line > current && s.line - current <= kMaxLinePadding) {
      while (static_cast<int64_t>(lines_.size()) < s.line) Line("");
    }
    // Taken after the padding, so it is the line the text will really land on. Modifiers compares
    // the stored line with it to decide whether a line modifier is needed.
    const auto defaultLine =
        static_cast<int32_t>(joined ? current - 1 : static_cast<int64_t>(lines_.size()));
    std::string text = labels_.count(index) ? LabelName(index) + ": " : "";
    ImageStatement rest = s;
    if (s.opcode == spt::kTextLineOpcode) {
      text += TextLine(s.textLine);
      if (!s.arguments.empty()) text += " args" + Arguments(s.arguments);
    } else if (s.opcode == spt::op::Expression && !s.expression.empty() && s.arguments.empty()) {
      // An expression statement is written as the bare expression, which leaves no place for
      // arguments. One that has arguments takes the general form below, with its expression in an
      // expr modifier.
      text += Expression(s.expression);
      rest.expression.clear();
    } else {
      // An opcode without a name is written as "op" and its number, and its arguments are not
      // checked. For a named one the check below dereferences the result of spt::FindStatement, so
      // each opcode named by OpcodeTable must be known there too.
      const std::string name = OpcodeTable::Name(s.opcode);
      text += name.empty() ? "op " + Hex(s.opcode) : name;
      // Arguments that do not fit the statement's list go in the modifier the assembler does
      // not check, so that the text still assembles to the same record.
      if (!name.empty() &&
          !StatementCheck::Mismatch(*spt::FindStatement(s.opcode), s.arguments).empty()) {
        text += " args" + Arguments(s.arguments);
      } else if (!s.arguments.empty()) {
        text += Arguments(s.arguments);
      }
    }
    text += Modifiers(rest, index, defaultLine, /*withText=*/true);
    if (joined) {
      lines_.back().text += (lines_.back().text.empty() ? "" : "; ") + text;
    } else {
      Line(text);
    }
    // A text line says its stored line, which the skip map lists and messages name, unless its
    // "line" modifier already does.
    if (s.opcode == spt::kTextLineOpcode && s.line == defaultLine) {
      lines_.back().comment = "line " + std::to_string(s.line);
    }
  }

  // Attributes at their defaults are left out: -1 for the voice character, 0 for the other numbers
  // and empty for the strings. The marked-up text always comes last, even when it is empty.
  static std::string TextLine(const TextLineData& t) {
    std::string s = "text";
    if (t.voiceCharacter != -1) s += " voice=" + std::to_string(t.voiceCharacter);
    if (t.speakerCharacter != 0) s += " speaker=" + std::to_string(t.speakerCharacter);
    if (t.extra != 0) s += " extra=" + std::to_string(t.extra);
    if (t.voiceNumber != 0) s += " number=" + std::to_string(t.voiceNumber);
    if (!t.voiceName.empty()) s += " name=" + AsmQuote::Quote(t.voiceName);
    if (!t.voiceArchive.empty()) s += " archive=" + AsmQuote::Quote(t.voiceArchive);
    return s + " " + AsmQuote::Quote(TextLineMarkup::Format(t.entries));
  }

  // A line of the output: its source, and the comment that ends it.
  struct OutputLine {
    std::string text;
    // Kept apart from the source because Statement may still join more statements to this line.
    // They are added to the text and so land before the comment instead of inside it.
    std::string comment;
  };

  const ScriptImage& image_;
  bool debugMode_;
  std::vector<OutputLine> lines_;
  std::vector<std::vector<std::string>> names_;
  std::unordered_map<std::string, AsmVariable> symbols_;
  // Shared by the local and global tables, so a name refers to one variable in the whole output.
  std::set<std::string> used_;
  const DeclarationLists* globals_;
  // Statement indices that are printed with a label. Target and LabelTable use names only for
  // members of this set, so they do not refer to a label that is never defined.
  std::set<int32_t> labels_;
};

}  // namespace

// Without globals, global operands are still printed, but by type and index. If debugMode is
// false, the stored debug texts are left out of the output.
std::string ScriptDisassembler::Script(const ScriptImage& image, bool debugMode,
                                       const DeclarationLists* globals) {
  Printer printer(image, debugMode, globals);
  return printer.Run();
}

// Borrows the printer's naming and declaration code with an empty image and never calls Run. The
// ".globaldata" line must be the first one printed, because the assembler recognises this kind of
// source by its start; naming may come earlier since it prints nothing. The debug mode is written
// as a number, so values other than 1 are kept. Character and preload names get one directive
// each, in stored order.
std::string ScriptDisassembler::Global(const GlobalData& data) {
  ScriptImage none;
  Printer printer(none, false);
  printer.NameDeclarations(data.globals, spt::kind::GlobalFirst);
  printer.Line(".globaldata");
  if (data.debugMode != 0) printer.Line(".debugmode " + std::to_string(data.debugMode));
  printer.Declarations(data.globals, "global ", spt::kind::GlobalFirst);
  for (const auto& [directive, names] :
       {std::pair{".characters ", &data.characterNames}, {".preload ", &data.preloadScripts}}) {
    for (const std::string& name : *names) printer.Line(directive + AsmQuote::Quote(name));
  }
  return printer.Output();
}

}  // namespace kvr::tools
