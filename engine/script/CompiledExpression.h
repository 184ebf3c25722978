#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/script/StateStack.h"
#include "engine/script/Statement.h"
#include "engine/script/ValueTypes.h"

class ArgumentValue;
class Script;
class VariableTable;

// A token list compiled once, when its script loads, into a short list of typed steps, for the
// common expressions: int, float and bool variables (subscripted or not, local or global, owning
// or reference), immediates and result registers under the arithmetic, comparison, logical,
// bitwise, shift and assignment operators; and any single operand. Running it gives exactly what
// ExpressionEvaluator::Evaluate gives for the same tokens (values, the element an argument
// denotes, the division-by-zero message, the runtime errors and their order); tokens outside
// these forms are not compiled and stay with the evaluator.
class CompiledExpression {
 public:
  // Most operands the compiled forms keep at once.
  static constexpr int kMaxSlots = 12;
  // Most terms of an int sum (see IntSum).
  static constexpr size_t kMaxSumTerms = 16;

  // What a condition statement reads from the value.
  enum class ConditionRule : uint8_t {
    kIf,      // a bool is true when its byte is 1, an int or float when not zero
    kIfAny,   // as kIf, but a bool is true when its byte is not zero
    kBoolIf,  // only a bool can be true (when its byte is not zero)
  };

  struct Step;

  // Compiles `tokens`, appending the steps to `pool` (shared by the expressions of a script);
  // false (nothing appended) when they are not of a compiled form. `locals` is the table of the
  // script that holds the tokens (its variables stay in place while it is loaded); `globals` the
  // global table that the script was loaded against. The expression runs once Attach has given
  // it the pool's final storage.
  [[nodiscard]] bool Compile(const TokenList& tokens, VariableTable& locals,
                             const VariableTable& globals, std::vector<Step>& pool);
  void Attach(const std::vector<Step>& pool) { steps_ = pool.data() + first_; }

  struct Register;

  // As ExpressionEvaluator::Evaluate: true when a value was stored into `out`.
  bool Evaluate(Script& script, ArgumentValue& out) const;
  // The same value kept in a register: a computed or immediate value, or for a variable its
  // element and variable and (for ints, bools and floats) the value read from the element;
  // false when there is none (a variable without an element).
  bool Value(Script& script, Register& value) const;
  // What Evaluate stores for a value that Value gave.
  void Store(const Register& value, ArgumentValue& out) const;
  bool ResultIsVariable() const { return resultIsVariable_; }
  // A result known without running anything: an immediate (float bits for a float, the byte for
  // a bool), or an owning variable's fixed element; both mean the expression has no effect.
  bool HasFixedValue() const { return fixedValue_; }
  int32_t FixedValue() const { return value_; }
  // Where that value is kept, as four bytes (stays while the expression does).
  const int32_t* FixedValueBits() const { return &value_; }
  const void* FixedElement() const { return fixedElement_; }
  // The text of a string immediate that is the whole expression, or null.
  const std::string* StringImmediate() const {
    return stringImmediate_ != nullptr ? &stringImmediate_->text : nullptr;
  }
  // The truth of the value under `rule`; a value that is no condition (nothing, or another
  // type under kIf and kIfAny) is the condition runtime error, as for the evaluated value.
  bool Condition(Script& script, ConditionRule rule) const;
  // Runs the expression for its effects only (an Expression statement).
  void Run(Script& script) const {
    if (sumTarget_ != nullptr) return AssignSum();
    RunSteps(script);
  }

  // True when the first thing the expression does (as a value, a condition or for its effects)
  // is to take a result record back from the queue. Valid once attached.
  bool TakesRecordFirst() const;

  // The value type of the result when it is known without running (-1: none).
  int ResultType() const { return resultType_; }
  // Whether the value is an int sum (see IntSum), which IntSum computes as Value would.
  bool IsIntSum() const { return intSum_; }
  int32_t IntSum() const;

  // One step of a compiled expression (see CompiledExpression.cpp).
  struct Step {
    uint8_t code = 0;
    uint8_t a = 0;      // the register of the left operand, where the result goes
    uint8_t b = 0;      // the register of the right operand
    uint8_t flags = 0;  // which indices are set (subscripts), whether an element is required
    int8_t type = 0;    // the value type of the variable a step addresses
    int32_t imm = 0;    // an immediate (float bits for floats), a multiplier or a global's index
    int32_t limit = 0;  // elements a local's subscript may reach
    const void* ptr = nullptr;  // a local Variable<VT>, or an owning local's fixed element
  };

  // One operand while the steps run.
  struct Register {
    union {
      int32_t i;
      float f;
      uint32_t b;  // a bool's byte
    };
    int32_t index;
    void* element;
    const void* variable;
  };

 private:
  struct Compiler;

  // Runs the first `count` steps; the result register's index is result_.
  void Execute(Script& script, Register* registers, uint32_t count) const;
  void RunSteps(Script& script) const;

