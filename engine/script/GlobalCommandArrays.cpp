// GlobalCommand: array literals and the array bulk statements (fill, copy, gather, find, and the
// conditional statements and sorts on int arrays).
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/script/GlobalCommand.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptArithmetic.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/WrappingInt.h"
#include "platform/os/CodePage.h"

namespace {

using VT = spt::ValueType;
using IntVariable = Variable<VT::Int>;
using wrapping::Wrap;

const char* EndlessSortMessage() {
  static const std::string text = os::Utf8ToCp932Lossy("配列[ %s ]の並べ替えが終わりません。");
  return text.c_str();
}

// An array and the position of the element that an argument names.
template <VT T>
struct Range {
  Variable<T>* var = nullptr;
  int32_t start = 0;
  explicit operator bool() const { return var != nullptr; }
  int64_t Size() const { return static_cast<int64_t>(var->elements.size()); }
};

// The range an element argument starts; empty when the argument is no element of an array.
template <VT T>
Range<T> RangeOf(const ArgumentValue* a) {
  if (!a) return {};
  Variable<T>* v = a->VariableOf<T>();
  const ElementOf<T>* e = a->Element<T>();
  if (!v || !e) return {};
  const int32_t i = v->IndexOf(e);
  if (i < 0) return {};
  return {v, i};
}

// Element i of an array; outside the array, or an unbound reference slot, is the array-range
// error.
template <VT T>
ElementOf<T>& At(Variable<T>& v, int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(v.elements.size()) || !v.elements[i]) {
    arith::ElementError(v, i);
  }
  return *v.elements[static_cast<size_t>(i)];
}

template <VT T>
void Store(ElementOf<T>& e, const ArgumentValue& a) {
  if constexpr (T == VT::Int) {
    e = a.intValue;
  } else if constexpr (T == VT::Bool) {
    e.Set(a.boolValue ? 1 : 0);
  } else if constexpr (T == VT::Float) {
    e = a.floatValue;
  } else {
    e = a.stringValue;
  }
}

template <VT T>
bool Equals(const ElementOf<T>& e, const ArgumentValue& a) {
  if constexpr (T == VT::Int) {
    return e == a.intValue;
  } else if constexpr (T == VT::Bool) {
    return e.Get() == (a.boolValue ? 1 : 0);
  } else if constexpr (T == VT::Float) {
    return e == a.floatValue;
  } else {
    return e == a.stringValue;
  }
}

// Calls f.template operator()<T>() with the type of argument a: int, bool, float or string;
// nothing for the other types.
template <typename F>
void WithValueType(const ArgumentValue* a, F&& f) {
  if (!a) return;
  if (a->Is(VT::Int)) f.template operator()<VT::Int>();
  if (a->Is(VT::Bool)) f.template operator()<VT::Bool>();
  if (a->Is(VT::Float)) f.template operator()<VT::Float>();
  if (a->Is(VT::String)) f.template operator()<VT::String>();
}

// A count of 0 (or below) means "to the end".
int64_t Limit(int32_t count, int64_t whole) {
  return count > 0 ? count : whole;
}

// ---- Conditions and operations on int elements -----------------------------------------------

bool TestCondition(int32_t v, int32_t op, int32_t x) {
  switch (op & 0xFF) {
    case 0:
      return true;
    case 1:
      return (v & x) != 0;
    case 2:
      return (v | x) != 0;
    case 3:
      return (v ^ x) != 0;
    case 4:
      return v == x;
    case 5:
      return (v & x) == 0;
    case 6:
      return (v | x) == 0;
    case 7:
      return (v ^ x) == 0;
    case 8:
      return v != x;
    case 9:
      return v >= x;
    case 10:
      return v <= x;
    case 11:
      return v > x;
    case 12:
      return v < x;
    default:
      return false;
  }
}

// Bit 16 exchanges the element and the operand first.
int32_t ApplyOperation(int32_t v, int32_t op, int32_t x) {
  int64_t l = v, r = x;
  if (op & 0x10000) std::swap(l, r);
  switch (op & 0xFFFF) {
    case 1:
      return static_cast<int32_t>(r);
    case 2:
      return Wrap(l + r);
    case 3:
      return Wrap(l - r);
    case 4:
      return Wrap(l * r);
    case 5:
      return wrapping::Divide(l, r);
    case 6:
      return static_cast<int32_t>(l & r);
    case 7:
      return static_cast<int32_t>(l | r);
    case 8:
      return static_cast<int32_t>(l ^ r);
    case 9:
      return static_cast<int32_t>(l & ~r);
    case 10:
      return wrapping::Remainder(l, r);
    default:
      return v;
  }
}

