/*
 * Turns a postfix token list into typed steps bound to script variables, then runs them over a
 * small set of registers. Compile resets the object, has Compiler translate token by token, and
 * appends the finished steps to the caller's pool; when it returns false the pool is as it was.
 * Lone immediates and lone owning variables need no steps, and plain int sums get a second,
 * flattened form placed behind their steps. Execute is the interpreter: RunSteps uses it for
 * effects alone and Condition for a truth test, while Evaluate goes through Value and Store to
 * fill an argument. Steps hold raw pointers to variables and elements, so a compiled expression is
 * good only while those stay where they are.
 */
#include "engine/script/CompiledExpression.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/script/ArgumentValue.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptArithmetic.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/VariableTable.h"

// The compiler walks the postfix tokens as the evaluator does, keeping for each stack slot what
// it holds (an immediate, a computed value of known type, or a variable with its index so far),
// and writes one step for each thing the evaluator does that can be seen: reading an element
// (after the check that it exists), moving an index (with its range check), computing, writing
// an element back, taking a result record. Every slot has its register; a step reads and writes
// registers by number. Types are known while compiling, so each step is typed and the run is a
// plain loop over the steps.

using spt::ValueType;
using Op = spt::OperatorCode;
using Step = CompiledExpression::Step;
using Register = CompiledExpression::Register;

