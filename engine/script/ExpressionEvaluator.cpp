/*
 * Reduces a postfix token list to one value on a shared operand stack. Evaluate first tries the
 * short form, an int variable against an int immediate, through RecognizeIntForm and RunIntForm.
 * When that does not apply or the variable has no element, the general loop pushes operands and
 * lets each operator fold its result into the left one, whose slot finally goes to the caller.
 */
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

// Stores the outcome of an int form as the general path would: an assignment's element, or a
// comparison's bool value.
bool StoreIntOutcome(const ExpressionEvaluator::IntFormOutcome& o, ArgumentValue& out) {
  // Nothing was computed or written in this case, so the general path can still run without
  // repeating an effect.
  if (!o.element) return false;
  if (!o.comparison) {
    out.intValue = o.value;
    out.SetElement(spt::ValueType::Int, o.element, o.variable);
  } else {
    out.boolValue = o.value != 0;
    out.SetTemporary(spt::ValueType::Bool);
  }
  return true;
}

}  // namespace

bool ExpressionEvaluator::Evaluate(Script& script, ArgumentValue& out, const TokenList& tokens) {
  if (tokens.empty()) return false;
  const IntImmediateForm form = RecognizeIntForm(tokens);
  if (form.Valid() && StoreIntOutcome(RunIntForm(script, form), out)) return true;
  ScriptRuntime& rt = Runtime();
  VariableTable& globals = rt.globals;
  Operand* const base = gOperandStack.data();
  Operand* const end = base + kStackSize;
  Operand* sp = base;
  Operand* left = nullptr;
  const ExpressionToken* token = tokens.data();
  const ExpressionToken* const last = token + tokens.size();
  for (;;) {
    // Tested before operators and the end of the list as well, so a list that ever fills all 256
    // slots fails on the next round.
    if (sp == end) FatalRuntimeError("%s", Msg(RuntimeMessage::OperandStackOverflow));
    int32_t op = -1;
    if (token != last) {
      if (token->IsOperand()) {
        sp->Load(*token);
        // Other operands are bound when an operator, or the closing round, takes them.
        if (sp->IsFixed()) sp->Bind(globals, script);
        ++sp;
        ++token;
        continue;
      }
      op = token->op;
      ++token;
    }
    // When the list ends in an operand, op is still -1 here: the round applies nothing but binds
    // that operand, so that a lone variable gives its value.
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
    // Codes outside the table do nothing (and pop one operand below).
    if (op >= 0 && op < spt::kOperatorCount && left->Apply(op, right))
      rt.debugger->AddSystemMessage(script.name, Msg(RuntimeMessage::DivideByZero),
                                    script.CurrentLine());
    // The result stays in the left slot. For x 5 +, two pushes are followed by one pop, leaving
    // x's slot with the sum on top.
    if (!unary) --sp;
    if (token == last) break;
  }
  return left->StoreResult(out);
}

IntImmediateForm ExpressionEvaluator::RecognizeIntForm(const TokenList& tokens) {
  IntImmediateForm form;
  if (tokens.size() != 3) return form;
  const ExpressionToken& var = tokens[0];
  const ExpressionToken& imm = tokens[1];
  if (imm.kind != spt::kind::ImmediateInt || tokens[2].kind != spt::kind::None) return form;
  if (var.kind == spt::LocalKind(spt::ValueType::Int))
    form.global = false;
  else if (var.kind == spt::GlobalKind(spt::ValueType::Int))
    form.global = true;
  else
    return form;
  using Op = spt::OperatorCode;
  // ComputeIntForm treats every operator it has no case for as NotEqual, so an operator admitted
  // here needs its own case there.
  switch (static_cast<Op>(tokens[2].op)) {
    case Op::Assign:
    case Op::AddAssign:
    case Op::SubtractAssign:
    case Op::LessEqual:
    case Op::GreaterEqual:
    case Op::Less:
    case Op::Greater:
    case Op::Equal:
    case Op::NotEqual:
      break;
    default:
      return form;
  }
  form.op = static_cast<int8_t>(tokens[2].op);
  form.index = var.index;
  form.immediate = imm.intValue;
  return form;
}