// How a pair rule (its high 16 bits) combines the conditions of the two elements.
enum class PairCombination : uint32_t {
  FirstOnly = 0x10000,
  SecondOnly = 0x20000,
  First = 0x30000,
  Second = 0x40000,
  Differ = 0x50000,
  Both = 0x60000,
  Either = 0x70000,
};

bool TestPair(int32_t a, int32_t b, int32_t rule, int32_t operand) {
  const bool ca = TestCondition(a, rule & 0xFFFF, operand);
  const bool cb = TestCondition(b, rule & 0xFFFF, operand);
  switch (static_cast<PairCombination>(static_cast<uint32_t>(rule) & 0xFFFF0000u)) {
    case PairCombination::FirstOnly:
      return ca && !cb;
    case PairCombination::SecondOnly:
      return !ca && cb;
    case PairCombination::First:
      return ca;
    case PairCombination::Second:
      return cb;
    case PairCombination::Differ:
      return ca != cb;
    case PairCombination::Both:
      return ca && cb;
    case PairCombination::Either:
      return ca || cb;
    default:
      return false;
  }
}

// The count of a conditional statement over a range: 0 means the element count, and the range
// ends at the array's end.
int64_t ClampedCount(const Range<VT::Int>& r, int32_t count) {
  const int64_t n = r.Size();
  int64_t c = count == 0 ? n : count;
  if (r.start + c > n) c = n - r.start;
  return c;
}

// The match test of the find statements: the condition and, unless flag 0x1000 is set, the
// operation's result against the match value.
struct FindTest {
  int32_t flags, operand, valueOp, valueOperand, match;
  bool Matches(int32_t e) const {
    return TestCondition(e, flags, operand) &&
           ((flags & 0x1000) != 0 || ApplyOperation(e, valueOp, valueOperand) == match);
  }
  bool Backwards() const { return (flags & 0x2000) != 0; }
};

// Walks count elements from the range's start (or back from its end) and calls onMatch with the
// offset of each match until it answers false.
template <typename OnMatch>
void FindWalk(const Range<VT::Int>& r, int64_t count, const FindTest& test, OnMatch&& onMatch) {
  for (int64_t i = 0; i < count; ++i) {
    const int64_t p = test.Backwards() ? r.start + count - 1 - i : r.start + i;
    if (test.Matches(At(*r.var, p)) && !onMatch(p - r.start)) return;
  }
}

// Bubble sort of count elements of `keys` from `start`, swapping the same elements of `companion`
// when given. A rule that never settles stops with a runtime error: a consistent rule settles
// within count passes, so 2 x count + 16 passes leave ample room.
void BubbleSort(IntVariable& keys, int32_t start, int64_t count, IntVariable* companion,
                int32_t firstRule, int32_t secondRule, int32_t operand, int32_t keyOp,
                int32_t keyOperand) {
  if (count < 2) return;
  std::vector<int32_t*> a(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) a[i] = &At(keys, start + i);
  const int64_t maxPasses = 2 * count + 16;
  for (int64_t pass = 0;; ++pass) {
    if (pass >= maxPasses) FatalRuntimeError(EndlessSortMessage(), keys.name.c_str());
    bool swapped = false;
    for (int64_t i = 0; i + 1 < count; ++i) {
      const int32_t x = *a[i], y = *a[i + 1];
      const bool swap =
          (firstRule != 0 && TestPair(x, y, firstRule, operand)) ||
          (TestPair(x, y, secondRule, operand) &&
           ApplyOperation(y, keyOp, keyOperand) < ApplyOperation(x, keyOp, keyOperand));
      if (!swap) continue;
      std::swap(*a[i], *a[i + 1]);
      if (companion) std::swap(At(*companion, start + i), At(*companion, start + i + 1));
      swapped = true;
    }
    if (!swapped) return;
  }
}

}  // namespace

// ---- Per-type statements ----------------------------------------------------------------------