namespace {

// Int, Bool and Float must be 0, 1 and 2 in this order, because the compiler picks a step by
// adding the type to the first code of an I, B, F group: kLoadI + kFloat has to be kLoadF.
constexpr int kInt = static_cast<int>(ValueType::Int);
constexpr int kBool = static_cast<int>(ValueType::Bool);
constexpr int kFloat = static_cast<int>(ValueType::Float);
constexpr int kString = static_cast<int>(ValueType::String);

// Step flags.
constexpr uint8_t kLeftIndexed = 1;   // register a holds an index set by a subscript
constexpr uint8_t kRightIndexed = 2;  // register b holds one
constexpr uint8_t kRequired = 4;      // a missing element is the array-range error

// The step codes, listed once: the enum and the run's table of handlers are made from the list.
#define KVR_STEP_CODES(X)                                                                       \
  /* Elements and indices. */                                                                   \
  X(kAddress)   /* register a: element and variable of ptr (a Variable<VT>) at its index */     \
  X(kSubscript) /* a.index = (a.index or 0) + b.i * imm, below limit */                         \
  X(kCombine)   /* a.index = (a.index or 0) + (b.index or 0), below limit */                    \
  /* Values into registers. */                                                                  \
  X(kLoadI)                                                                                     \
  X(kLoadB)                                                                                     \
  X(kLoadF) /* from a.element */                                                                \
  X(kLoadIPtr)                                                                                  \
  X(kLoadBPtr)                                                                                  \
  X(kLoadFPtr) /* from ptr (an owning variable's element 0) */                                  \
  X(kLoadIAt)                                                                                   \
  X(kLoadBAt)                                                                                   \
  X(kLoadFAt) /* from ptr[a.index] (an owning variable's elements) */                           \
  X(kConstI)                                                                                    \
  X(kConstB)                                                                                    \
  X(kConstF) /* imm */                                                                          \
  X(kPopResultI)                                                                                \
  X(kPopResultB)                                                                                \
  X(kPopResultF)                                                                                \
  /* Values back into elements. */                                                              \
  X(kStoreI)                                                                                    \
  X(kStoreB)                                                                                    \
  X(kStoreF)                                                                                    \
  X(kStoreIPtr)                                                                                 \
  X(kStoreBPtr)                                                                                 \
  X(kStoreFPtr)                                                                                 \
  X(kStoreIAt)                                                                                  \
  X(kStoreBAt)                                                                                  \
  X(kStoreFAt)                                                                                  \
  /* Compound assignments into an owning variable's element 0, from register b. */              \
  X(kAddIToPtr)                                                                                 \
  X(kSubIToPtr)                                                                                 \
  X(kAddFToPtr)                                                                                 \
  X(kSubFToPtr)                                                                                 \
  /* Conversions of register b (or a where named). */                                           \
  X(kTruncB)          /* b.i = Trunc(b.f) */                                                    \
  X(kFloatOfIntB)     /* b.f = float(b.i) */                                                    \
  X(kIntOfBoolB)      /* b.i = b.b */                                                           \
  X(kOneOfBoolB)      /* b.i = b.b != 0 */                                                      \
  X(kFloatOneOfBoolB) /* b.f = b.b != 0 ? 1 : 0 */                                              \
  X(kNonZeroIntB)     /* b.i = b.i != 0 */                                                      \
  X(kNonZeroFloatB)   /* b.i = b.f != 0 */                                                      \
  X(kIntOfBoolA)      /* a.i = a.b */                                                           \
  X(kTruthIntA)                                                                                 \
  X(kTruthFloatA)                                                                               \
  X(kTruthBoolA) /* a.b = truth of a (>= 1, >= 1.0, byte != 0) */                               \
  X(kTruthIntB)                                                                                 \
  X(kTruthFloatB)                                                                               \
  X(kTruthBoolB)                                                                                \
  /* Moves: a = b. */                                                                           \
  X(kMoveI)                                                                                     \
  X(kMoveB)                                                                                     \
  X(kMoveF)                                                                                     \
  /* Int arithmetic, a = a op b (or imm for the C forms). */                                    \
  X(kAddI)                                                                                      \
  X(kSubI)                                                                                      \
  X(kMulI)                                                                                      \
  X(kDivI)                                                                                      \
  X(kRemI)                                                                                      \
  X(kRemAssignI)                                                                                \
  X(kShlI)                                                                                      \
  X(kShrI)                                                                                      \
  X(kAndI)                                                                                      \
  X(kOrI)                                                                                       \
  X(kXorI)                                                                                      \
  X(kAddIC)                                                                                     \
  X(kSubIC)                                                                                     \
  X(kMulIC)                                                                                     \
  X(kShlIC)                                                                                     \
  X(kShrIC)                                                                                     \
  X(kAndIC)                                                                                     \
  X(kOrIC)                                                                                      \
  X(kXorIC)                                                                                     \
  X(kAddPC) /* a = *ptr op imm (an owning variable's element 0), in the order of the C forms */ \
  X(kSubPC)                                                                                     \
  X(kMulPC)                                                                                     \
  X(kShlPC)                                                                                     \
  X(kShrPC)                                                                                     \
  X(kAndPC)                                                                                     \
  X(kOrPC)                                                                                      \
  X(kXorPC)                                                                                     \
  X(kAddIP)                                                                                     \
  X(kSubIP)                                                                                     \
  X(kMulIP) /* a = a op *ptr (an owning variable's element 0) */                                \
  X(kIncI)                                                                                      \
  X(kDecI)                                                                                      \
  /* Float arithmetic. */                                                                       \
  X(kAddF)                                                                                      \
  X(kSubF)                                                                                      \
  X(kMulF)                                                                                      \
  X(kDivF)                                                                                      \
  X(kAddFC)                                                                                     \
  X(kSubFC)                                                                                     \
  X(kMulFC)                                                                                     \
  X(kAddFP)                                                                                     \
  X(kSubFP)                                                                                     \
  X(kMulFP)                                                                                     \
  /* Comparisons into a.b. */                                                                   \
  X(kLtI)                                                                                       \
  X(kLeI)                                                                                       \
  X(kGtI)                                                                                       \
  X(kGeI)                                                                                       \
  X(kEqI)                                                                                       \
  X(kNeI)                                                                                       \
  X(kLtIC)                                                                                      \
  X(kLeIC)                                                                                      \
  X(kGtIC)                                                                                      \
  X(kGeIC)                                                                                      \
  X(kEqIC)                                                                                      \
  X(kNeIC)                                                                                      \
  X(kLtIP)                                                                                      \
  X(kLeIP)                                                                                      \
  X(kGtIP)                                                                                      \
  X(kGeIP)                                                                                      \
  X(kEqIP)                                                                                      \
  X(kNeIP)                                                                                      \
  X(kLtF)                                                                                       \
  X(kLeF)                                                                                       \
  X(kGtF)                                                                                       \
  X(kGeF)                                                                                       \
  X(kEqF)                                                                                       \
  X(kNeF)                                                                                       \
  X(kLtFI)                                                                                      \
  X(kLeFI)                                                                                      \
  X(kGtFI)                                                                                      \
  X(kGeFI)                                                                                      \
  X(kEqFI)                                                                                      \
  X(kNeFI) /* float against int, as doubles */                                                  \
  X(kLogicalAnd)                                                                                \
  X(kLogicalOr)                                                                                 \
  X(kNotI)                                                                                      \
  X(kNotB)                                                                                      \
  X(kNotF)

// The order inside each group of the list is relied on: the compiler adds a type, an operator
// number or a comparison number to a group's first code. The value also indexes the handler table
// in Execute, and it is kept in one byte, so the list can't grow past 256 codes.
enum Code : uint8_t {
#define KVR_STEP_CODE(code) code,
  KVR_STEP_CODES(KVR_STEP_CODE)
#undef KVR_STEP_CODE
};

// Float immediates travel in the int32_t fields of slots and steps as their bit pattern; 1.0f is
// carried as 0x3F800000. The copy through memcpy keeps the exact bits and avoids reading one type
// through a pointer to another.
float FloatOf(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
int32_t BitsOf(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The variable arrives as an untyped pointer, so the type number is needed to get back to the
// right Variable<VT> before the error can be raised. FatalExit keeps the noreturn promise should
// the error call come back.
[[noreturn, gnu::noinline]] void RangeError(const void* variable, int type, int64_t index) {
  VisitValueType(static_cast<ValueType>(type), [&]<ValueType VT>() {
    arith::ElementError(*static_cast<const Variable<VT>*>(variable), index);
  });
  FatalExit();
}

// This only adds a message with the script's current line and returns. The handler that calls it
// decides which value the register keeps.
[[gnu::noinline]] void ReportDivideByZero(const Script& script) {
  Runtime().debugger->AddSystemMessage(script.name, Msg(RuntimeMessage::DivideByZero),
                                       script.CurrentLine());
}

// Sets the register's element and variable for its index (0 unless a subscript set it).
void Address(const Step& s, Register& r) {
  VisitValueType(static_cast<ValueType>(s.type), [&]<ValueType VT>() {
    auto& v = *static_cast<Variable<VT>*>(const_cast<void*>(s.ptr));
    // Without the flag r.index has not been set for this operand and may be left from an earlier
    // use of the same register, so 0 is taken instead.
    const int32_t index = (s.flags & kLeftIndexed) ? r.index : 0;
    r.index = index;
    r.variable = &v;
    // The cast makes a negative index a huge unsigned number, so this one comparison rejects both
    // ends of the range. The stored pointer can itself be null, which counts as a missing element
    // just as an index past the end does.
    r.element = static_cast<size_t>(index) < v.elements.size() ? v.elements[index] : nullptr;
    // Only operands whose value is about to be read or written carry kRequired. A variable that is
    // the final result does not, and its null element is passed on for the caller to judge.
    if (r.element == nullptr && (s.flags & kRequired)) arith::ElementError(v, index);
  });
}

// The index a subscript or a combination moves to, checked as the evaluator's move checks it.
void MoveIndex(const Step& s, Register& a, int64_t next) {
  // The sum is made in 64 bits and tested before it is narrowed: an index plus a product of two
  // int32_t values can't overflow int64_t, whereas in 32 bits a large subscript could wrap round
  // into the valid range.
  if (next < 0 || next >= s.limit) RangeError(s.ptr, s.type, next);
  a.index = static_cast<int32_t>(next);
}

// The stack must be popped first, since the values are read from the record that is current after
// the pop. Each call therefore uses up one result, and a bool comes out as exactly 0 or 1.
void PopResult(Register& r, int type) {
  StateStack& stack = Runtime().stateStack;
  stack.Pop();
  const StateRecord& regs = stack.current;
  if (type == kInt) r.i = regs.resultInt;
  if (type == kBool) r.b = regs.resultStatus ? 1 : 0;
  if (type == kFloat) r.f = regs.resultFloat;
}

}  // namespace

// ---- Compiling ------------------------------------------------------------------------------

struct CompiledExpression::Compiler {
  // What the compiler knows about one register at this point of the postfix walk. Immediates and
  // variables cost no step when they are pushed; a step appears when an operator needs them, so a
  // variable is read when its operator runs and sees writes made earlier in the same expression.
  struct Slot {
    enum Kind : uint8_t { kConst, kTemp, kVariable } kind = kConst;
    int8_t type = -1;
    int32_t value = 0;  // a constant: int, bool byte, or float bits
    // A variable.
    int32_t dimension = 0;
    const void* variable = nullptr;  // its Variable<VT>
    // True once a step has written the register's index. Steps get this as a flag, because the
    // index of an unmoved variable is never written and must count as 0.
    bool indexed = false;
    void* own = nullptr;  // an owning variable's first element (its elements follow it)
    // This is fixed when the expression is compiled and copied into each index step, so the run
    // does not look at the variable's sizes again.
    int32_t limit = 0;    // elements an index may reach
    int32_t multipliers[spt::kMaxDimensions] = {};

    // An owning variable at index 0 (not moved by a subscript): its element is fixed.
    bool Scalar() const { return kind == kVariable && own != nullptr && !indexed; }
    // An owning variable moved by a subscript: its element is own[index].
    bool OwnIndexed() const { return kind == kVariable && own != nullptr && indexed; }
  };

  Compiler(VariableTable& locals, const VariableTable& globals)
      : locals(locals), globals(globals) {}

  VariableTable& locals;
  const VariableTable& globals;
  // Steps gather here and reach the shared pool only when the whole expression has compiled, so
  // giving up halfway leaves nothing behind.
  std::vector<Step> steps;
  std::array<Slot, kMaxSlots> slots{};
  // Slots in use, which is also the number of the next free register: operand n on the stack
  // always lives in register n.
  int depth = 0;

  // The returned reference points into the vector and is good only until the next Emit. Fill in
  // type, ptr, imm, limit and flags before another step is added.
  Step& Emit(uint8_t code, int a, int b = 0) {
    Step s;
    s.code = code;
    s.a = static_cast<uint8_t>(a);
    s.b = static_cast<uint8_t>(b);
    steps.push_back(s);
    return steps.back();
  }

  Slot& At(int r) { return slots[static_cast<size_t>(r)]; }

  // Describes the operand in the next free slot. False means that the expression can't be
  // compiled: too many operands, a kind not handled here, or an index or dimension outside its
  // table.
  bool PushOperand(const ExpressionToken& t) {
    if (depth == kMaxSlots) return false;
    Slot slot;
    const int32_t k = t.kind;
    // Local and global variable kinds lie next to each other below ResultInt, the globals from
    // GlobalFirst on. A local kind is the value type's number itself; a global kind is that number
    // plus GlobalFirst.
    if (k >= spt::kind::LocalFirst && k < spt::kind::ResultInt) {
      const bool global = k >= spt::kind::GlobalFirst;
      slot.kind = Slot::kVariable;
      slot.type = static_cast<int8_t>(global ? k - spt::kind::GlobalFirst : k);
      slot.dimension = t.dimension;
      // A member operand (a rectangle's or point's field) is left to the evaluator.
      if ((slot.type == static_cast<int>(ValueType::Rect) ||
           slot.type == static_cast<int>(ValueType::Point)) &&
          t.text == spt::kMemberText)
        return false;
      // Subscript uses the dimension to index the multipliers without a further test, so it has to
      // be in range here.
      if (t.dimension < 0 || t.dimension >= spt::kMaxDimensions) return false;
      const VariableTable& table = global ? globals : locals;
      if (t.index < 0 || t.index >= table.CountOf(static_cast<ValueType>(slot.type))) return false;
      VisitValueType(static_cast<ValueType>(slot.type), [&]<ValueType VT>() {
        const auto& v = table.Vars<VT>()[static_cast<size_t>(t.index)];
        slot.variable = &v;
        slot.own = v.Own();
        // An index must satisfy both the declared count and the elements really there. With a
        // count of 10 and 8 elements the limit is 8, so an owning variable's element can be read
        // later without another check.
        slot.limit = std::min<int32_t>(v.count, static_cast<int32_t>(v.elements.size()));
        for (int d = 0; d < spt::kMaxDimensions; ++d) slot.multipliers[d] = v.multipliers[d];
      });
    } else if (k >= spt::kind::ResultInt && k <= spt::kind::ResultFloat) {
      slot.kind = Slot::kTemp;
      slot.type = static_cast<int8_t>(k - spt::kind::ResultInt);
      // The result is popped where its operand stands in the token order, not when an operator
      // uses it. Several results in one expression are thus taken off the stack in that order, and
      // the slot is a finished value from here on.
      Emit(static_cast<uint8_t>(kPopResultI + slot.type), depth);
    } else if (k == spt::kind::ImmediateInt) {
      slot.type = kInt;
      slot.value = t.intValue;
    } else if (k == spt::kind::ImmediateBool) {
      slot.type = kBool;
      slot.value = t.boolValue;
    } else if (k == spt::kind::ImmediateFloat) {
      slot.type = kFloat;
      slot.value = BitsOf(t.floatValue);
    } else {
      return false;
    }
    At(depth++) = slot;
    return true;
  }

  static bool Numeric(int type) { return type == kInt || type == kBool || type == kFloat; }

  // Sets the slot's register to its element (a variable slot); with `required`, a missing
  // element is the array-range error. An owning variable's element always exists (its index
  // was checked when it moved), so it needs no step.
  void Address(int r, bool required) {
    Slot& s = At(r);
    if (s.kind != Slot::kVariable || s.own != nullptr) return;
    Step& step = Emit(kAddress, r);
    step.type = s.type;
    step.ptr = s.variable;
    step.flags = static_cast<uint8_t>((s.indexed ? kLeftIndexed : 0) | (required ? kRequired : 0));
  }

  // The slot's value into its register.
  void Load(int r) {
    Slot& s = At(r);
    if (s.kind == Slot::kTemp) return;
    if (s.kind == Slot::kConst) {
      Emit(static_cast<uint8_t>(kConstI + s.type), r).imm = s.value;
      return;
    }
    if (s.Scalar()) {
      Emit(static_cast<uint8_t>(kLoadIPtr + s.type), r).ptr = s.own;
    } else if (s.OwnIndexed()) {
      Emit(static_cast<uint8_t>(kLoadIAt + s.type), r).ptr = s.own;
    } else {
      Emit(static_cast<uint8_t>(kLoadI + s.type), r);
    }
  }

  // The int value of slot l under an operator with an immediate (one of kAddIC to kXorIC) into
  // its register: an owning variable's element is read by the operator's step itself.
  void OperateWithConstant(int l, uint8_t constCode, int32_t imm) {
    // The C and PC groups list their operators in the same order, so the distance carries over:
    // kShlIC is 3 after kAddIC and kShlPC is 3 after kAddPC. The fused step saves a separate load
    // of the variable.
    if (At(l).Scalar()) {
      Step& step = Emit(static_cast<uint8_t>(constCode - kAddIC + kAddPC), l);
      step.ptr = At(l).own;
      step.imm = imm;
      return;
    }
    Address(l, true);
    Load(l);
    Emit(constCode, l).imm = imm;
  }

  // The register's value back into the slot's element (a variable) or into the slot (a value).
  void WriteBack(int r) {
    // A left operand that is no variable has nowhere to be stored, so the result simply stays in
    // the register as a computed value. A variable slot stays a variable, so a later operator can
    // use or change the same element again.
    Slot& s = At(r);
    if (s.kind != Slot::kVariable) {
      s.kind = Slot::kTemp;
      return;
    }
    if (s.Scalar()) {
      Emit(static_cast<uint8_t>(kStoreIPtr + s.type), r).ptr = s.own;
    } else if (s.OwnIndexed()) {
      Emit(static_cast<uint8_t>(kStoreIAt + s.type), r).ptr = s.own;
    } else {
      Emit(static_cast<uint8_t>(kStoreI + s.type), r);
    }
  }

  // The operands of a binary value operator: the right element checked first, then the left,
  // both values loaded.
  void Operands(int l, int r) {
    // Both elements are checked before either value is read. When both are missing the right one
    // is reported, so swapping these lines would change which error the script shows.
    Address(r, true);
    Address(l, true);
    Load(r);
    Load(l);
  }

  // The result of a non-compound operator: a value of `type` in the left register.
  void MakeValue(int l, int type) {
    // The whole slot is cleared, not only its kind. A leftover own pointer or indexed mark would
    // make a later operator treat the computed value as a variable.
    Slot& s = At(l);
    s = Slot{};
    s.kind = Slot::kTemp;
    s.type = static_cast<int8_t>(type);
  }

  // A constant right operand converted as the operator would convert it (nothing can fail).
  void ConvertConstant(int r, int toType) {
    // Folding the conversion here saves a step in each run. The callers only convert between int
    // and float; for any other pair the value would keep its bits and merely change its type.
    Slot& s = At(r);
    if (s.kind != Slot::kConst || s.type == toType) return;
    if (s.type == kFloat && toType == kInt) s.value = arith::Trunc(FloatOf(s.value));
    if (s.type == kInt && toType == kFloat) s.value = BitsOf(static_cast<float>(s.value));
    s.type = static_cast<int8_t>(toType);
  }

  bool RightIsConst(int r, int type) { return At(r).kind == Slot::kConst && At(r).type == type; }

  // Compiles one operator over the top slots and drops the right operand. When it returns false,
  // steps or slots may already have changed, so the compiler object must not be used further;
  // Compile gives up at that point.
  bool Operator(int32_t op) {
    // The range is tested before the number is used as an operator at all, both in the unary test
    // and in the cast below.
    if (op < 0 || op >= spt::kOperatorCount) return false;
    const bool unary = spt::IsUnaryOperator(op);
    if (depth < (unary ? 1 : 2)) return false;
    // For a unary operator l and r are the same slot. For a binary one the result goes into the
    // left register, which becomes the top of the stack.
    const int l = unary ? depth - 1 : depth - 2;
    const int r = depth - 1;
    bool ok = false;
    switch (static_cast<Op>(op)) {
      case Op::Subscript:
        ok = Subscript(l, r);
        break;
      case Op::CombineIndex:
        ok = Combine(l, r);
        break;
      case Op::AddAssign:
      case Op::SubtractAssign:
      case Op::MultiplyAssign:
      case Op::DivideAssign:
        // The four operators follow each other in the enum, so the difference is 0 to 3 for add,
        // subtract, multiply and divide. Arithmetic adds that number to step codes.
        ok = Arithmetic(l, r, op - static_cast<int32_t>(Op::AddAssign), true);
        break;
      case Op::Add:
      case Op::Subtract:
      case Op::Multiply:
      case Op::Divide:
        ok = Arithmetic(l, r, op - static_cast<int32_t>(Op::Add), false);
        break;
      case Op::Remainder:
      case Op::RemainderAssign:
      case Op::ShiftLeft:
      case Op::ShiftRight:
      case Op::ShiftLeftAssign:
      case Op::ShiftRightAssign:
      case Op::BitAnd:
      case Op::BitOr:
      case Op::BitXor:
      case Op::AndAssign:
      case Op::OrAssign:
      case Op::XorAssign:
        ok = IntegerPair(l, r, static_cast<Op>(op));
        break;
      case Op::Increment:
      case Op::Decrement:
        ok = Step1(l, static_cast<Op>(op));
        break;
      case Op::LessEqual:
      case Op::GreaterEqual:
      case Op::Less:
      case Op::Greater:
      case Op::Equal:
      case Op::NotEqual:
        ok = Compare(l, r, static_cast<Op>(op));
        break;
      case Op::LogicalAnd:
      case Op::LogicalOr:
        ok = Logical(l, r, static_cast<Op>(op));
        break;
      case Op::Not:
        ok = Not(l);
        break;
      case Op::Assign:
        ok = Assign(l, r);
        break;
      default:  // references and cursor steps stay with the evaluator
        return false;
    }
    if (!ok) return false;
    if (!unary) --depth;
    return true;
  }

  // Moves the left variable's index by the subscript times the multiplier of the dimension its
  // token names. Only the index changes here; the element is looked up or read when something uses
  // the value.
  bool Subscript(int l, int r) {
    Slot& left = At(l);
    const Slot& right = At(r);
    if (left.kind != Slot::kVariable || !Numeric(right.type)) return false;
    // The subscript may itself be an array element, so it is checked and loaded like any other
    // value, then made an int: a bool counts as its byte and a float is truncated.
    Address(r, true);
    Load(r);
    if (right.type == kBool) Emit(kIntOfBoolB, l, r);
    if (right.type == kFloat) Emit(kTruncB, l, r);
    Step& step = Emit(kSubscript, l, r);
    step.type = left.type;
    // The flag must be taken before the slot is marked as indexed below. Otherwise the first
    // subscript would add to an index that no step has set.
    step.flags = left.indexed ? kLeftIndexed : 0;
    // With multipliers 4 and 1, subscript 2 in dimension 0 moves the index by 8 and subscript 3 in
    // dimension 1 moves it by 3.
    step.imm = left.multipliers[left.dimension];
    step.limit = left.limit;
    step.ptr = left.variable;
    left.indexed = true;
    return true;
  }

  // Joins two partial indices into one by adding them: 8 from one dimension and 3 from another
  // give element 11. The left variable supplies the limit and the element; the right one only its
  // index.
  bool Combine(int l, int r) {
    Slot& left = At(l);
    const Slot& right = At(r);
    if (left.kind != Slot::kVariable || right.kind != Slot::kVariable || left.type != right.type)
      return false;
    // A right variable without own storage must have an element at its partial index, or the range
    // error is raised before the indices are added. An owning one was checked when it moved.
    Address(r, true);
    Step& step = Emit(kCombine, l, r);
    step.type = left.type;
    step.flags = static_cast<uint8_t>((left.indexed ? kLeftIndexed : 0) |
                                      (right.indexed ? kRightIndexed : 0));
    step.limit = left.limit;
    step.ptr = left.variable;
    left.indexed = true;
    return true;
  }

  // which: 0 add, 1 subtract, 2 multiply, 3 divide. Int with int or float (truncated), float
  // with int or float; bools are left to the evaluator.
  bool Arithmetic(int l, int r, int which, bool compound) {
    // The left type decides the type of the result, and the right operand is converted to it. The
    // branches below go from the most fused form to the general one; they differ in the number of
    // steps, not in the value.
    const int lt = At(l).type, rt = At(r).type;
    if ((lt != kInt && lt != kFloat) || (rt != kInt && rt != kFloat)) return false;
    // Done before the branches so that they see a constant of the left type. For an int x, `x +
    // 2.9` becomes x plus the immediate 2 and needs no conversion at run time.
    ConvertConstant(r, lt);
    // Division has no immediate form, so even a constant divisor takes the general path, where the
    // handler tests it for zero.
    if (which != 3 && RightIsConst(r, lt) && lt == kInt) {
      OperateWithConstant(l, static_cast<uint8_t>(kAddIC + which), At(r).value);
    } else if (which != 3 && RightIsConst(r, lt)) {
      const int32_t imm = At(r).value;
      Address(l, true);
      Load(l);
      Emit(static_cast<uint8_t>(kAddFC + which), l).imm = imm;
    } else if (which != 3 && At(r).Scalar() && At(r).type == lt && !(compound && At(l).Scalar())) {
      const void* right = At(r).own;
      Address(l, true);
      Load(l);
      Emit(static_cast<uint8_t>((lt == kInt ? kAddIP : kAddFP) + which), l).ptr = right;
    } else if (compound && which <= 1 && At(l).Scalar()) {
      // `x += e` and `x -= e` on an owning variable: one step reads and writes it.
      Address(r, true);
      Load(r);
      if (lt == kInt && At(r).type == kFloat) Emit(kTruncB, l, r);
      if (lt == kFloat && At(r).type == kInt) Emit(kFloatOfIntB, l, r);
      Emit(static_cast<uint8_t>((lt == kInt ? kAddIToPtr : kAddFToPtr) + which), l, r).ptr =
          At(l).own;
      // There is no WriteBack, as the step has stored the sum already. The slot stays a variable
      // whose register holds no value, so a later use must load it, which Load does for each
      // variable slot.
      return true;
    } else {
      Operands(l, r);
      if (lt == kInt && At(r).type == kFloat) Emit(kTruncB, l, r);
      if (lt == kFloat && At(r).type == kInt) Emit(kFloatOfIntB, l, r);
      Emit(static_cast<uint8_t>((lt == kInt ? kAddI : kAddF) + which), l, r);
    }
    // A compound form leaves the left slot a variable and a plain one turns it into a value. That
    // is why the result of `x += 1` can still denote x, while that of `x + 1` can't.
    if (compound)
      WriteBack(l);
    else
      MakeValue(l, lt);
    return true;
  }

  // Int-only operators (remainder, shifts, bitwise): both ints, or left to the evaluator.
  bool IntegerPair(int l, int r, Op op) {
    if (At(l).type != kInt || At(r).type != kInt) return false;
    bool compound = false;
    // 0 stands for an operator without an immediate form, as the two remainders are. It can't be
    // mistaken for a real one, because code 0 is kAddress.
    uint8_t code = 0, constCode = 0;
    switch (op) {
      case Op::Remainder:
        code = kRemI;
        break;
      case Op::RemainderAssign:
        code = kRemAssignI;
        compound = true;
        break;
      case Op::ShiftLeftAssign:
        compound = true;
        [[fallthrough]];
      case Op::ShiftLeft:
        code = kShlI;
        constCode = kShlIC;
        break;
      case Op::ShiftRightAssign:
        compound = true;
        [[fallthrough]];
      case Op::ShiftRight:
        code = kShrI;
        constCode = kShrIC;
        break;
      case Op::AndAssign:
        compound = true;
        [[fallthrough]];
      case Op::BitAnd:
        code = kAndI;
        constCode = kAndIC;
        break;
      case Op::OrAssign:
        compound = true;
        [[fallthrough]];
      case Op::BitOr:
        code = kOrI;
        constCode = kOrIC;
        break;
      default:  // XorAssign, BitXor
        compound = op == Op::XorAssign;
        code = kXorI;
        constCode = kXorIC;
        break;
    }
    if (constCode != 0 && RightIsConst(r, kInt)) {
      OperateWithConstant(l, constCode, At(r).value);
    } else {
      // Both remainders come here even with a constant divisor, and their two handlers treat zero
      // differently, so kRemI and kRemAssignI must not be merged.
      Operands(l, r);
      Emit(code, l, r);
    }
    if (compound)
      WriteBack(l);
    else
      MakeValue(l, kInt);
    return true;
  }

  // Increment and decrement change the operand in place and leave it on the stack, so for a
  // variable the expression goes on with the changed variable, not with its old value.
  bool Step1(int l, Op op) {
    if (At(l).type != kInt) return false;
    Address(l, true);
    Load(l);
    Emit(op == Op::Increment ? kIncI : kDecI, l);
    WriteBack(l);
    return true;
  }

  // Picks the conversion for each pair of types, then one of six comparisons in the fixed order <,
  // <=, >, >=, ==, !=. The result is always a bool in the left register.
  bool Compare(int l, int r, Op op) {
    const int lt = At(l).type, rt = At(r).type;
    if (!Numeric(lt) || !Numeric(rt)) return false;
    const bool equality = op == Op::Equal || op == Op::NotEqual;
    // Bools can be tested for equality only; any ordering with a bool on either side is refused
    // here.
    if (!equality && (lt == kBool || rt == kBool)) return false;
    // 0..5: <, <=, >, >=, ==, !=
    const int which = op == Op::Less           ? 0
                      : op == Op::LessEqual    ? 1
                      : op == Op::Greater      ? 2
                      : op == Op::GreaterEqual ? 3
                      : op == Op::Equal        ? 4
                                               : 5;
    // An int against a float compares with the float truncated.
    if (lt == kInt && rt == kFloat) ConvertConstant(r, kInt);
    if (lt == kInt && RightIsConst(r, kInt)) {
      const int32_t imm = At(r).value;
      Address(l, true);
      Load(l);
      Emit(static_cast<uint8_t>(kLtIC + which), l).imm = imm;
      MakeValue(l, kBool);
      return true;
    }
    // The right variable owns its storage, so its element exists and needs no check. The step
    // reads it in place, which leaves only the left side to load.
    if (lt == kInt && rt == kInt && At(r).Scalar()) {
      const void* right = At(r).own;
      Address(l, true);
      Load(l);
      Emit(static_cast<uint8_t>(kLtIP + which), l).ptr = right;
      MakeValue(l, kBool);
      return true;
    }
    const int rtNow = At(r).type;
    Operands(l, r);
    uint8_t base = kLtI;
    if (lt == kInt && rtNow == kFloat) {
      Emit(kTruncB, l, r);
    } else if (lt == kFloat && rtNow == kInt) {
      base = kLtFI;
    } else if (lt == kFloat && rtNow == kFloat) {
      base = kLtF;
    } else if (lt == kInt && rtNow == kBool) {
      Emit(kIntOfBoolB, l, r);
    } else if (lt == kBool && rtNow == kInt) {
      // A bool on the left is compared as its byte, and a number on the right counts as 1 when it
      // is not zero: true == 5 compares 1 with 1. Both sides are ints by then, so the int
      // comparison serves.
      Emit(kIntOfBoolA, l);
      Emit(kNonZeroIntB, l, r);
    } else if (lt == kBool && rtNow == kBool) {
      Emit(kIntOfBoolA, l);
      Emit(kIntOfBoolB, l, r);
    } else if (lt == kBool && rtNow == kFloat) {
      Emit(kIntOfBoolA, l);
      Emit(kNonZeroFloatB, l, r);
    } else if (lt == kFloat && rtNow == kBool) {
      // The bool becomes 1.0 or 0.0, so a float equals true only when it is exactly 1.
      Emit(kFloatOneOfBoolB, l, r);
      base = kLtF;
    }
    Emit(static_cast<uint8_t>(base + which), l, r);
    MakeValue(l, kBool);
    return true;
  }

  // Both sides are always evaluated; there is no short cut. A range error on the right is raised
  // even when the left side already settles the result.
  bool Logical(int l, int r, Op op) {
    const int lt = At(l).type, rt = At(r).type;
    if (!Numeric(lt) || !Numeric(rt)) return false;
    Operands(l, r);
    // Each side is reduced to 0 or 1 by its own type's rule first, so one pair of and/or handlers
    // serves all nine combinations of types.
    Emit(static_cast<uint8_t>(lt == kInt     ? kTruthIntA
                              : lt == kFloat ? kTruthFloatA
                                             : kTruthBoolA),
         l);
    Emit(static_cast<uint8_t>(rt == kInt     ? kTruthIntB
                              : rt == kFloat ? kTruthFloatB
                                             : kTruthBoolB),
         l, r);
    Emit(op == Op::LogicalAnd ? kLogicalAnd : kLogicalOr, l, r);
    MakeValue(l, kBool);
    return true;
  }

  // This tests for zero instead of using the truth steps. By the `>= 1` rule in the list, -1
  // counts as false in a logical `and`, yet its negation is false as well, since -1 is not 0.
  bool Not(int l) {
    const int lt = At(l).type;
    if (!Numeric(lt)) return false;
    Address(l, true);
    Load(l);
    Emit(static_cast<uint8_t>(lt == kInt ? kNotI : lt == kBool ? kNotB : kNotF), l);
    MakeValue(l, kBool);
    return true;
  }

  // Converts the right value to the left type, moves it into the left register and stores it from
  // there. The left operand's old value is never loaded, but its element has to exist.
  bool Assign(int l, int r) {
    const int lt = At(l).type, rt = At(r).type;
    if (!Numeric(lt) || !Numeric(rt)) return false;
    // Both places are resolved before the value is read, the right one first, so a missing element
    // on either side stops the assignment before anything is written.
    Address(r, true);
    Address(l, true);
    Load(r);
    // A bool assigned to an int gives exactly 0 or 1, while a comparison uses the raw byte. A
    // number assigned to a bool goes through the truth rule, so a negative one gives false.
    if (lt == kInt && rt == kBool) Emit(kOneOfBoolB, l, r);
    if (lt == kInt && rt == kFloat) Emit(kTruncB, l, r);
    if (lt == kBool && rt == kInt) Emit(kTruthIntB, l, r);
    if (lt == kBool && rt == kFloat) Emit(kTruthFloatB, l, r);
    if (lt == kFloat && rt == kInt) Emit(kFloatOfIntB, l, r);
    if (lt == kFloat && rt == kBool) Emit(kFloatOneOfBoolB, l, r);
    // The store steps write from the left register, so the value has to move there first. This
    // also leaves the assigned value in that register when the left operand is no variable.
    Emit(static_cast<uint8_t>(kMoveI + lt), l, r);
    WriteBack(l);
    return true;
  }
};

// Returns false when any token can't be compiled, with resultType_ at -1 and the pool untouched.
// On true, one of four forms is set: a string immediate, a fixed element, a fixed value, or steps
// in the pool.
bool CompiledExpression::Compile(const TokenList& tokens, VariableTable& locals,
                                 const VariableTable& globals, std::vector<Step>& pool) {
  steps_ = nullptr;
  // The pool is a vector that may move when it grows, so only an offset is recorded and steps_
  // stays null. Execute reads through steps_, which must point to this expression's first step
  // before a run.
  first_ = static_cast<uint32_t>(pool.size());
  count_ = 0;
  runCount_ = 0;
  resultType_ = -1;
  stringImmediate_ = nullptr;
  fixedElement_ = nullptr;
  fixedVariable_ = nullptr;
  fixedValue_ = false;
  intSum_ = false;
  sumAssign_ = 0;
  sumTerms_ = 0;
  sumPops_ = 0;
  sumConstant_ = 0;
  sumTarget_ = nullptr;
  if (tokens.empty()) return false;
  // A string immediate alone: a copy of its text.
  if (tokens.size() == 1 && tokens[0].kind == spt::kind::ImmediateString) {
    // Only the address of the token is kept, so the token list has to outlive this object and must
    // not move its tokens.
    stringImmediate_ = &tokens[0];
    resultType_ = kString;
    return true;
  }
  Compiler c(locals, globals);
  const bool endsWithOperator = !tokens.back().IsOperand();
  for (const ExpressionToken& t : tokens) {
    if (t.IsOperand() ? !c.PushOperand(t) : !c.Operator(t.op)) return false;
  }
  // One value left: an expression that ends with its operator, or a single operand.
  if (c.depth != 1 || (!endsWithOperator && tokens.size() != 1)) return false;
  const Compiler::Slot& last = c.slots[0];
  // Values of other types come only from variables; strings only from string variables.
  if (last.kind != Compiler::Slot::kVariable && !Compiler::Numeric(last.type)) return false;
  resultType_ = last.type;
  // With a single slot left, the result is always in register 0.
  result_ = 0;
  resultIsVariable_ = last.kind == Compiler::Slot::kVariable;
  // Nothing was emitted and the variable owns its storage, so its address is known now and reading
  // it takes no step. A lone variable without own storage goes on below and gets an Address step.
  if (c.steps.empty() && last.Scalar()) {
    // A lone owning variable: its element is fixed while the tables stay.
    fixedElement_ = last.own;
    fixedVariable_ = last.variable;
    return true;
  }
  if (c.steps.empty() && last.kind == Compiler::Slot::kConst) {
    fixedValue_ = true;
    value_ = last.value;
    return true;
  }
  // The steps that have effects; a variable result's element comes after them (an argument
  // that denotes nothing is empty, without an error).
  runCount_ = static_cast<uint32_t>(c.steps.size());
  if (resultIsVariable_) {
    Step& s = c.Emit(kAddress, 0);
    s.type = last.type;
    s.ptr = last.variable;
    // kRequired is left out on purpose, so an element that does not exist gives a null pointer
    // here and not the range error.
    s.flags = last.indexed ? kLeftIndexed : 0;
  } else if (last.kind == Compiler::Slot::kConst) {
    c.Load(0);
  }
  pool.insert(pool.end(), c.steps.begin(), c.steps.end());
  count_ = static_cast<uint32_t>(c.steps.size());
  // This has to follow the insert directly: the sum's terms are appended right behind this
  // expression's count_ steps, and they are not part of count_.
  ChooseIntSum(tokens, locals, globals, pool);
  return true;
}

namespace {

// The element of an owning int variable that `t` names (element 0: a bare array is its first
// element), or null.
int32_t* OwnIntElement(const ExpressionToken& t, const VariableTable& locals,
                       const VariableTable& globals) {
  // Null covers three cases: the token is no int variable, its index is outside the table, or the
  // variable does not own its storage. The callers then keep to the ordinary steps.
  const bool local = t.kind == spt::LocalKind(ValueType::Int);
  if (!local && t.kind != spt::GlobalKind(ValueType::Int)) return nullptr;
  const auto& ints = (local ? locals : globals).Vars<ValueType::Int>();
  if (t.index < 0 || static_cast<size_t>(t.index) >= ints.size()) return nullptr;
  return ints[static_cast<size_t>(t.index)].Own();
}

}  // namespace

// Works out the postfix sum symbolically as a list of signed terms plus one constant. `a - (b -
// 3)` becomes +a, -b and the constant 3. It returns false for anything but int immediates, int
// results and owning int variables joined by + and -.
bool CompiledExpression::CompileIntSum(const TokenList& tokens, size_t first, size_t end,
                                       const VariableTable& locals, const VariableTable& globals,
                                       std::vector<Step>& terms, uint32_t& constant) {
  // Each operand pushes an entry: its terms are the ones from `begin` to the next entry's begin
  // (the end for the top one), so the two operands of an operator are side by side.
  struct Entry {
    // The entries divide the terms vector into adjacent ranges. Joining two operands therefore
    // takes no copying: popping the right entry extends the left one over its terms.
    size_t begin;
    // Unsigned, so that it wraps on overflow. Modulo 2^32 the grouping makes no difference, which
    // is what allows the constants to be collected apart from the terms.
    uint32_t constant;
  };
  std::vector<Entry> stack;
  const auto term = [&](const void* element) {
    Step t;
    // imm serves as the sign: 0 adds the term and all ones subtracts it. A new term counts on the
    // step's imm starting at 0.
    t.ptr = element;
    terms.push_back(t);
  };
  for (size_t k = first; k < end; ++k) {
    const ExpressionToken& t = tokens[k];
    if (t.IsOperand()) {
      // The entry is pushed before its term is added, so begin is the position of that term. An
      // immediate adds no term, and its range stays empty.
      stack.push_back({terms.size(), 0});
      if (t.kind == spt::kind::ImmediateInt) {
        stack.back().constant = static_cast<uint32_t>(t.intValue);
      } else if (t.kind == spt::kind::ResultInt) {
        // A null pointer marks a result to be popped from the stack, in contrast to a variable
        // that is read from memory.
        term(nullptr);
      } else if (const int32_t* own = OwnIntElement(t, locals, globals)) {
        term(own);
      } else {
        return false;
      }
      continue;
    }
    const bool add = t.op == static_cast<int32_t>(Op::Add);
    // Any operator other than + and - ends the attempt, as does one that lacks two operands in
    // this range. The second happens when an assignment's right side does not stand on its own.
    if ((!add && t.op != static_cast<int32_t>(Op::Subtract)) || stack.size() < 2) return false;
    const Entry right = stack.back();
    stack.pop_back();
    Entry& left = stack.back();
    if (add) {
      left.constant += right.constant;
    } else {
      left.constant -= right.constant;
      // Subtracting a group turns the sign of each of its terms, so a second subtraction turns it
      // back. In `a - (b - c)`, c is first marked minus and then plus again.
      for (size_t i = right.begin; i < terms.size(); ++i) terms[i].imm = ~terms[i].imm;
    }
  }
  // The limit also keeps the term counts small enough for the one-byte fields that hold them.
  if (stack.size() != 1 || terms.size() > kMaxSumTerms) return false;
  constant = stack.back().constant;
  return true;
}

// Looks for a shorter form of an expression that already has its steps. Finding none is no error:
// the function returns with the sum fields as Compile cleared them.
void CompiledExpression::ChooseIntSum(const TokenList& tokens, VariableTable& locals,
                                      const VariableTable& globals, std::vector<Step>& pool) {
  std::vector<Step> terms;
  uint32_t constant = 0;
  const size_t n = tokens.size();
  // Only a computed int qualifies; a result that is a variable must still be able to denote its
  // element. An immediate-only sum such as `2 + 3` passes too, with no terms and the constant 5.
  if (resultType_ == kInt && !resultIsVariable_ &&
      CompileIntSum(tokens, 0, n, locals, globals, terms, constant)) {
    intSum_ = true;
  } else if (n >= 3 && !tokens[n - 1].IsOperand()) {
    // `x = sum`, `x += sum`, `x -= sum` of an owning int variable x, as a statement.
    const int32_t op = tokens[n - 1].op;
    int32_t* const own = OwnIntElement(tokens[0], locals, globals);
    if (own == nullptr) return;
    int8_t assign = 0;
    if (op == static_cast<int32_t>(Op::AddAssign)) {
      assign = 1;
    } else if (op == static_cast<int32_t>(Op::SubtractAssign)) {
      assign = -1;
    } else if (op != static_cast<int32_t>(Op::Assign)) {
      return;
    }
    // This succeeds only if the tokens between form one complete value, which makes tokens[0]
    // alone the left operand. The result is then a variable, so the attempt above was skipped and
    // terms is still empty.
    if (!CompileIntSum(tokens, 1, n - 1, locals, globals, terms, constant)) return;
    sumTarget_ = own;
    sumAssign_ = assign;
  } else {
    return;
  }
  sumConstant_ = constant;
  sumTerms_ = static_cast<uint8_t>(terms.size());
  // The results taken back first (in their order), then the elements.
  std::stable_partition(terms.begin(), terms.end(), [](const Step& t) { return t.ptr == nullptr; });
  sumPops_ = static_cast<uint8_t>(
      std::count_if(terms.begin(), terms.end(), [](const Step& t) { return t.ptr == nullptr; }));
  // These entries borrow the Step type as plain data. Only ptr and imm mean anything and no code
  // is set, so they must not be handed to Execute.
  pool.insert(pool.end(), terms.begin(), terms.end());
}

// Pops `count` results and adds them with their signs. The first `count` terms must be the ones
// for results, which is how ChooseIntSum sorts them.
uint32_t CompiledExpression::TakeIntResults(const Step* terms, uint32_t count) {
  StateStack& stack = Runtime().stateStack;
  uint32_t sum = 0;
  for (uint32_t k = 0; k < count; ++k) {
    stack.Pop();
    const uint32_t mask = static_cast<uint32_t>(terms[k].imm);
    // Negates without a branch: mask 0 leaves the value alone, and with all ones it is inverted
    // and then increased by 1. For 5 that gives 0xFFFFFFFA and then 0xFFFFFFFB, which is -5.
    sum += (static_cast<uint32_t>(stack.current.resultInt) ^ mask) - mask;
  }
  return sum;
}

// ---- Running --------------------------------------------------------------------------------

void CompiledExpression::Execute(Script& script, Register* r, uint32_t count) const {
  using arith::AddWrap;
  using arith::DivWrap;
  using arith::MulWrap;
  using arith::RemWrap;
  using arith::SubWrap;
  // Threaded: each step's handler goes straight on to the next step's, so that every handler
  // has a jump of its own for the processor to predict (an expression's steps come in the same
  // order each time it runs), and no step pays for a loop around a switch.
  static void* const kHandlers[] = {
#define KVR_STEP_HANDLER(code) &&Run_##code,
      KVR_STEP_CODES(KVR_STEP_HANDLER)
#undef KVR_STEP_HANDLER
  };
  // The count chooses how far to go: runCount_ stops before a variable result's final Address
  // step, count_ includes it.
  const Step* step = steps_;
  const Step* const end = steps_ + count;
  // The first jump reads a step without looking for the end, so an empty run must return here.
  // This also covers expressions without steps, whose steps_ may be null.
  if (step == end) return;
    // The step at hand and its two registers.
#define S (*step)
#define A (r[step->a])
#define B (r[step->b])
#define NEXT_STEP()              \
  do {                           \
    if (++step == end) return;   \
    goto* kHandlers[step->code]; \
  } while (false)
  goto* kHandlers[step->code];
Run_kAddress:
  Address(S, A);
  NEXT_STEP();
Run_kSubscript:
  // The arithmetic is widened to 64 bits before multiplying, so MoveIndex sees the true product
  // and not a wrapped one.
  MoveIndex(S, A, ((S.flags & kLeftIndexed) ? int64_t{A.index} : 0) + int64_t{B.i} * S.imm);
  NEXT_STEP();
Run_kCombine:
  MoveIndex(S, A,
            ((S.flags & kLeftIndexed) ? int64_t{A.index} : 0) +
                ((S.flags & kRightIndexed) ? int64_t{B.index} : 0));
  NEXT_STEP();
Run_kLoadI:
  A.i = *static_cast<const int32_t*>(A.element);
  NEXT_STEP();
Run_kLoadB:
  A.b = static_cast<const BoolCell*>(A.element)->Get();
  NEXT_STEP();
Run_kLoadF:
  A.f = *static_cast<const float*>(A.element);
  NEXT_STEP();
Run_kLoadIPtr:
  A.i = *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kLoadBPtr:
  A.b = static_cast<const BoolCell*>(S.ptr)->Get();
  NEXT_STEP();
Run_kLoadFPtr:
  A.f = *static_cast<const float*>(S.ptr);
  NEXT_STEP();
Run_kLoadIAt:
  // No range check is needed here, because a subscript or combine step has already held the index
  // below the limit. The register keeps index and value apart, so a later store finds the same
  // element.
  A.i = static_cast<const int32_t*>(S.ptr)[A.index];
  NEXT_STEP();
Run_kLoadBAt:
  A.b = static_cast<const BoolCell*>(S.ptr)[A.index].Get();
  NEXT_STEP();
Run_kLoadFAt:
  A.f = static_cast<const float*>(S.ptr)[A.index];
  NEXT_STEP();
Run_kConstI:
Run_kConstB:
  // Both codes write the integer member; for a bool this works because b is read from the storage
  // that i writes.
  A.i = S.imm;
  NEXT_STEP();
Run_kConstF:
  A.f = FloatOf(S.imm);
  NEXT_STEP();
Run_kPopResultI:
Run_kPopResultB:
Run_kPopResultF:
  // One body serves three codes: the distance from kPopResultI is the type number that PopResult
  // expects.
  PopResult(A, S.code - kPopResultI);
  NEXT_STEP();
Run_kStoreI:
  *static_cast<int32_t*>(A.element) = A.i;
  NEXT_STEP();
Run_kStoreB:
  static_cast<BoolCell*>(A.element)->Set(static_cast<uint8_t>(A.b));
  NEXT_STEP();
Run_kStoreF:
  *static_cast<float*>(A.element) = A.f;
  NEXT_STEP();
Run_kStoreIPtr:
  *static_cast<int32_t*>(const_cast<void*>(S.ptr)) = A.i;
  NEXT_STEP();
Run_kStoreBPtr:
  static_cast<BoolCell*>(const_cast<void*>(S.ptr))->Set(static_cast<uint8_t>(A.b));
  NEXT_STEP();
Run_kStoreFPtr:
  *static_cast<float*>(const_cast<void*>(S.ptr)) = A.f;
  NEXT_STEP();
Run_kStoreIAt:
  static_cast<int32_t*>(const_cast<void*>(S.ptr))[A.index] = A.i;
  NEXT_STEP();
Run_kStoreBAt:
  static_cast<BoolCell*>(const_cast<void*>(S.ptr))[A.index].Set(static_cast<uint8_t>(A.b));
  NEXT_STEP();
Run_kStoreFAt:
  static_cast<float*>(const_cast<void*>(S.ptr))[A.index] = A.f;
  NEXT_STEP();
Run_kAddIToPtr : {
  int32_t& x = *static_cast<int32_t*>(const_cast<void*>(S.ptr));
  // The sum goes straight to the variable and register a is left alone; the compiler emits no
  // store after this step.
  x = AddWrap(x, B.i);
  NEXT_STEP();
}
Run_kSubIToPtr : {
  int32_t& x = *static_cast<int32_t*>(const_cast<void*>(S.ptr));
  x = SubWrap(x, B.i);
  NEXT_STEP();
}
Run_kAddFToPtr : {
  float& x = *static_cast<float*>(const_cast<void*>(S.ptr));
  x = x + B.f;
  NEXT_STEP();
}
Run_kSubFToPtr : {
  float& x = *static_cast<float*>(const_cast<void*>(S.ptr));
  x = x - B.f;
  NEXT_STEP();
}
Run_kTruncB:
  B.i = arith::Trunc(B.f);
  NEXT_STEP();
Run_kFloatOfIntB:
  B.f = static_cast<float>(B.i);
  NEXT_STEP();
Run_kIntOfBoolB:
  // Only the low byte of b is the bool, so it is masked here as in the other handlers that convert
  // bools. The byte is kept as it is: 2 stays 2, unlike in kOneOfBoolB.
  B.i = static_cast<int32_t>(B.b & 0xFF);
  NEXT_STEP();
Run_kOneOfBoolB:
  B.i = (B.b & 0xFF) != 0 ? 1 : 0;
  NEXT_STEP();
Run_kFloatOneOfBoolB:
  B.f = (B.b & 0xFF) != 0 ? 1.0f : 0.0f;
  NEXT_STEP();
Run_kNonZeroIntB:
  B.i = B.i != 0 ? 1 : 0;
  NEXT_STEP();
Run_kNonZeroFloatB:
  B.i = B.f != 0.0f ? 1 : 0;
  NEXT_STEP();
Run_kIntOfBoolA:
  A.i = static_cast<int32_t>(A.b & 0xFF);
  NEXT_STEP();
Run_kTruthIntA:
  A.b = arith::TruthInt(A.i) ? 1 : 0;
  NEXT_STEP();
Run_kTruthFloatA:
  A.b = arith::TruthFloat(A.f) ? 1 : 0;
  NEXT_STEP();
Run_kTruthBoolA:
  A.b = (A.b & 0xFF) != 0 ? 1 : 0;
  NEXT_STEP();
Run_kTruthIntB:
  B.b = arith::TruthInt(B.i) ? 1 : 0;
  NEXT_STEP();
Run_kTruthFloatB:
  B.b = arith::TruthFloat(B.f) ? 1 : 0;
  NEXT_STEP();
Run_kTruthBoolB:
  B.b = (B.b & 0xFF) != 0 ? 1 : 0;
  NEXT_STEP();
Run_kMoveI:
  A.i = B.i;
  NEXT_STEP();
Run_kMoveB:
  A.b = B.b & 0xFF;
  NEXT_STEP();
Run_kMoveF:
  A.f = B.f;
  NEXT_STEP();
Run_kAddI:
  A.i = AddWrap(A.i, B.i);
  NEXT_STEP();
Run_kSubI:
  A.i = SubWrap(A.i, B.i);
  NEXT_STEP();
Run_kMulI:
  A.i = MulWrap(A.i, B.i);
  NEXT_STEP();
Run_kDivI:
  // A zero divisor adds a message and the left operand stays as the result: 7 / 0 gives 7, and `x
  // /= 0` stores x's own value again.
  if (B.i == 0)
    ReportDivideByZero(script);
  else
    A.i = DivWrap(A.i, B.i);
  NEXT_STEP();
Run_kRemI:
  // A plain remainder by zero raises the fatal error, unlike division, which carries on with a
  // message.
  if (B.i == 0) FatalRuntimeError("%s", Msg(RuntimeMessage::IntegerDivideByZero));
  A.i = RemWrap(A.i, B.i);
  NEXT_STEP();
Run_kRemAssignI:
  // The assigning form carries on after a zero divisor: the variable is set to 0 and the message
  // is added.
  if (B.i == 0) {
    A.i = 0;
    ReportDivideByZero(script);
  } else {
    A.i = RemWrap(A.i, B.i);
  }
  NEXT_STEP();
Run_kShlI:
  A.i = arith::ShiftLeftWrap(A.i, B.i);
  NEXT_STEP();
Run_kShrI:
  A.i = arith::ShiftRight(A.i, B.i);
  NEXT_STEP();
Run_kAndI:
  // The bitwise handlers work on the unsigned form and cast back, so the sign bit is treated as an
  // ordinary bit.
  A.i = static_cast<int32_t>(static_cast<uint32_t>(A.i) & static_cast<uint32_t>(B.i));
  NEXT_STEP();
Run_kOrI:
  A.i = static_cast<int32_t>(static_cast<uint32_t>(A.i) | static_cast<uint32_t>(B.i));
  NEXT_STEP();
Run_kXorI:
  A.i = static_cast<int32_t>(static_cast<uint32_t>(A.i) ^ static_cast<uint32_t>(B.i));
  NEXT_STEP();
Run_kAddIC:
  A.i = AddWrap(A.i, S.imm);
  NEXT_STEP();
Run_kSubIC:
  A.i = SubWrap(A.i, S.imm);
  NEXT_STEP();
Run_kMulIC:
  A.i = MulWrap(A.i, S.imm);
  NEXT_STEP();
Run_kShlIC:
  A.i = arith::ShiftLeftWrap(A.i, S.imm);
  NEXT_STEP();
Run_kShrIC:
  A.i = arith::ShiftRight(A.i, S.imm);
  NEXT_STEP();
Run_kAndIC:
  A.i = static_cast<int32_t>(static_cast<uint32_t>(A.i) & static_cast<uint32_t>(S.imm));
  NEXT_STEP();
Run_kOrIC:
  A.i = static_cast<int32_t>(static_cast<uint32_t>(A.i) | static_cast<uint32_t>(S.imm));
  NEXT_STEP();
Run_kXorIC:
  A.i = static_cast<int32_t>(static_cast<uint32_t>(A.i) ^ static_cast<uint32_t>(S.imm));
  NEXT_STEP();
Run_kAddPC:
  A.i = AddWrap(*static_cast<const int32_t*>(S.ptr), S.imm);
  NEXT_STEP();
Run_kSubPC:
  A.i = SubWrap(*static_cast<const int32_t*>(S.ptr), S.imm);
  NEXT_STEP();
Run_kMulPC:
  A.i = MulWrap(*static_cast<const int32_t*>(S.ptr), S.imm);
  NEXT_STEP();
Run_kShlPC:
  A.i = arith::ShiftLeftWrap(*static_cast<const int32_t*>(S.ptr), S.imm);
  NEXT_STEP();
Run_kShrPC:
  A.i = arith::ShiftRight(*static_cast<const int32_t*>(S.ptr), S.imm);
  NEXT_STEP();
Run_kAndPC:
  // The int element is read as uint32_t directly, which the language allows, as the two are the
  // signed and unsigned forms of one type.
  A.i = static_cast<int32_t>(*static_cast<const uint32_t*>(S.ptr) & static_cast<uint32_t>(S.imm));
  NEXT_STEP();
Run_kOrPC:
  A.i = static_cast<int32_t>(*static_cast<const uint32_t*>(S.ptr) | static_cast<uint32_t>(S.imm));
  NEXT_STEP();
Run_kXorPC:
  A.i = static_cast<int32_t>(*static_cast<const uint32_t*>(S.ptr) ^ static_cast<uint32_t>(S.imm));
  NEXT_STEP();
Run_kAddIP:
  A.i = AddWrap(A.i, *static_cast<const int32_t*>(S.ptr));
  NEXT_STEP();
Run_kSubIP:
  A.i = SubWrap(A.i, *static_cast<const int32_t*>(S.ptr));
  NEXT_STEP();
Run_kMulIP:
  A.i = MulWrap(A.i, *static_cast<const int32_t*>(S.ptr));
  NEXT_STEP();
Run_kIncI:
  A.i = AddWrap(A.i, 1);
  NEXT_STEP();
Run_kDecI:
  A.i = SubWrap(A.i, 1);
  NEXT_STEP();
Run_kAddF:
  A.f = A.f + B.f;
  NEXT_STEP();
Run_kSubF:
  A.f = A.f - B.f;
  NEXT_STEP();
Run_kMulF:
  A.f = A.f * B.f;
  NEXT_STEP();
Run_kDivF:
  // The comparison is also true for -0.0, so neither zero is ever divided by. The left value stays
  // as it was.
  if (B.f == 0.0f)
    ReportDivideByZero(script);
  else
    A.f = A.f / B.f;
  NEXT_STEP();
Run_kAddFC:
  A.f = A.f + FloatOf(S.imm);
  NEXT_STEP();
Run_kSubFC:
  A.f = A.f - FloatOf(S.imm);
  NEXT_STEP();
Run_kMulFC:
  A.f = A.f * FloatOf(S.imm);
  NEXT_STEP();
Run_kLtI:
  A.b = A.i < B.i;
  NEXT_STEP();
Run_kLeI:
  A.b = A.i <= B.i;
  NEXT_STEP();
Run_kGtI:
  A.b = A.i > B.i;
  NEXT_STEP();
Run_kGeI:
  A.b = A.i >= B.i;
  NEXT_STEP();
Run_kEqI:
  A.b = A.i == B.i;
  NEXT_STEP();
Run_kNeI:
  A.b = A.i != B.i;
  NEXT_STEP();
Run_kLtIC:
  A.b = A.i < S.imm;
  NEXT_STEP();
Run_kLeIC:
  A.b = A.i <= S.imm;
  NEXT_STEP();
Run_kGtIC:
  A.b = A.i > S.imm;
  NEXT_STEP();
Run_kGeIC:
  A.b = A.i >= S.imm;
  NEXT_STEP();
Run_kEqIC:
  A.b = A.i == S.imm;
  NEXT_STEP();
Run_kNeIC:
  A.b = A.i != S.imm;
  NEXT_STEP();
Run_kAddFP:
  A.f = A.f + *static_cast<const float*>(S.ptr);
  NEXT_STEP();
Run_kSubFP:
  A.f = A.f - *static_cast<const float*>(S.ptr);
  NEXT_STEP();
Run_kMulFP:
  A.f = A.f * *static_cast<const float*>(S.ptr);
  NEXT_STEP();
Run_kLtIP:
  A.b = A.i < *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kLeIP:
  A.b = A.i <= *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kGtIP:
  A.b = A.i > *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kGeIP:
  A.b = A.i >= *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kEqIP:
  A.b = A.i == *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kNeIP:
  A.b = A.i != *static_cast<const int32_t*>(S.ptr);
  NEXT_STEP();
Run_kLtF:
  A.b = A.f < B.f;
  NEXT_STEP();
Run_kLeF:
  A.b = A.f <= B.f;
  NEXT_STEP();
Run_kGtF:
  A.b = A.f > B.f;
  NEXT_STEP();
Run_kGeF:
  A.b = A.f >= B.f;
  NEXT_STEP();
Run_kEqF:
  A.b = A.f == B.f;
  NEXT_STEP();
Run_kNeF:
  A.b = A.f != B.f;
  NEXT_STEP();
Run_kLtFI:
  // A double holds any int32_t exactly and a float does not: 16777217 becomes 16777216 as a float
  // and would then wrongly equal it.
  A.b = static_cast<double>(A.f) < static_cast<double>(B.i);
  NEXT_STEP();
Run_kLeFI:
  A.b = static_cast<double>(A.f) <= static_cast<double>(B.i);
  NEXT_STEP();
Run_kGtFI:
  A.b = static_cast<double>(A.f) > static_cast<double>(B.i);
  NEXT_STEP();
Run_kGeFI:
  A.b = static_cast<double>(A.f) >= static_cast<double>(B.i);
  NEXT_STEP();
Run_kEqFI:
  A.b = static_cast<double>(A.f) == static_cast<double>(B.i);
  NEXT_STEP();
Run_kNeFI:
  A.b = static_cast<double>(A.f) != static_cast<double>(B.i);
  NEXT_STEP();
Run_kLogicalAnd:
  // The truth steps before this one have made both registers 0 or 1, and neither side was skipped
  // on the way.
  A.b = (A.b != 0 && B.b != 0) ? 1 : 0;
  NEXT_STEP();
Run_kLogicalOr:
  A.b = (A.b != 0 || B.b != 0) ? 1 : 0;
  NEXT_STEP();
Run_kNotI:
  A.b = A.i == 0;
  NEXT_STEP();
Run_kNotB:
  A.b = (A.b & 0xFF) == 0;
  NEXT_STEP();
Run_kNotF:
  A.b = A.f == 0.0f;
  NEXT_STEP();
#undef S
#undef A
#undef B
#undef NEXT_STEP
}

// Tells whether the first step pops a result. Variables and immediates emit nothing when pushed,
// so in `x + result` the pop still comes first; in `a[i] + result` the index step precedes it and
// the answer is false.
bool CompiledExpression::TakesRecordFirst() const {
  if (stringImmediate_ != nullptr || fixedValue_ || fixedElement_ != nullptr || count_ == 0)
    return false;
  const uint8_t code = steps_[0].code;
  return code == kPopResultI || code == kPopResultB || code == kPopResultF;
}

void CompiledExpression::RunSteps(Script& script) const {
  // The registers live only for this call and the result is dropped; what remains is what the
  // steps wrote to variables and took from the stack.
  std::array<Register, kMaxSlots> registers;
  Execute(script, registers.data(), runCount_);
}

// Hands a result over either as a temporary, which is only a value, or as an element together with
// its variable, so that the receiver can reach the original.
void CompiledExpression::Store(const Register& r, ArgumentValue& out) const {
  const auto type = static_cast<ValueType>(resultType_);
  if (stringImmediate_ != nullptr) {
    out.stringValue = stringImmediate_->text;
    out.SetTemporary(ValueType::String);
    return;
  }
  if (resultType_ == kInt) out.intValue = r.i;
  if (resultType_ == kBool) out.boolValue = (r.b & 0xFF) != 0;
  if (resultType_ == kFloat) out.floatValue = r.f;
  if (!resultIsVariable_) {
    out.SetTemporary(type);
    return;
  }
  // The element is read here, so a string variable's result must have one by the time Store is
  // called.
  if (resultType_ == kString) out.stringValue = *static_cast<const std::string*>(r.element);
  out.SetElement(type, r.element, const_cast<void*>(r.variable));
}

bool CompiledExpression::Evaluate(Script& script, ArgumentValue& out) const {
  Register r;
  // When there is no value, `out` is left exactly as the caller passed it.
  if (!Value(script, r)) return false;
  Store(r, out);
  return true;
}

bool CompiledExpression::Condition(Script& script, ConditionRule rule) const {
  std::array<Register, kMaxSlots> registers;
  if (fixedValue_) {
    // value_ may be an int, a bool byte or float bits. Writing it through i and reading it below
    // through b or f relies on these members sharing storage.
    registers[result_].i = value_;
  } else if (fixedElement_ != nullptr) {
    registers[result_].element = fixedElement_;
  } else {
    // All count_ steps are run, including the final Address step that gives a variable result its
    // element.
    Execute(script, registers.data(), count_);
  }
  const Register& r = registers[result_];
  // A variable result is read through its element, because its register need not hold the value; a
  // computed one is read from the register. The null test that follows must come before the
  // switch, which would otherwise read the register instead.
  const void* element = resultIsVariable_ ? r.element : nullptr;
  if (resultIsVariable_ && element == nullptr) {
    // No value: never true for BoolIf, the condition error for the others.
    if (rule == ConditionRule::kBoolIf) return false;
    FatalRuntimeError("%s", Msg(RuntimeMessage::ConditionResult));
  }
  switch (resultType_) {
    case kBool: {
      const uint8_t byte = element ? static_cast<const BoolCell*>(element)->Get()
                                   : static_cast<uint8_t>((r.b & 0xFF) != 0 ? 1 : 0);
      // For kIf a stored byte must be exactly 1, so a variable holding 2 is false there and true
      // under the other rules. A computed bool was made 0 or 1 above, so for it the two tests
      // agree.
      return rule == ConditionRule::kIf ? byte == 1 : byte != 0;
    }
    case kInt:
      // Numbers are never true under kBoolIf. Under the other rules anything but zero is, so -1 is
      // true here although the truth steps count it as false.
      return rule != ConditionRule::kBoolIf &&
             (element ? *static_cast<const int32_t*>(element) : r.i) != 0;
    case kFloat:
      return rule != ConditionRule::kBoolIf &&
             (element ? *static_cast<const float*>(element) : r.f) != 0.0f;
    default:
      // Other types, strings among them, can't be a condition: kBoolIf takes them as false and the
      // other rules raise the error.
      if (rule == ConditionRule::kBoolIf) return false;
      FatalRuntimeError("%s", Msg(RuntimeMessage::ConditionResult));
  }
}
