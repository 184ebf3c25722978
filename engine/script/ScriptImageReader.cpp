#include "engine/script/ScriptImageReader.h"

#include "engine/script/ImageCursor.h"
#include "engine/script/Script.h"

namespace {

// A statement record is at least this long, a token, an argument (its count word) and a case
// entry at least these; counts are checked against the bytes that remain.
constexpr size_t kMinArgumentSize = 4;

bool IsVariableKind(int32_t k) {
  return k >= 0 && k < spt::kind::ResultInt;
}

}  // namespace

bool ScriptImageReader::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool ScriptImageReader::Read(std::span<const uint8_t> body, Script& script) {
  script_ = &script;
  error_.clear();
  ImageCursor c(body);
  int32_t statementCount = 0;
  if (!c.ReadCount(statementCount, 4)) return Fail("bad statement count");
  // An empty script reads nothing more; bytes after it are not looked at.
  if (statementCount == 0) return true;
  int32_t flags[3];
  for (auto& f : flags)
    if (!c.ReadI32(f)) return Fail("truncated header");
  script.uninterruptible = flags[0] != 0;
  script.unloadAfterCall = flags[1] != 0;
  script.skipDebugger = flags[2] != 0;
  if (!script.ReadDeclarations(c)) return Fail("bad declarations");
  int32_t labelCount = 0;
  if (!c.ReadCount(labelCount, 4)) return Fail("bad label count");
  script.labels.resize(labelCount);
  for (auto& l : script.labels)
    if (!c.ReadI32(l)) return Fail("truncated labels");
  const size_t minStatement = spt::kStatementFixedSize + (debugMode_ ? spt::kDebugTextSize : 0);
  if (static_cast<size_t>(statementCount) > c.Remaining() / minStatement)
    return Fail("statement count beyond the data");
  script.statements.resize(statementCount);
  for (int32_t i = 0; i < statementCount; ++i) {
    detail_.clear();
    if (!ReadStatement(c, script.statements[i])) {
      return Fail("bad statement " + std::to_string(i) + (detail_.empty() ? "" : ": " + detail_));
    }
  }
  // Bytes after the last statement are not needed and not looked at.
  return CheckTargets(script);
}

bool ScriptImageReader::ReadStatement(ImageCursor& c, Statement& st) {
  if (debugMode_ && !c.ReadFixedString(spt::kDebugTextSize, st.text)) return false;
  int32_t counts[3];
  if (!c.ReadI32(st.opcode)) return false;
  for (auto& r : st.reserved)
    if (!c.ReadI32(r)) return false;
  if (!c.ReadI32(st.next) || !c.ReadI32(st.line)) return false;
  for (auto& n : counts)
    if (!c.ReadI32(n)) return false;
  // An opcode of a class without a command loads: it answers when it runs (as Unhandled).
  if (st.opcode == spt::kTextLineOpcode && !ReadTextLine(c, st)) return false;
  if (counts[0] < 0 || static_cast<size_t>(counts[0]) > c.Remaining() / spt::kTokenFixedSize)
    return false;
  if (!ReadTokens(c, counts[0], st.expression)) return false;
  if (counts[1] < 0 || static_cast<size_t>(counts[1]) > c.Remaining() / kMinArgumentSize)
    return false;
  st.arguments.resize(counts[1]);
  for (auto& arg : st.arguments) {
    int32_t n = 0;
    if (!c.ReadCount(n, spt::kTokenFixedSize) || !ReadTokens(c, n, arg)) return false;
  }
  if (counts[2] < 0 || static_cast<size_t>(counts[2]) > c.Remaining() / spt::kCaseEntrySize)
    return false;
  st.cases.resize(counts[2]);
  for (auto& e : st.cases) {
    int32_t isDefault = 0;
    if (!c.ReadI32(e.value) || !c.ReadI32(e.offset) || !c.ReadI32(isDefault)) return false;
    e.isDefault = isDefault == spt::kCaseDefault;
  }
  return true;
}

bool ScriptImageReader::ReadTextLine(ImageCursor& c, Statement& st) {
  return st.textLine.Read(c, &detail_);
}

bool ScriptImageReader::ReadTokens(ImageCursor& c, int32_t count,
                                   std::vector<ExpressionToken>& out) {
  out.resize(count);
  for (auto& t : out)
    if (!ReadToken(c, t) || !CheckToken(t)) return false;
  return CheckExpressionShape(out);
}

bool ScriptImageReader::ReadToken(ImageCursor& c, ExpressionToken& t) {
  int32_t length = 0;
  if (!c.ReadI32(t.op) || !c.ReadI32(t.kind) || !c.ReadI32(t.index) || !c.ReadI32(t.dimension) ||
      !c.ReadI32(length) || !c.ReadI32(t.intValue) || !c.ReadU8(t.boolValue) ||
      !c.ReadF32(t.floatValue))
    return false;
  // A length of zero or less means no text.
  if (length > 0 && !c.ReadFixedString(static_cast<size_t>(length) + 1, t.text)) return false;
  return true;
}

// The kind decides what a token is: an operator token's code is not judged (an unknown one does
// nothing when it runs), nor an operand's operator field; member numbers are checked when the
// operand is used. What is checked here is what evaluation indexes with.
bool ScriptImageReader::CheckToken(const ExpressionToken& t) const {
  if (t.kind < spt::kind::None || t.kind >= spt::kind::Count) return false;
  if (t.kind == spt::kind::None) return true;
  if (t.dimension < 0 || t.dimension >= spt::kMaxDimensions) return false;
  if (IsVariableKind(t.kind)) {
    const bool global = t.kind >= spt::kind::GlobalFirst;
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
    const int64_t next = i + (st.next != 0 ? st.next : 1);
    if (next < 0 || next > n)
      return Fail("next of statement " + std::to_string(i) + " out of range");
    for (const auto& e : st.cases) {
      const int64_t target = i + static_cast<int64_t>(e.offset);
      if (target < 0 || target > n)
        return Fail("case of statement " + std::to_string(i) + " out of range");
    }
  }
  for (int32_t l : script.labels)
    if (l < 0 || l > n) return Fail("label out of range");
  return true;
}
