#pragma once

#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/Statement.h"

class ArgumentValue;

// Evaluates one postfix token list against the running script's locals and the global table,
// on one operand stack of 256 slots shared by every evaluation (evaluations never nest: no
// operator calls back into script code). Script thread only.
class ExpressionEvaluator {
 public:
  static constexpr int kStackSize = 256;

  // True when a value was stored into `out`; false for an empty list (out untouched) or when
  // nothing was bound.
  static bool Evaluate(Script& script, ArgumentValue& out, const TokenList& tokens);

  // The form of `tokens` when it is an int variable against an int immediate with one of the
  // operators RunIntForm computes; otherwise an invalid form.
  static IntImmediateForm RecognizeIntForm(const TokenList& tokens);

  // The outcome of a recognised int form: for an assignment the variable's element after the
  // write, for a comparison its truth (0 or 1) in `value`.
  struct IntFormOutcome {
    int32_t* element = nullptr;  // null when the variable has no element: nothing was computed
    Variable<spt::ValueType::Int>* variable = nullptr;
    int32_t value = 0;
    bool comparison = false;
  };
  // Computes a valid form with the results of the general path (wrapping arithmetic).
  static IntFormOutcome RunIntForm(Script& script, const IntImmediateForm& form) {
    IntFormOutcome o;
    if (form.ownElement) {
      o.element = form.ownElement;
      o.variable = &script.Vars<spt::ValueType::Int>()[form.index];
    } else {
      auto& vars = form.global ? Runtime().globals.Vars<spt::ValueType::Int>()
                               : script.Vars<spt::ValueType::Int>();
      o.variable = &vars[form.index];
      if (o.variable->elements.empty() || !o.variable->elements[0]) return o;
      o.element = o.variable->elements[0];
    }
    ComputeIntForm(*o.element, form.op, form.immediate, o);
    return o;
  }

  // The int form's operator applied to its element: an assignment writes it and gives its new
  // value, a comparison gives its truth (0 or 1).
  static void ComputeIntForm(int32_t& x, int8_t op, int32_t r, IntFormOutcome& o) {
    auto wrap = [](int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); };
    using Op = spt::OperatorCode;
    o.comparison = true;
    switch (static_cast<Op>(op)) {
      case Op::Assign:
        x = r;
        o.comparison = false;
        break;
      case Op::AddAssign:
        x = wrap(int64_t{x} + r);
        o.comparison = false;
        break;
      case Op::SubtractAssign:
        x = wrap(int64_t{x} - r);
        o.comparison = false;
        break;
      case Op::LessEqual:
        o.value = x <= r;
        break;
      case Op::GreaterEqual:
        o.value = x >= r;
        break;
      case Op::Less:
        o.value = x < r;
        break;
      case Op::Greater:
        o.value = x > r;
        break;
      case Op::Equal:
        o.value = x == r;
        break;
      default:  // NotEqual: RecognizeIntForm admits no other operator
        o.value = x != r;
        break;
    }
    if (!o.comparison) o.value = x;
  }

  // The truth of a computed int form as a condition: a comparison gives a bool of 0 or 1, an
  // assignment the int element, which counts as a number (and as false where `boolOnly`).
  static bool IntFormTruth(const IntFormOutcome& o, bool boolOnly) {
    return (o.comparison || !boolOnly) && o.value != 0;
  }
};
