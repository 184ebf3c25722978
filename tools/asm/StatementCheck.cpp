/*
 * Compares a statement's compiled arguments with its declared list and returns the first
 * disagreement as text, or an empty string. The number of arguments is settled first; then an
 * argument's token list is reduced to a Shape (empty, value, variable or unknown, with a type
 * where the tokens show one) and held against the declaration that governs its position. What the
 * tokens leave open counts as fitting. Separately, a statement name that matches none is compared
 * by edit distance with the names in the command classes.
 */
#include "tools/asm/StatementCheck.h"

#include <algorithm>
#include <limits>

#include "engine/script/ScriptFormat.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/os/CodePage.h"
#include "tools/asm/OpcodeTable.h"
#include "tools/asm/StatementReference.h"

namespace kvr::tools {
namespace {

using spt::ArgMode;
using spt::ArgType;
using spt::OperatorCode;

// What an argument is, as far as its tokens tell before the run.
struct Shape {
  // kUnknown is the default form, so `return {}` in ShapeOf means that nothing can be told, and
  // the argument passes.
  enum class Form { kEmpty, kValue, kVariable, kUnknown };
  Form form = Form::kUnknown;
  int32_t type = -1;                    // the value type, when known
  // Points into the caller's token list, so a Shape must not outlive the arguments it was made
  // from.
  const ImageToken* literal = nullptr;  // an immediate written alone
};

bool IsVariableKind(int32_t kind) {
  return kind >= spt::kind::LocalFirst && kind < spt::kind::GlobalFirst + spt::kValueTypeCount;
}

constexpr int32_t TypeNumber(spt::ValueType type) {
  return static_cast<int32_t>(type);
}

// The type of a result register or an immediate, -1 for other operands.
int32_t ValueKindType(int32_t kind) {
  switch (kind) {
    case spt::kind::ResultInt:
    case spt::kind::ImmediateInt:
      return TypeNumber(spt::ValueType::Int);
    case spt::kind::ResultStatus:
    case spt::kind::ImmediateBool:
      return TypeNumber(spt::ValueType::Bool);
    case spt::kind::ResultFloat:
    case spt::kind::ImmediateFloat:
      return TypeNumber(spt::ValueType::Float);
    case spt::kind::ResultString:
    case spt::kind::ImmediateString:
      return TypeNumber(spt::ValueType::String);
    default:
      return -1;
  }
}

bool Is(int32_t op, OperatorCode code) {
  return op == static_cast<int32_t>(code);
}

// An operator that leaves the variable element it was given: a subscript, or a reference step.
bool LeavesTheVariable(int32_t op) {
  return Is(op, OperatorCode::Subscript) || Is(op, OperatorCode::CombineIndex) ||
         (op >= static_cast<int32_t>(OperatorCode::BindReference) &&
          op <= static_cast<int32_t>(OperatorCode::StepPrevious));
}

bool LeavesABool(int32_t op) {
  // Relies on the order of OperatorCode: whatever lies from LessEqual to LogicalOr is taken to
  // give a bool, while Not is tested by itself.
  return (op >= static_cast<int32_t>(OperatorCode::LessEqual) &&
          op <= static_cast<int32_t>(OperatorCode::LogicalOr)) ||
         Is(op, OperatorCode::Not);
}

// Looks at the two ends of the list: the last token decides what is left as the result, and the
// first names the variable when the last operator keeps it an element.
Shape ShapeOf(const TokenList& tokens) {
  using Form = Shape::Form;
  if (tokens.empty()) return {Form::kEmpty};
  const ImageToken& first = tokens.front();
  const ImageToken& last = tokens.back();
  // The modulo drops the global offset: kind GlobalFirst + 3 gives type 3, and a kind below
  // GlobalFirst is its own type number.
  if (tokens.size() == 1 && IsVariableKind(last.kind)) {
    // A rect's or point's member is an int.
    const int32_t type = last.text == spt::kMemberText ? TypeNumber(spt::ValueType::Int)
                                                       : last.kind % spt::kind::GlobalFirst;
    return {Form::kVariable, type};
  }
  if (tokens.size() == 1 && last.IsOperand()) {
    const bool immediate = last.kind >= spt::kind::ImmediateInt;
    return {Form::kValue, ValueKindType(last.kind), immediate ? &last : nullptr};
  }
  if (last.IsOperand()) return {};
  // `a[2]` keeps the type of `a`, the first token; the subscript's own tokens in between do not
  // matter.
  if (IsVariableKind(first.kind) && LeavesTheVariable(last.op)) {
    return {Form::kVariable, first.kind % spt::kind::GlobalFirst};
  }
  if (LeavesABool(last.op)) return {Form::kValue, TypeNumber(spt::ValueType::Bool)};
  return {};
}

bool IsObjectType(ArgType type) {
  return static_cast<int>(type) > TypeNumber(spt::ValueType::String) &&
         static_cast<int>(type) < spt::kValueTypeCount;
}

// An unknown type (-1) would fail the Number and string cases, so the caller must sort it out
// before taking false for a mismatch.
bool TypeFits(ArgType want, int32_t type) {
  switch (want) {
    case ArgType::Any:
      return true;
    case ArgType::Number:
      return type == TypeNumber(spt::ValueType::Int) || type == TypeNumber(spt::ValueType::Float);
    case ArgType::Format:
    case ArgType::Script:
      return type == TypeNumber(spt::ValueType::String);
    default:
      return static_cast<int>(want) == type;
  }
}

bool Writes(ArgMode mode) {
  return mode == ArgMode::Out || mode == ArgMode::InOut || mode == ArgMode::OptionalOut;
}

// "an int", "a sprite"
std::string WithArticle(std::string_view word) {
  const bool vowel =
      !word.empty() && std::string_view("aeiou").find(word[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(word);
}

std::string TypeName(int32_t type) {
  return WithArticle(spt::kValueTypeNames[type]);
}

// Why one argument does not fit its declaration, or empty.
std::string ArgumentMismatch(const spt::StatementArgument& want, const Shape& shape) {
  using Form = Shape::Form;
  if (shape.form == Form::kEmpty || shape.form == Form::kUnknown) return {};
  const std::string_view wanted = spt::ArgTypeName(want.type);
  // An object argument needs a variable even when the statement does not write it; a value is
  // refused before its type is looked at.
  if (Writes(want.mode) || IsObjectType(want.type)) {
    const std::string what = Writes(want.mode) ? "the statement writes it" : "it holds the object";
    if (shape.form == Form::kValue) return "takes a variable (" + what + "), not a value";
    if (TypeFits(want.type, shape.type)) return {};
    return "takes " + (want.type == ArgType::Any ? "a" : WithArticle(wanted)) + " variable, not " +
           TypeName(shape.type) + " variable";
  }
  // Nothing is converted: an int given where a float is declared is refused, while Number takes
  // either. A value of type -1 passes.
  if (shape.type >= 0 && !TypeFits(want.type, shape.type)) {
    const std::string kind = want.type == ArgType::Number ? "an int or a float"
                             : want.type == ArgType::Format || want.type == ArgType::Script
                                 ? "a string"
                                 : WithArticle(wanted);
    return "takes " + kind + ", not " + TypeName(shape.type);
  }
  // A name is known before the run only when it is written as a literal; one held in a string
  // variable goes unchecked.
  const bool stringLiteral =
      shape.literal != nullptr && shape.literal->kind == spt::kind::ImmediateString;
  if (want.type == ArgType::Script && stringLiteral && !shape.literal->text.empty() &&
      !StatementCheck::NamesAScriptFile(shape.literal->text)) {  // an empty name clears a hook
    return "names the script by its file name with its \".spt\" ending, not \"" +
           os::Cp932ToUtf8Lossy(shape.literal->text) + "\"";
  }
  return {};
}

size_t FirstRest(std::span<const spt::StatementArgument> arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].mode == ArgMode::Rest) return i;
  }
  return arguments.size();
}

// Arguments that must be given: those up to the last one that is neither optional nor part of
// the rest.
size_t RequiredCount(std::span<const spt::StatementArgument> arguments) {
  size_t required = 0;
  for (size_t i = 0; i < FirstRest(arguments); ++i) {
    const ArgMode mode = arguments[i].mode;
    // Arguments are positional, so an optional one before a required one must be given too: for
    // required, optional, required the count goes 1, 1, 3.
    if (mode != ArgMode::Optional && mode != ArgMode::OptionalOut) required = i + 1;
  }
  return required;
}

// The declaration argument i is checked against: positional up to the first rest, the rest's
// own when it closes the list, else none (what follows a rest in the middle has no fixed place).
const spt::StatementArgument* DeclarationOf(std::span<const spt::StatementArgument> arguments,
                                            size_t i) {
  const size_t rest = FirstRest(arguments);
  if (i < rest) return &arguments[i];
  // For a list of one plain argument and a closing rest, rest is 1 and the size 2, so index 1 and
  // those after it share the rest's declaration.
  if (rest + 1 == arguments.size()) return &arguments[rest];
  return nullptr;
}

std::string CountMismatch(const spt::StatementInfo& statement, size_t given) {
  const std::span<const spt::StatementArgument> arguments = statement.arguments;
  const size_t required = RequiredCount(arguments);
  const bool open = FirstRest(arguments) < arguments.size();
  // The texts are made only for a statement that does not fit.
  const auto tail = [&] {
    return ", " + std::to_string(given) + " given; it is " +
           StatementReference::Signature(statement);
  };
  // With 1 required of 2 declared and none given, the text starts "needs at least 1 argument, 0
  // given"; "at least" is left out when nothing optional or open follows.
  if (given < required) {
    return (open || required < arguments.size() ? "needs at least " : "needs ") +
           std::to_string(required) + " argument" + (required == 1 ? "" : "s") + tail();
  }
  if (!open && given > arguments.size()) {
    return (arguments.empty() ? std::string("takes no arguments")
                              : "takes at most " + std::to_string(arguments.size())) +
           tail();
  }
  return {};
}

// Case-insensitive edit distance.
size_t Distance(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // One row of the edit-distance table is kept: row[j] is the cost of turning the part of `a` read
  // so far into the first j characters of `b`.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // A cell needs its left, upper and upper-left neighbours, but the row is overwritten in place;
    // diagonal holds the upper-left value that would otherwise be lost.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string StatementCheck::Mismatch(const spt::StatementInfo& statement,
                                     const std::vector<TokenList>& arguments) {
  // With the count settled, DeclarationOf gives null below only behind a rest in the middle of the
  // list.
  if (std::string count = CountMismatch(statement, arguments.size()); !count.empty()) {
    return OpcodeTable::Name(statement.opcode) + " " + count;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    const spt::StatementArgument* want = DeclarationOf(statement.arguments, i);
    // Null for one index means null for those after it too, so the loop can stop.
    if (want == nullptr) break;
    const std::string why = ArgumentMismatch(*want, ShapeOf(arguments[i]));
    if (why.empty()) continue;
    return OpcodeTable::Name(statement.opcode) + ": argument " + std::to_string(i + 1) + " (" +
           StatementReference::ArgumentText(*want) + ") " + why;
  }
  return {};
}

bool StatementCheck::NamesAScriptFile(std::string_view name) {
  return name.ends_with("%s") || spt::HasScriptEnding(name);
}

// The limit for "near" grows with the written name: 10 characters allow 10 / 3 = 3 edits, 6
// characters the minimum of 2.
std::string StatementCheck::NearestName(std::string_view written) {
  std::string nearest;
  size_t best = std::numeric_limits<size_t>::max();
  for (const spt::CommandClassInfo& c : spt::kCommandClasses) {
    for (const spt::StatementInfo& s : c.statements) {
      const std::string name = OpcodeTable::Name(s.opcode);
      // A statement written without its class ("SetPos" for "Sprite.SetPos").
      const size_t distance =
          name.ends_with("." + std::string(written)) ? 0 : Distance(written, name);
      // Strictly less keeps the first of equally near names in table order, so "SetPos" gives the
      // first class whose list has it.
      if (distance < best) {
        best = distance;
        nearest = name;
      }
    }
  }
  // Near: a slip of a letter or two, or of a third of a long name.
  return best <= std::max<size_t>(2, written.size() / 3) ? nearest : std::string();
}

}  // namespace kvr::tools
