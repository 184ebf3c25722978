#include "engine/script/ExpressionEvaluator.h"

#include <array>

#include "engine/script/Operand.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/Variable.h"

namespace {

// The one operand stack of every evaluation; slots are reset when an operand is pushed.
std::array<Operand, ExpressionEvaluator::kStackSize> gOperandStack;

// The most common expression, an Int variable against an int immediate (`i += 1`, `i < n`),
// computed without the operand stack; the results are those of the general path. False when the
// expression is not of that form.
bool EvaluateVariableAndImmediate(Script& script, ArgumentValue& out, const TokenList& tokens) {
  if (tokens.size() != 3) return false;
  const ExpressionToken& var = tokens[0];
  const ExpressionToken& imm = tokens[1];
  const int32_t op = tokens[2].op;
  if (imm.kind != spt::kind::ImmediateInt || tokens[2].kind != spt::kind::None) return false;
  Variable<spt::ValueType::Int>* v = nullptr;
  if (var.kind == spt::LocalKind(spt::ValueType::Int))
    v = &script.Vars<spt::ValueType::Int>()[var.index];
  else if (var.kind == spt::GlobalKind(spt::ValueType::Int))
    v = &Runtime().globals.Vars<spt::ValueType::Int>()[var.index];
  if (!v || v->elements.empty() || !v->elements[0]) return false;
  int32_t& x = *v->elements[0];
  const int32_t r = imm.intValue;
  using Op = spt::OperatorCode;
  auto wrap = [](int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); };
  bool compare = false;
  switch (static_cast<Op>(op)) {
    case Op::Assign:
      x = r;
      break;
    case Op::AddAssign:
      x = wrap(int64_t{x} + r);
      break;
    case Op::SubtractAssign:
      x = wrap(int64_t{x} - r);
      break;
    case Op::LessEqual:
      compare = x <= r;
      break;
    case Op::GreaterEqual:
      compare = x >= r;
      break;
    case Op::Less:
      compare = x < r;
      break;
    case Op::Greater:
      compare = x > r;
      break;
    case Op::Equal:
      compare = x == r;
      break;
    case Op::NotEqual:
      compare = x != r;
      break;
    default:
      return false;
  }
  if (op <= static_cast<int32_t>(Op::Assign)) {
    out.intValue = x;
    out.SetElement(spt::ValueType::Int, &x, v);
  } else {
    out.boolValue = compare;
    out.SetTemporary(spt::ValueType::Bool);
  }
  return true;
}

}  // namespace

bool ExpressionEvaluator::Evaluate(Script& script, ArgumentValue& out, const TokenList& tokens) {
  if (tokens.empty()) return false;
  if (EvaluateVariableAndImmediate(script, out, tokens)) return true;
  ScriptRuntime& rt = Runtime();
  VariableTable& globals = rt.globals;
  Operand* const base = gOperandStack.data();
  Operand* const end = base + kStackSize;
  Operand* sp = base;
  Operand* left = nullptr;
  const ExpressionToken* token = tokens.data();
  const ExpressionToken* const last = token + tokens.size();
  for (;;) {
    if (sp == end) FatalRuntimeError("%s", Msg(RuntimeMessage::OperandStackOverflow));
    int32_t op = -1;
    if (token != last) {
      if (token->IsOperand()) {
        sp->Load(*token);
        if (sp->IsFixed()) sp->Bind(globals, script);
        ++sp;
        ++token;
        continue;
      }
      op = token->op;
      ++token;
    }
    const bool unary = spt::IsUnaryOperator(op);
    Operand* right = nullptr;
    if (sp == base) return false;  // an operator with nothing on the stack: the loader rejects it
    if (unary || sp - base == 1) {
      left = sp - 1;
    } else {
      left = sp - 2;
      right = sp - 1;
    }
    left->Bind(globals, script);
    if (right) right->Bind(globals, script);
    if (op >= 0 && left->Apply(op, right))
      rt.debugger->AddSystemMessage(script.name, Msg(RuntimeMessage::DivideByZero),
                                    script.CurrentLine());
    if (!unary) --sp;
    if (token == last) break;
  }
  return left->StoreResult(out);
}
