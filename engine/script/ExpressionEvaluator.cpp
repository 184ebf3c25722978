#include "engine/script/ExpressionEvaluator.h"

#include <array>

#include "engine/script/Operand.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"

namespace {

std::array<Operand, ExpressionEvaluator::kStackSize>& OperandStack() {
  static std::array<Operand, ExpressionEvaluator::kStackSize> stack;
  return stack;
}

}  // namespace

bool ExpressionEvaluator::Evaluate(Script& script, ArgumentValue& out, const TokenList& tokens) {
  if (tokens.empty()) return false;
  ScriptRuntime& rt = Runtime();
  VariableTable& globals = rt.globals;
  Operand* const base = OperandStack().data();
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