  // An int sum: additions and subtractions of owning int variables, int immediates and int
  // results taken back, which is most of what functions return and callers add up. Its value is
  // a constant plus each term (a result taken back, or an element), negated where the term's
  // mask is all ones, wrapping as the steps would; no step runs. The terms follow the steps in
  // the pool: the results taken back first, in the order the expression takes them (no element
  // changes meanwhile), then the elements.
  // Recognizes the sum in tokens [first, end); false when they are not one.
  bool CompileIntSum(const TokenList& tokens, size_t first, size_t end, const VariableTable& locals,
                     const VariableTable& globals, std::vector<Step>& terms, uint32_t& constant);
  // Chooses the sum forms once the steps are compiled: the value of the whole expression, or an
  // assignment of a sum to an owning int variable (for Run).
  void ChooseIntSum(const TokenList& tokens, VariableTable& locals, const VariableTable& globals,
                    std::vector<Step>& pool);
  void AssignSum() const;
  // Takes `count` result records back, oldest first, and answers the sum of their ints, each
  // negated where its term's mask says.
  static uint32_t TakeIntResults(const Step* terms, uint32_t count);

  const Step* steps_ = nullptr;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
  uint32_t runCount_ = 0;  // the steps with effects (without a variable result's element)
  int8_t resultType_ = -1;
  uint8_t result_ = 0;
  bool resultIsVariable_ = false;
  // A string immediate as the whole expression.
  const ExpressionToken* stringImmediate_ = nullptr;
  // A result known without running any step: an owning local's fixed element, or an immediate.
  void* fixedElement_ = nullptr;
  const void* fixedVariable_ = nullptr;
  bool fixedValue_ = false;
  int32_t value_ = 0;  // the immediate (float bits for a float)
  // The sum forms (see IntSum): the value is a sum of `sumTerms_` terms when intSum_; Run
  // assigns one to sumTarget_ when it is set (sumAssign_: 0 for `=`, 1 for `+=`, -1 for `-=`).
  bool intSum_ = false;
  int8_t sumAssign_ = 0;
  uint8_t sumTerms_ = 0;
  uint8_t sumPops_ = 0;  // the terms that take a result back
  uint32_t sumConstant_ = 0;
  int32_t* sumTarget_ = nullptr;
};

inline int32_t CompiledExpression::IntSum() const {
  uint32_t sum = sumConstant_;
  const Step* term = steps_ + count_;
  const Step* const end = term + sumTerms_;
  if (sumPops_ != 0) [[unlikely]] {
    // Most often one call's result, read by the statement after its push: the record is still
    // in the registers.
    if (sumPops_ == 1 && gResultQueue.TakeHeld()) {
      const uint32_t mask = static_cast<uint32_t>(term->imm);
      sum += (static_cast<uint32_t>(gResultQueue.current.resultInt) ^ mask) - mask;
    } else {
      sum += TakeIntResults(term, sumPops_);
    }
    term += sumPops_;
  }
  for (; term != end; ++term) {
    const uint32_t mask = static_cast<uint32_t>(term->imm);
    sum += (static_cast<uint32_t>(*static_cast<const int32_t*>(term->ptr)) ^ mask) - mask;
  }
  return static_cast<int32_t>(sum);
}

inline void CompiledExpression::AssignSum() const {
  const uint32_t sum = static_cast<uint32_t>(IntSum());
  const uint32_t old = static_cast<uint32_t>(*sumTarget_);
  *sumTarget_ = static_cast<int32_t>(sumAssign_ == 0  ? sum
                                     : sumAssign_ > 0 ? old + sum
                                                      : old - sum);
}

inline bool CompiledExpression::Value(Script& script, Register& r) const {
  using VT = spt::ValueType;
  if (stringImmediate_ != nullptr) return true;
  if (fixedValue_) {
    r.i = value_;
    return true;
  }
  if (fixedElement_ != nullptr) {
    r.element = fixedElement_;
    r.variable = fixedVariable_;
  } else if (intSum_) {
    r.i = IntSum();
    return true;
  } else {
    std::array<Register, kMaxSlots> registers;
    Execute(script, registers.data(), count_);
    // Only the fields the result has: a whole register read back at once waits for the
    // narrower stores the steps made into it.
    const Register& result = registers[result_];
    if (!resultIsVariable_) {
      r.b = result.b;
      return true;
    }
    r.element = result.element;
    r.variable = result.variable;
  }
  if (!resultIsVariable_) return true;
  if (r.element == nullptr) return false;
  if (resultType_ == static_cast<int>(VT::Int)) r.i = *static_cast<const int32_t*>(r.element);
  if (resultType_ == static_cast<int>(VT::Bool))
    r.b = static_cast<const BoolCell*>(r.element)->Get();
  if (resultType_ == static_cast<int>(VT::Float)) r.f = *static_cast<const float*>(r.element);
  return true;
}
