/*
 * Turns a script image body into a runnable Script in one pass: the head with flags, declarations
 * and labels first, then the statements one at a time, and last the jump targets. Each statement's
 * fields move into the run-time form, and its tokens are checked against the variable counts
 * already declared, so the order of these steps matters. The first failure ends the pass and its
 * message is kept in the reader.
 */
#include "engine/script/ScriptImageReader.h"

#include <cstring>
#include <optional>

#include "engine/script/ImageRecordReader.h"
#include "engine/script/Script.h"

namespace {

bool IsVariableKind(int32_t k) {
  return k >= 0 && k < spt::kind::ResultInt;
}

}  // namespace

// Keeps the first message only, and returns false so that a caller can record and leave in one
// statement.
bool ScriptImageReader::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool ScriptImageReader::Read(std::span<const uint8_t> body, Script& script) {
  script_ = &script;
  error_.clear();
  std::string why;
  ImageRecordReader reader(body, debugMode_, ImageRecordReader::Mode::kLoad);
  ScriptImage head;
  int32_t count = 0;
  if (!reader.ReadHead(head, count, &why)) return Fail(why);
  // An empty image is a success; the script's flags, variables and labels are left as they were.
  if (count == 0) return true;
  script.uninterruptible = head.uninterruptible;
  script.unloadAfterCall = head.unloadAfterCall;
  script.skipDebugger = head.skipDebugger;
  // Must come before the statements: CheckToken compares the index of a local operand with the
  // script's own counts.
  if (!script.Declare(head.locals)) return Fail("bad declarations");
  script.labels = std::move(head.labels);
  // One record at a time, moved into the script's own form (each made when it is filled).
  script.statements.reserve(static_cast<size_t>(count));
  ImageStatement record;
  for (int32_t i = 0; i < count; ++i) {
    if (!reader.NextStatement(record, &why))
      return Fail("bad statement " + std::to_string(i) + ": " + why);
    if (!TakeStatement(record, script.statements.emplace_back()))
      return Fail("bad statement " + std::to_string(i));
  }
  // Waits until all statements are in, as a jump may point forward.
  return CheckTargets(script);
}

// The statement's records, moved into the run-time form and checked.
bool ScriptImageReader::TakeStatement(ImageStatement& from, Statement& st) {
  if (!from.debugText.empty()) st.text.assign(from.debugText.c_str());
  st.opcode = from.opcode;
  st.reserved = from.reserved;
  st.next = from.next;
  st.line = from.line;
  if (st.opcode == spt::kTextLineOpcode)
    st.textLine = TextLineRecord::From(std::move(from.textLine));
  st.expression = std::move(from.expression);
  st.arguments = std::move(from.arguments);
  if (!from.cases.empty()) {
    st.cases.resize(from.cases.size());
    for (size_t i = 0; i < from.cases.size(); ++i) {
      // Only the exact default mark counts: an isDefault of 2 makes an ordinary case.
      st.cases[i] = {from.cases[i].value, from.cases[i].offset,
                     from.cases[i].isDefault == spt::kCaseDefault};
    }
  }
  if (!TakeTokens(st.expression)) return false;
  for (TokenList& argument : st.arguments)
    if (!TakeTokens(argument)) return false;
  return true;
}

bool ScriptImageReader::TakeTokens(TokenList& tokens) const {
  for (ExpressionToken& t : tokens) {
    // A text ends at its first NUL.
    t.text.resize(std::strlen(t.text.c_str()));
    if (!CheckToken(t)) return false;
  }
  return CheckExpressionShape(tokens);
}

bool ScriptImageReader::CheckToken(const ExpressionToken& t) const {
  if (t.kind < spt::kind::None || t.kind >= spt::kind::Count) return false;
  if (t.kind == spt::kind::None) return true;
  if (t.dimension < 0 || t.dimension >= spt::kMaxDimensions) return false;
  if (IsVariableKind(t.kind)) {
    const bool global = t.kind >= spt::kind::GlobalFirst;
    // Global kinds repeat the value types from GlobalFirst on, so GlobalFirst + 2 and local kind 2
    // both give type 2.
    const auto type =
        static_cast<spt::ValueType>(global ? t.kind - spt::kind::GlobalFirst : t.kind);
    const VariableTable& table = global ? globals_ : *script_;
    if (t.index < 0 || t.index >= table.CountOf(type)) return false;
  }
  return true;
}

// Every operator must find an operand on the stack; the depth never depends on the data, so
// this holds for every evaluation once it holds here.
bool ScriptImageReader::CheckExpressionShape(const std::vector<ExpressionToken>& tokens) const {
  // Operands a and b with a binary operator go 1, 2, 1; an operator that comes first meets depth 0
  // and fails. An empty list passes.
  int64_t depth = 0;
  for (const auto& t : tokens) {
    if (t.IsOperand()) {
      ++depth;
      continue;
    }
    if (depth == 0) return false;
    if (!spt::IsUnaryOperator(t.op)) --depth;  // every other code, known or not, pops one
  }
  return true;
}

bool ScriptImageReader::CheckTargets(const Script& script) {
  const int64_t n = script.StatementCount();
  for (int64_t i = 0; i < n; ++i) {
    const Statement& st = script.statements[i];
    // Moves are relative to the statement and summed in 64 bits, so a large one cannot wrap into
    // range. With 10 statements, a move of 2 from statement 8 reaches 10, the end, and passes; 3
    // fails.
    const int64_t next = i + int64_t{st.NextMove()};
    if (next < 0 || next > n)
      return Fail("next of statement " + std::to_string(i) + " out of range");
    for (const auto& e : st.cases) {
      const int64_t target = i + int64_t{e.Move()};
      if (target < 0 || target > n)
        return Fail("case of statement " + std::to_string(i) + " out of range");
    }
  }
  // Labels are absolute positions, unlike the moves above.
  for (int32_t l : script.labels)
    if (l < 0 || l > n) return Fail("label out of range");
  return true;
}