void GlobalCommand::ArrayFill() {
  WithValueType(Arg(0), [&]<VT T>() {
    const Range<T> r = RangeOf<T>(Arg(0));
    if (!r || !Arg(1)) return;
    int64_t left = Limit(GetIntArg(2), r.Size());
    for (int64_t i = r.start; i < r.Size() && left > 0; ++i, --left)
      Store<T>(At(*r.var, i), *Arg(1));
  });
}

// Writes arguments 1, 2, ... into the elements from argument 0's onward until either runs out;
// an unbound slot of a reference array ends the statement.
void GlobalCommand::ArrayAssign() {
  WithValueType(Arg(0), [&]<VT T>() {
    const Range<T> r = RangeOf<T>(Arg(0));
    if (!r) return;
    auto& elements = r.var->elements;
    for (size_t slot = r.start, v = 1; slot < elements.size() && v < arguments.size();
         ++slot, ++v) {
      if (!elements[slot]) return;
      Store<T>(*elements[slot], arguments[v]);
    }
  });
}

// A count n > 0 copies n + 1 elements at most; 0 copies until either array ends.
void GlobalCommand::ArrayCopy() {
  WithValueType(Arg(0), [&]<VT T>() {
    const Range<T> dst = RangeOf<T>(Arg(0));
    const Range<T> src = RangeOf<T>(Arg(1));
    if (!dst || !src) return;
    const int32_t count = GetIntArg(2);
    const int64_t limit = count > 0 ? int64_t{count} + 1 : std::numeric_limits<int64_t>::max();
    for (int64_t k = 0; dst.start + k < dst.Size() && src.start + k < src.Size() && k < limit;
         ++k) {
      // Through a copy: source and destination may be one array.
      ElementOf<T> value = At(*src.var, src.start + k);
      At(*dst.var, dst.start + k) = std::move(value);
    }
  });
}

void GlobalCommand::ArrayGather() {
  WithValueType(Arg(0), [&]<VT T>() {
    const Range<T> dst = RangeOf<T>(Arg(0));
    const Range<T> src = RangeOf<T>(Arg(1));
    const Range<VT::Int> index = RangeOf<VT::Int>(Arg(2));
    if (!dst || !src || !index) return;
    const int64_t limit = Limit(GetIntArg(3), index.Size());
    for (int64_t k = 0; index.start + k < index.Size() && k < limit; ++k) {
      ElementOf<T> value = At(*src.var, int64_t{src.start} + At(*index.var, index.start + k));
      At(*dst.var, dst.start + k) = std::move(value);
    }
  });
}

void GlobalCommand::ArrayFind() {
  int32_t& found = Runtime().stateStack.current.resultInt;
  found = -1;
  WithValueType(Arg(0), [&]<VT T>() {
    const Range<T> r = RangeOf<T>(Arg(0));
    if (!r || !Arg(1)) return;
    const int64_t limit = Limit(GetIntArg(2), r.Size());
    for (int64_t k = 0; r.start + k < r.Size() && k < limit; ++k) {
      if (Equals<T>(At(*r.var, r.start + k), *Arg(1))) {
        found = static_cast<int32_t>(k);
        return;
      }
    }
  });
}

// ---- Conditional statements on int arrays -----------------------------------------------------

void GlobalCommand::ArrayModifyIf() {
  int32_t& changed = Runtime().stateStack.current.resultInt;
  changed = 0;
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  if (!a) return;
  const int64_t count = ClampedCount(a, GetIntArg(5));
  for (int64_t i = 0; i < count; ++i) {
    int32_t& e = At(*a.var, a.start + i);
    if (!TestCondition(e, GetIntArg(1), GetIntArg(2))) continue;
    e = ApplyOperation(e, GetIntArg(3), GetIntArg(4));
    ++changed;
  }
}

void GlobalCommand::ArrayModifyIfIndexed() {
  int32_t& changed = Runtime().stateStack.current.resultInt;
  changed = 0;
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  const Range<VT::Int> index = RangeOf<VT::Int>(Arg(1));
  if (!a || !index) return;
  const int64_t count = ClampedCount(index, GetIntArg(6));
  for (int64_t i = 0; i < count; ++i) {
    int32_t& e = At(*a.var, int64_t{a.start} + At(*index.var, index.start + i));
    if (!TestCondition(e, GetIntArg(2), GetIntArg(3))) continue;
    e = ApplyOperation(e, GetIntArg(4), GetIntArg(5));
    ++changed;
  }
}

