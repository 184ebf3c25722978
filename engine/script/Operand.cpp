/*
 * Evaluates script expressions one operator at a time on operands that either point at a
 * variable's element or hold a value of their own. Bind must come first: it sets the type and the
 * element pointer through which the operators read and write. Apply then picks the operator by its
 * code; assigning operators write through the pointer, while the others turn the left operand into
 * a temporary that holds the result. Index and reference operators move the pointer instead.
 * StoreResult finally hands the value or the element to an argument. Type pairs that an operator
 * does not know leave the left operand as it is.
 */
#include "engine/script/Operand.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/script/ArgumentValue.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptArithmetic.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/TextToNumber.h"
#include "engine/script/VariableTable.h"
#include "pmx47/base/TextUtil.h"

namespace {

using spt::ValueType;
using Op = spt::OperatorCode;
using namespace arith;

// Plain int copies of the type codes, so that they can be compared with `type_` and packed by Pair
// into case labels.
constexpr int kInt = static_cast<int>(ValueType::Int);
constexpr int kBool = static_cast<int>(ValueType::Bool);
constexpr int kFloat = static_cast<int>(ValueType::Float);
constexpr int kString = static_cast<int>(ValueType::String);
constexpr int kTimer = static_cast<int>(ValueType::Timer);
constexpr int kRect = static_cast<int>(ValueType::Rect);
constexpr int kPoint = static_cast<int>(ValueType::Point);

// Packs two type codes into one switch value, for example 2 and 3 into 35. Codes must stay below
// 16 to keep the pairs apart; a negative left type gives a negative value, which matches no case.
constexpr int Pair(int l, int r) {
  return l * 16 + r;
}

int32_t Elapsed(const TimerValue& t) {
  // Both ticks are taken as unsigned and subtracted in 64 bits, so the subtraction itself cannot
  // overflow; Wrap then brings the difference back to 32 bits.
  return Wrap(int64_t{static_cast<uint32_t>(Runtime().Tick())} - static_cast<uint32_t>(t.start));
}

void RemoveAll(std::string& s, const std::string& what) {
  // An empty pattern would be found at the same place forever, as `pos` would never advance.
  if (what.empty()) return;
  std::string out;
  // One pass from left to right, and text that closes up after a removal is not searched again:
  // taking "ab" out of "aabb" leaves "ab".
  size_t pos = 0;
  for (size_t hit; (hit = s.find(what, pos)) != std::string::npos; pos = hit + what.size())
    out.append(s, pos, hit - pos);
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

bool IsNumeric(int t) {
  return t == kInt || t == kBool || t == kFloat;
}

}  // namespace

// ---- Binding --------------------------------------------------------------------------------

template <ValueType VT>
void Operand::BindVariable(VariableTable& table) {
  auto& v = table.Vars<VT>()[token_->index];
  variable_ = &v;
  // Binding starts at the first element. A variable without elements gives a null pointer here,
  // which is no error yet; RequireElement reports it when an operator needs the value.
  element_ = v.elements.empty() ? nullptr : v.elements[0];
  type_ = static_cast<int8_t>(VT);
}

// Points `element_` at the operand's own storage, so that the operators read a temporary just as
// they read a variable. With `variable_` null and `temporary_` set, the index and reference
// operators pass it by.
void Operand::BindOwn(ValueType t) {
  type_ = static_cast<int8_t>(t);
  temporary_ = true;
  variable_ = nullptr;
  switch (t) {
    case ValueType::Int:
      element_ = &intValue_;
      break;
    case ValueType::Bool:
      element_ = &boolValue_;
      break;
    case ValueType::Float:
      element_ = &floatValue_;
      break;
    default:
      element_ = &text_;
      break;
  }
}

void Operand::Bind(VariableTable& globals, VariableTable& locals) {
  // Binding a result kind pops the state stack, so a second pass would pop once too often.
  if (bound_) return;
  bound_ = true;
  const int32_t k = kind_;
  // Kinds below ResultInt are variables: the locals first, then the globals from GlobalFirst on.
  // What is left after taking off GlobalFirst is the value type, so GlobalFirst + 2 is a global of
  // type code 2.
  if (k < spt::kind::ResultInt) {
    const bool global = k >= spt::kind::GlobalFirst;
    VariableTable& table = global ? globals : locals;
    VisitValueType(static_cast<ValueType>(global ? k - spt::kind::GlobalFirst : k),
                   [&]<ValueType VT>() { BindVariable<VT>(table); });
    // The member text marks an operand that means one field of the Rect or Point and not the whole
    // of it.
    if ((type_ == kRect || type_ == kPoint) && token_->text == spt::kMemberText) BindMember();
    return;
  }
  // A reference and not a copy, so the reads below see the current record as Pop leaves it.
  StateRecord& regs = Runtime().stateStack.current;
  switch (k) {
    case spt::kind::ResultInt:
    case spt::kind::ResultStatus:
    case spt::kind::ResultFloat:
    case spt::kind::ResultString:
      Runtime().stateStack.Pop();
      // The three plain values are copied whatever the kind; the string is copied only when it is
      // the one wanted.
      intValue_ = regs.resultInt;
      boolValue_.Set(regs.resultStatus ? 1 : 0);
      floatValue_ = regs.resultFloat;
      if (k == spt::kind::ResultString) text_ = regs.resultString;
      // The subtraction gives the right type only while the result kinds keep the order of the
      // value types Int, Bool, Float and String. The immediate kinds below rely on the same order.
      BindOwn(static_cast<ValueType>(k - spt::kind::ResultInt));
      return;
    case spt::kind::ImmediateInt:
      intValue_ = token_->intValue;
      break;
    case spt::kind::ImmediateBool:
      boolValue_.Set(token_->boolValue);
      break;
    case spt::kind::ImmediateFloat:
      floatValue_ = token_->floatValue;
      break;
    default:
      text_ = token_->text;
      break;
  }
  BindOwn(static_cast<ValueType>(k - spt::kind::ImmediateInt));
}

// A Rect or Point member operand becomes an Int operand that writes through to the field.
void Operand::BindMember() {
  // For a member operand the token's integer value is the number of the field, counted from 0, and
  // it has to lie inside the type's own member count.
  const int32_t members = type_ == kRect ? spt::kRectMemberCount : spt::kPointMemberCount;
  if (token_->intValue < 0 || token_->intValue >= members)
    FatalRuntimeError("%s", Msg(RuntimeMessage::InvalidMember));
  int32_t* field = nullptr;
  if (type_ == kRect) {
    auto* r = static_cast<Rect*>(element_);
    if (!r) ElementError(*static_cast<Variable<ValueType::Rect>*>(variable_), 0);
    // Counts on from the first field, so member 0 is `left`; the int32 fields have to lie in a row
    // in the order of the member numbers.
    field = &r->left + token_->intValue;
  } else {
    auto* p = static_cast<Point*>(element_);
    if (!p) ElementError(*static_cast<Variable<ValueType::Point>*>(variable_), 0);
    field = &p->x + token_->intValue;
  }
  type_ = kInt;
  element_ = field;
  // Without a variable, Subscript, CombineIndex, BindReference and Step leave the operand alone,
  // as the field pointer is no element of an array.
  variable_ = nullptr;
}

void Operand::RequireValue(const Operand* right) const {
  // Unary operators come with a null right operand. The operators that need one call this before
  // they dereference it.
  if (!right) FatalRuntimeError("%s", Msg(RuntimeMessage::RightValueRequired));
}

// A variable operand whose element is missing (a variable of no elements, an unbound reference
// slot) cannot be read or written.
void Operand::RequireElement() const {
  // An operand without a type passes, since there is no variable type to report an error for.
  if (type_ < 0 || element_) return;
  VisitValueType(static_cast<ValueType>(type_), [&]<ValueType VT>() {
    if (variable_) ElementError(*static_cast<Variable<VT>*>(variable_), index_);
  });
}

// ---- Results --------------------------------------------------------------------------------

void Operand::MakeInt(int32_t v) {
  // The operand stops being what it was and becomes an immediate with its own storage. A variable
  // it pointed at keeps its value, and the index and dimension are reset because they belonged to
  // that variable.
  kind_ = spt::kind::ImmediateInt;
  dimension_ = 0;
  intValue_ = v;
  index_ = targetIndex_ = 0;
  BindOwn(ValueType::Int);
}
void Operand::MakeBool(uint8_t v) {
  kind_ = spt::kind::ImmediateBool;
  dimension_ = 0;
  boolValue_.Set(v);
  index_ = targetIndex_ = 0;
  BindOwn(ValueType::Bool);
}
void Operand::MakeFloat(float v) {
  kind_ = spt::kind::ImmediateFloat;
  dimension_ = 0;
  floatValue_ = v;
  index_ = targetIndex_ = 0;
  BindOwn(ValueType::Float);
}
void Operand::MakeString(std::string v) {
  kind_ = spt::kind::ImmediateString;
  dimension_ = 0;
  text_ = std::move(v);
  index_ = targetIndex_ = 0;
  BindOwn(ValueType::String);
}

void Operand::WriteInt(int32_t v, bool compound) {
  // The compound form writes through the pointer, so the variable changes; the plain form leaves
  // the variable alone and makes this operand the temporary result. WriteBool and WriteFloat
  // follow the same rule.
  compound ? void(I() = v) : MakeInt(v);
}
void Operand::WriteBool(uint8_t v, bool compound) {
  compound ? B().Set(v) : MakeBool(v);
}
void Operand::WriteFloat(float v, bool compound) {
  compound ? void(F() = v) : MakeFloat(v);
}

bool Operand::StoreResult(ArgumentValue& out) const {
  // False tells the caller that there is nothing to hand over: no type, or no element behind it.
  if (type_ < 0 || !element_) return false;
  const auto t = static_cast<ValueType>(type_);
  // Int, Bool, Float and String are copied into `out` and then marked below as a temporary or tied
  // to their element. The other types are handed over as an element only, with no value copied
  // here.
  switch (t) {
    case ValueType::Int:
      out.intValue = I();
      break;
    case ValueType::Bool:
      out.boolValue = B().Get() != 0;
      break;
    case ValueType::Float:
      out.floatValue = F();
      break;
    case ValueType::String:
      out.stringValue = S();
      break;
    default:
      out.SetElement(t, element_, variable_);
      return true;
  }
  if (temporary_)
    out.SetTemporary(t);
  else
    out.SetElement(t, element_, variable_);
  return true;
}

// ---- Index arithmetic and references ---------------------------------------------------------

void Operand::MoveTo(int64_t newIndex) {
  // Needs a bound variable, which the callers test for. The index arrives in 64 bits so that a
  // huge subscript fails this range test instead of wrapping into range, and it must be inside
  // both the declared count and the elements really there.
  VisitValueType(static_cast<ValueType>(type_), [&]<ValueType VT>() {
    auto& v = *static_cast<Variable<VT>*>(variable_);
    if (newIndex < 0 || newIndex >= v.count || newIndex >= static_cast<int64_t>(v.elements.size()))
      ElementError(v, newIndex);
    index_ = static_cast<int32_t>(newIndex);
    element_ = v.elements[index_];
  });
}

void Operand::Subscript(const Operand& right) {
  // Temporaries and fields have no array to index, so the subscript is ignored.
  if (!variable_ || temporary_) return;
  int64_t s = 0;
  if (right.type_ == kInt)
    s = right.I();
  else if (right.type_ == kBool)
    s = right.B().Get();
  else if (right.type_ == kFloat)
    s = Trunc(right.F());
  else
    return;
  // The multiplier of this operand's dimension turns the subscript into a step in the flat element
  // list: from index 0, subscript 2 with a multiplier of 4 gives element 8.
  const int64_t mult =
      VisitValueType(static_cast<ValueType>(type_), [&]<ValueType VT>() -> int64_t {
        return static_cast<Variable<VT>*>(variable_)->multipliers[dimension_];
      });
  MoveTo(int64_t{index_} + s * mult);
}

void Operand::CombineIndex(const Operand& right) {
  if (!variable_ || temporary_ || right.type_ != type_) return;
  // Adds up the flat indexes that two operands have reached: 8 from one dimension and 3 from
  // another make element 11. Only the types are compared, not the variables.
  MoveTo(int64_t{index_} + right.index_);
}

void Operand::BindReference(const Operand& right) {
  // Both sides have to be variables of one type, because the reference needs a lasting element to
  // point at.
  if (!variable_ || temporary_ || right.type_ != type_ || !right.variable_) return;
  VisitValueType(static_cast<ValueType>(type_), [&]<ValueType VT>() {
    auto& ref = *static_cast<Variable<VT>*>(variable_);
    auto& target = *static_cast<Variable<VT>*>(right.variable_);
    // Ordinary variables are left as they are; only a slot of a reference variable can be bound.
    if (!ref.IsReference() || index_ >= static_cast<int32_t>(ref.elements.size())) return;
    if (right.index_ < 0 || right.index_ >= static_cast<int32_t>(target.elements.size()))
      ElementError(target, right.index_);
    // The slot stores the element and also the variable that owns it. Step needs the owner to find
    // the neighbouring elements later.
    ref.elements[index_] = target.elements[right.index_];
    ref.targets[index_] = &target;
    element_ = ref.elements[index_];
    targetIndex_ = right.index_;
  });
}

void Operand::Step(int64_t n) {
  if (!variable_ || temporary_ || !element_) return;
  VisitValueType(static_cast<ValueType>(type_), [&]<ValueType VT>() {
    auto& ref = *static_cast<Variable<VT>*>(variable_);
    if (!ref.IsReference() || index_ >= static_cast<int32_t>(ref.targets.size())) return;
    Variable<VT>* target = ref.targets[index_];
    if (!target) return;
    // The place is found again from the element pointer, so it holds whatever `targetIndex_` says.
    // From element 3 a step of -1 leads to 2; from element 0 it leads to -1 and an error.
    const int32_t pos = target->IndexOf(static_cast<typename Variable<VT>::Element*>(element_));
    if (pos < 0) return;
    const int64_t moved = int64_t{pos} + n;
    if (moved < 0 || moved >= target->count ||
        moved >= static_cast<int64_t>(target->elements.size()))
      ElementError(*target, moved);
    targetIndex_ = static_cast<int32_t>(moved);
    // The slot in the variable and this operand are moved together, so later uses of the reference
    // see the new element too.
    ref.elements[index_] = target->elements[targetIndex_];
    element_ = ref.elements[index_];
  });
}

// ---- Operators --------------------------------------------------------------------------------

bool Operand::Apply(int32_t op, Operand* right) {
  // The right operand is checked for every operator, but the left one only after the first switch:
  // BindReference has to accept a slot that points nowhere yet. The result is true only when a
  // division, or a remainder that assigns, met a zero divisor.
  if (right) right->RequireElement();
  switch (static_cast<Op>(op)) {
    case Op::Subscript:
      RequireValue(right);
      Subscript(*right);
      return false;
    case Op::CombineIndex:
      RequireValue(right);
      CombineIndex(*right);
      return false;
    case Op::BindReference:
      RequireValue(right);
      BindReference(*right);
      return false;
    case Op::StepNext:
      Step(1);
      return false;
    case Op::StepPrevious:
      Step(-1);
      return false;
    default:
      break;
  }
  RequireElement();
  switch (static_cast<Op>(op)) {
    case Op::StepForward:
    case Op::StepBack: {
      RequireValue(right);
      if (right->type_ != kInt) return false;
      // Held in 64 bits so that the lowest int32 can be negated for a step back.
      const int64_t n = right->I();
      Step(op == static_cast<int32_t>(Op::StepForward) ? n : -n);
      return false;
    }
    case Op::AddAssign:
    case Op::SubtractAssign:
    case Op::MultiplyAssign:
    case Op::DivideAssign:
      RequireValue(right);
      // The distance from the first code of the group selects the operation, so the four codes
      // must follow each other as add, subtract, multiply, divide. The plain group below needs the
      // same order.
      return Arithmetic(op - static_cast<int32_t>(Op::AddAssign), *right, true);
    case Op::Add:
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
      RequireValue(right);
      return Arithmetic(op - static_cast<int32_t>(Op::Add), *right, false);
    case Op::ShiftLeftAssign:
    case Op::ShiftRightAssign:
    case Op::RemainderAssign:
    case Op::ShiftLeft:
    case Op::ShiftRight:
    case Op::Remainder:
    case Op::Increment:
    case Op::Decrement:
      return IntegerOnly(op, right, false);
    case Op::AndAssign:
    case Op::OrAssign:
    case Op::XorAssign:
    case Op::BitAnd:
    case Op::BitOr:
    case Op::BitXor:
      RequireValue(right);
      Bitwise(op, *right, op <= 11);
      return false;
    case Op::Assign:
      RequireValue(right);
      Assign(*right);
      return false;
    case Op::LessEqual:
    case Op::GreaterEqual:
    case Op::Less:
    case Op::Greater:
      RequireValue(right);
      Compare(op, *right);
      return false;
    case Op::Equal:
    case Op::NotEqual:
      RequireValue(right);
      Equality(op, *right);
      return false;
    case Op::LogicalAnd:
    case Op::LogicalOr:
      RequireValue(right);
      Logical(op, *right);
      return false;
    case Op::Not:
      Not();
      return false;
    default:
      return false;
  }
}

// which: 0 add, 1 subtract, 2 multiply, 3 divide.
bool Operand::Arithmetic(int32_t which, const Operand& right, bool compound) {
  // The result takes the type of the left operand, so a Float 7.0 divided by an Int 2 is worked in
  // floats and gives 3.5, while an Int on the left has a Float on the right pass through Trunc
  // first.
  const int lt = type_, rt = right.type_;
  bool divZero = false;
  auto intOp = [&](int32_t l, int32_t r) -> int32_t {
    switch (which) {
      case 0:
        return AddWrap(l, r);
      case 1:
        return SubWrap(l, r);
      case 2:
        return MulWrap(l, r);
      default:
        // A zero divisor keeps the left value and raises the flag, which the caller gets as the
        // return value; the script is not stopped here.
        if (r == 0) {
          divZero = true;
          return l;
        }
        return DivWrap(l, r);
    }
  };
  auto floatOp = [&](float l, float r) -> float {
    switch (which) {
      case 0:
        return l + r;
      case 1:
        return l - r;
      case 2:
        return l * r;
      default:
        if (r == 0.0f) {
          divZero = true;
          return l;
        }
        return l / r;
    }
  };
  const bool addSub = which <= 1;
  switch (Pair(lt, rt)) {
    case Pair(kInt, kInt):
      WriteInt(intOp(I(), right.I()), compound);
      break;
    case Pair(kInt, kBool):
      // Where a Bool is on either side, only adding and subtracting are defined. Multiplying and
      // dividing write nothing, so the left operand stays the variable or value it was.
      if (addSub) WriteInt(intOp(I(), right.B().Get()), compound);
      break;
    case Pair(kInt, kFloat):
      WriteInt(intOp(I(), Trunc(right.F())), compound);
      break;
    case Pair(kBool, kInt):
      if (addSub) WriteBool(Nz(int64_t{intOp(B().Get(), Nz(int64_t{right.I()}))}), compound);
      break;
    case Pair(kBool, kBool):
      if (addSub) WriteBool(Nz(int64_t{intOp(B().Get(), right.B().Get())}), compound);
      break;
    case Pair(kBool, kFloat):
      if (addSub) WriteBool(Nz(int64_t{intOp(B().Get(), Nz(right.F()))}), compound);
      break;
    case Pair(kFloat, kInt):
      WriteFloat(floatOp(F(), static_cast<float>(right.I())), compound);
      break;
    case Pair(kFloat, kBool):
      if (addSub) WriteFloat(floatOp(F(), static_cast<float>(right.B().Get())), compound);
      break;
    case Pair(kFloat, kFloat):
      WriteFloat(floatOp(F(), right.F()), compound);
      break;
    // Adding joins the texts and subtracting takes out every occurrence of the right one. The work
    // is done on a copy, so the right text stays whole while it is read, even when both sides are
    // the same variable.
    case Pair(kString, kString): {
      if (!addSub) break;
      std::string result = S();
      if (which == 0)
        result += right.S();
      else
        RemoveAll(result, right.S());
      if (compound)
        S() = std::move(result);
      else
        MakeString(std::move(result));
      break;
    }
    default:
      break;
  }
  return divZero;
}

bool Operand::IntegerOnly(int32_t op, const Operand* right, bool) {
  const auto code = static_cast<Op>(op);
  if (code == Op::Increment || code == Op::Decrement) {
    // Changes the value in place and makes no temporary; an operand of another type is left alone.
    if (type_ == kInt) I() = code == Op::Increment ? AddWrap(I(), 1) : SubWrap(I(), 1);
    return false;
  }
  RequireValue(right);
  if (type_ != kInt || right->type_ != kInt) return false;
  // Both values are read before anything is written, as the two operands can be the same variable.
  const int32_t l = I(), r = right->I();
  switch (code) {
    case Op::ShiftLeftAssign:
      I() = ShiftLeftWrap(l, r);
      return false;
    case Op::ShiftRightAssign:
      I() = arith::ShiftRight(l, r);
      return false;
    case Op::ShiftLeft:
      MakeInt(ShiftLeftWrap(l, r));
      return false;
    case Op::ShiftRight:
      MakeInt(arith::ShiftRight(l, r));
      return false;
    case Op::RemainderAssign:
      // The assigning form survives a zero divisor: it stores 0 and returns true, unlike division,
      // which keeps the left value.
      if (r == 0) {
        I() = 0;
        return true;
      }
      I() = RemWrap(l, r);
      return false;
    default:  // Remainder
      // The plain form has no such result and ends in a fatal runtime error.
      if (r == 0) FatalRuntimeError("%s", Msg(RuntimeMessage::IntegerDivideByZero));
      MakeInt(RemWrap(l, r));
      return false;
  }
}

void Operand::Bitwise(int32_t op, const Operand& right, bool compound) {
  // Reduces both groups of codes to 0 for and, 1 for or, 2 for exclusive or. `compound` has to
  // match the group of `op`, otherwise the wrong base is taken off.
  const int which =
      compound ? op - static_cast<int32_t>(Op::AndAssign) : op - static_cast<int32_t>(Op::BitAnd);
  auto apply = [which](uint32_t l, uint32_t r) -> uint32_t {
    return which == 0 ? (l & r) : which == 1 ? (l | r) : (l ^ r);
  };
  switch (Pair(type_, right.type_)) {
    case Pair(kInt, kInt):
      WriteInt(
          static_cast<int32_t>(apply(static_cast<uint32_t>(I()), static_cast<uint32_t>(right.I()))),
          compound);
      break;
    case Pair(kInt, kBool):
      WriteInt(static_cast<int32_t>(apply(static_cast<uint32_t>(I()), right.B().Get())), compound);
      break;
    case Pair(kBool, kInt):
      // The integer's bits are used as they are and only the outcome goes through Nz: a left value
      // of 1 combined by "and" with 2 gives 0, though neither is zero.
      WriteBool(Nz(int64_t{apply(B().Get(), static_cast<uint32_t>(right.I()))}), compound);
      break;
    case Pair(kBool, kBool):
      WriteBool(static_cast<uint8_t>(apply(B().Get(), right.B().Get())), compound);
      break;
    default:
      break;
  }
}

void Operand::Compare(int32_t op, const Operand& right) {
  // Compared as doubles, which hold every int and float exactly.
  double l = 0, r = 0;
  switch (Pair(type_, right.type_)) {
    case Pair(kInt, kInt):
      l = I();
      r = right.I();
      break;
    case Pair(kInt, kFloat):
      // The left type decides how a mixed pair is compared. Here the Float goes through Trunc
      // first, while in the next case a Float on the left keeps its fraction, so 2.5 > 2 is true.
      l = I();
      r = Trunc(right.F());
      break;
    case Pair(kFloat, kInt):
      l = F();
      r = right.I();
      break;
    case Pair(kFloat, kFloat):
      l = F();
      r = right.F();
      break;
    case Pair(kInt, kTimer):
      // A Timer counts as the ticks since its start, read at the moment of the comparison.
      l = I();
      r = Elapsed(right.T());
      break;
    case Pair(kTimer, kInt):
      l = Elapsed(T());
      r = right.I();
      break;
    default:
      // No Bool is made for other pairs; the left operand goes on with its own type and value.
      return;
  }
  bool v = false;
  switch (static_cast<Op>(op)) {
    case Op::LessEqual:
      v = l <= r;
      break;
    case Op::GreaterEqual:
      v = l >= r;
      break;
    case Op::Less:
      v = l < r;
      break;
    // Apply sends just four codes here, so this one is Greater.
    default:
      v = l > r;
      break;
  }
  MakeBool(v ? 1 : 0);
}

void Operand::Equality(int32_t op, const Operand& right) {
  bool eq = false;
  switch (Pair(type_, right.type_)) {
    case Pair(kInt, kInt):
      eq = I() == right.I();
      break;
    case Pair(kInt, kBool):
      eq = I() == right.B().Get();
      break;
    case Pair(kInt, kFloat):
      eq = I() == Trunc(right.F());
      break;
    case Pair(kBool, kInt):
      eq = B().Get() == Nz(int64_t{right.I()});
      break;
    case Pair(kBool, kBool):
      eq = B().Get() == right.B().Get();
      break;
    case Pair(kBool, kFloat):
      eq = B().Get() == Nz(right.F());
      break;
    case Pair(kFloat, kInt):
      // As doubles the Int keeps all its digits. As a float 16777217 would round to 16777216 and
      // equal a value it is not.
      eq = static_cast<double>(F()) == static_cast<double>(right.I());
      break;
    case Pair(kFloat, kBool):
      eq = F() == (right.B().Get() ? 1.0f : 0.0f);
      break;
    case Pair(kFloat, kFloat):
      eq = F() == right.F();
      break;
    case Pair(kRect, kRect):
      eq = static_cast<Rect*>(element_)->Equals(*static_cast<Rect*>(right.element_));
      break;
    case Pair(kPoint, kPoint): {
      const auto* a = static_cast<Point*>(element_);
      const auto* b = static_cast<Point*>(right.element_);
      eq = a->x == b->x && a->y == b->y;
      break;
    }
    case Pair(kString, kString):
      eq = S() == right.S();
      break;
    default:
      return;
  }
  // Turned round only here, after pairs that cannot be compared have already left, so NotEqual
  // does not make those true.
  if (op == static_cast<int32_t>(Op::NotEqual)) eq = !eq;
  MakeBool(eq ? 1 : 0);
}

void Operand::Logical(int32_t op, const Operand& right) {
  // Any type that is neither Int nor Float is read as a Bool, so the numeric test below has to
  // come before the first call.
  auto truth = [](const Operand& o) {
    return o.type_ == kInt     ? TruthInt(o.I())
           : o.type_ == kFloat ? TruthFloat(o.F())
                               : o.B().Get() != 0;
  };
  if (!IsNumeric(type_) || !IsNumeric(right.type_)) return;
  // Both sides are already evaluated when they get here, so the right one is not skipped when the
  // left one decides the result.
  const bool l = truth(*this), r = truth(right);
  MakeBool((op == static_cast<int32_t>(Op::LogicalAnd) ? (l && r) : (l || r)) ? 1 : 0);
}

void Operand::Not() {
  // The result is a new Bool temporary and the tested variable keeps its value; a String, Timer,
  // Rect or Point is left as it is.
  if (type_ == kInt)
    MakeBool(I() == 0 ? 1 : 0);
  else if (type_ == kBool)
    MakeBool(B().Get() == 0 ? 1 : 0);
  else if (type_ == kFloat)
    MakeBool(F() == 0.0f ? 1 : 0);
}

// Writes through the left operand's pointer and converts the right value to the left type, which
// never changes. The operand stays bound to its variable, so it can be used further as the
// assigned variable.
void Operand::Assign(const Operand& right) {
  switch (Pair(type_, right.type_)) {
    case Pair(kInt, kInt):
      I() = right.I();
      break;
    case Pair(kInt, kBool):
      I() = right.B().Get() ? 1 : 0;
      break;
    case Pair(kInt, kFloat):
      I() = Trunc(right.F());
      break;
    case Pair(kInt, kString):
      I() = TextToInt(right.S());
      break;
    case Pair(kInt, kTimer):
      I() = Elapsed(right.T());
      break;
    case Pair(kBool, kInt):
      B().Set(TruthInt(right.I()) ? 1 : 0);
      break;
    case Pair(kBool, kBool):
      B().Set(right.B().Get());
      break;
    case Pair(kBool, kFloat):
      B().Set(TruthFloat(right.F()) ? 1 : 0);
      break;
    case Pair(kBool, kString):
      B().Set(TruthInt(TextToInt(right.S())) ? 1 : 0);
      break;
    case Pair(kFloat, kInt):
      F() = static_cast<float>(right.I());
      break;
    case Pair(kFloat, kBool):
      F() = right.B().Get() ? 1.0f : 0.0f;
      break;
    case Pair(kFloat, kFloat):
      F() = right.F();
      break;
    case Pair(kFloat, kString):
      F() = TextToFloat(right.S());
      break;
    case Pair(kString, kInt):
      // The number becomes a single byte and not its digits: 65 gives "A", and so does 321, as
      // only the low 8 bits count. A 0 gives a string of length 1 that holds a NUL.
      S().assign(1, static_cast<char>(right.I() & 0xFF));
      break;
    case Pair(kString, kBool):
      // Here too it is a byte of value 1 or 0, not the character for the digit.
      S().assign(1, static_cast<char>(right.B().Get() ? 1 : 0));
      break;
    case Pair(kString, kFloat):
      // The format always writes six decimals, so 1.5 becomes "1.500000".
      S() = FormatText("%f", static_cast<double>(right.F()));
      break;
    case Pair(kString, kString):
      // Assigning a string to itself is skipped, as both operands point at the same element.
      if (element_ != right.element_) S() = right.S();
      break;
    case Pair(kTimer, kInt):
      // Assigning an Int restarts the timer at the present tick; the number itself is not read.
      T().start = Runtime().Tick();
      break;
    case Pair(kRect, kRect):
      *static_cast<Rect*>(element_) = *static_cast<Rect*>(right.element_);
      break;
    case Pair(kPoint, kPoint):
      *static_cast<Point*>(element_) = *static_cast<Point*>(right.element_);
      break;
    default:
      break;
  }
}