// The destination is not clamped: writing past its end is the array-range error.
void GlobalCommand::ArrayCopyIf() {
  int32_t& written = Runtime().stateStack.current.resultInt;
  written = 0;
  const Range<VT::Int> src = RangeOf<VT::Int>(Arg(0));
  const Range<VT::Int> dst = RangeOf<VT::Int>(Arg(1));
  if (!src || !dst) return;
  const int64_t count = ClampedCount(src, GetIntArg(6));
  for (int64_t i = 0; i < count; ++i) {
    const int32_t e = At(*src.var, src.start + i);
    if (!TestCondition(e, GetIntArg(2), GetIntArg(3))) continue;
    At(*dst.var, int64_t{dst.start} + written) = ApplyOperation(e, GetIntArg(4), GetIntArg(5));
    ++written;
  }
}

void GlobalCommand::ArrayFindIf() {
  int32_t& found = Runtime().stateStack.current.resultInt;
  found = -1;
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  if (!a) return;
  const FindTest test{GetIntArg(1), GetIntArg(2), GetIntArg(3), GetIntArg(4), GetIntArg(5)};
  int32_t occurrence = GetIntArg(7);
  FindWalk(a, ClampedCount(a, GetIntArg(6)), test, [&](int64_t offset) {
    if (occurrence-- != 1) return true;
    found = static_cast<int32_t>(offset);
    return false;
  });
}

void GlobalCommand::ArrayFindAllIf() {
  int32_t& matches = Runtime().stateStack.current.resultInt;
  matches = 0;
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  const Range<VT::Int> out = RangeOf<VT::Int>(Arg(1));
  if (!a || !out) return;
  const FindTest test{GetIntArg(2), GetIntArg(3), GetIntArg(4), GetIntArg(5), GetIntArg(6)};
  FindWalk(a, ClampedCount(a, GetIntArg(7)), test, [&](int64_t offset) {
    At(*out.var, int64_t{out.start} + matches) = static_cast<int32_t>(offset);
    ++matches;
    return true;
  });
}

// Walks the index array forwards; the result is the position in the index array.
void GlobalCommand::ArrayFindIfIndexed() {
  int32_t& found = Runtime().stateStack.current.resultInt;
  found = -1;
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  const Range<VT::Int> index = RangeOf<VT::Int>(Arg(1));
  if (!a || !index) return;
  const FindTest test{GetIntArg(2) & ~0x2000, GetIntArg(3), GetIntArg(4), GetIntArg(5),
                      GetIntArg(6)};
  const int64_t count = ClampedCount(index, GetIntArg(7));
  for (int64_t i = 0; i < count; ++i) {
    const int32_t e = At(*a.var, int64_t{a.start} + At(*index.var, index.start + i));
    if (test.Matches(e)) {
      found = static_cast<int32_t>(index.start + i);
      return;
    }
  }
}

void GlobalCommand::ArrayCountIf() {
  int32_t& matches = Runtime().stateStack.current.resultInt;
  matches = 0;
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  if (!a) return;
  const FindTest test{GetIntArg(1), GetIntArg(2), GetIntArg(3), GetIntArg(4), GetIntArg(5)};
  FindWalk(a, ClampedCount(a, GetIntArg(6)), test, [&](int64_t) {
    ++matches;
    return true;
  });
}

void GlobalCommand::ArraySort() {
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  if (!a) return;
  BubbleSort(*a.var, a.start, ClampedCount(a, GetIntArg(6)), nullptr, GetIntArg(1), GetIntArg(2),
             GetIntArg(3), GetIntArg(4), GetIntArg(5));
}

// The companion array's elements are addressed with the key array's positions.
void GlobalCommand::ArraySortWith() {
  const Range<VT::Int> a = RangeOf<VT::Int>(Arg(0));
  IntVariable* companion = GetIntVariableArg(1);
  if (!a || !companion) return;
  BubbleSort(*a.var, a.start, ClampedCount(a, GetIntArg(7)), companion, GetIntArg(2), GetIntArg(3),
             GetIntArg(4), GetIntArg(5), GetIntArg(6));
}
