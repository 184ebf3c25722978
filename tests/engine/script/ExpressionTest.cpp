/*
 * Evaluates hand-built token lists against a loaded script image and checks the returned value,
 * the variables written, the rows logged and the fatal exits. Lists are in postfix order: operands
 * first, then the operator, so i + 1 is the variable, 1, Add. The fixture loads one image and
 * installs a manual clock; Eval runs a list, and the accessors reach variable cells directly, past
 * the evaluator. Variable tokens name a type and an index within it, so the enums must follow the
 * declaration order in SetUp.
 */
#include <gtest/gtest.h>

#include <climits>
#include <variant>

#include "engine/script/ExpressionEvaluator.h"
#include "engine/script/statements/CommandStatements.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

using namespace testimage;
using VT = ValueType;

// Locals of the evaluation script, by index within their type.
enum IntVar { kI = 0, kJ, kGrid, kArr, kRef };
enum { kF = 0 };
enum { kB = 0 };
enum { kS = 0, kS2 };

// Each test gets a new fixture with its own loaded script, so it may change variables without
// affecting the next.
class ExpressionTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    Image img;
    img.Var(VT::Int, "i");
    img.Var(VT::Int, "j");
    // Twelve cells addressed with strides 4 and 1, so grid[2][3] is cell 2*4 + 3*1 = 11.
    img.Var(VT::Int, "grid", 12, 0, {4, 1});
    img.Var(VT::Int, "arr", 5);
    img.Var(VT::Int, "ref", 1, /*isReference=*/1);
    img.Var(VT::Float, "f");
    img.Var(VT::Bool, "b");
    img.Var(VT::String, "s");
    img.Var(VT::String, "s2");
    img.Var(VT::Rect, "r");
    img.Var(VT::Point, "p");
    img.Var(VT::Timer, "t");
    img.Var(VT::Sprite, "sp");
    // Has zero elements and is Int index 5, which the fatal cases use as a literal. Another Int
    // declared before it would shift that index.
    img.Var(VT::Int, "empty", 0);
    img.Add(spt::op::Parameters);
    auto bytes = Build(img);
    ASSERT_TRUE(script.LoadImage(bytes, Runtime().globals, false)) << script.LoadError();
    os::SetCurrentClock(&clock);
  }

  // Drops the evaluator's own return value, so an empty list would hand back a default record.
  ArgumentValue Eval(TokenList tokens) {
    ArgumentValue out;
    ExpressionEvaluator::Evaluate(script, out, tokens);
    return out;
  }
  // Gives the cell itself, so assigning to it sets the script's variable. Neither index is
  // checked: e must lie below the element count.
  int32_t& I(int32_t v, int32_t e = 0) { return *script.Vars<VT::Int>()[v].elements[e]; }
  float& F() { return *script.Vars<VT::Float>()[0].elements[0]; }
  BoolCell& B() { return *script.Vars<VT::Bool>()[0].elements[0]; }
  std::string& S(int32_t v = 0) { return *script.Vars<VT::String>()[v].elements[0]; }
  Rect& R() { return *script.Vars<VT::Rect>()[0].elements[0]; }

  void TearDown() override {
    // Uninstalled before the fixture is destroyed, since the installed pointer would otherwise
    // outlive the clock it points to.
    os::SetCurrentClock(nullptr);
    ScriptTest::TearDown();
  }

  Script script;
  // Reads as 1000 in timer units: a timer started at 250 has 750 elapsed.
  os::ManualClock clock{1000 * 1'000'000ull};
};

using Expected = std::variant<std::monostate, int32_t, bool, float, std::string>;

// One binary operation on two operands. The alternative held by expected fixes the result type as
// well as the value.
struct MatrixCase {
  const char* name;
  ExpressionToken left;
  ExpressionToken right;
  Op op;
  Expected expected;  // monostate: the pair is not handled, the left value stays
};

// The held alternative picks the type to demand and then the field to compare. A wrong type ends
// only this helper, since ASSERT returns from the function it is in; the caller goes on with its
// next case.
void ExpectValue(const ArgumentValue& v, const Expected& e, const char* name) {
  SCOPED_TRACE(name);
  if (const auto* i = std::get_if<int32_t>(&e)) {
    ASSERT_TRUE(v.Is(VT::Int));
    EXPECT_EQ(v.intValue, *i);
  } else if (const auto* b = std::get_if<bool>(&e)) {
    ASSERT_TRUE(v.Is(VT::Bool));
    EXPECT_EQ(v.boolValue, *b);
  } else if (const auto* f = std::get_if<float>(&e)) {
    ASSERT_TRUE(v.Is(VT::Float));
    EXPECT_FLOAT_EQ(v.floatValue, *f);
  } else if (const auto* s = std::get_if<std::string>(&e)) {
    ASSERT_TRUE(v.Is(VT::String));
    EXPECT_EQ(v.stringValue, *s);
  }
}

// Arithmetic results keep the left operand's type: int 2 + 2.9f cuts the right side to 2 and gives
// 4, while 1.5f + 2 gives 3.5f. Handled comparisons and logical operators give a bool, and an
// unhandled pair leaves the left value. Shift counts use their low five bits, so 33 acts as 1 and
// -1 as 31.
TEST_F(ExpressionTest, ValueOperatorsByTypePair) {
  // Float 16777216 and int 16777217 must differ, although the int would round to the same value as
  // a float, so the comparison needs more precision. Whether 0.5f counts as true depends on the
  // operator: LogicalAnd takes it as false, bool + float as true. Plain division by zero keeps the
  // left value, whereas plain Remainder by zero is fatal.
  const MatrixCase cases[] = {
      {"int+int", Int(2), Int(3), Op::Add, int32_t{5}},
      {"int+int wraps", Int(INT_MAX), Int(1), Op::Add, int32_t{INT_MIN}},
      {"int*int wraps", Int(0x10000), Int(0x10000), Op::Multiply, int32_t{0}},
      {"int-int wraps", Int(INT_MIN), Int(1), Op::Subtract, int32_t{INT_MAX}},
      {"int/int truncates", Int(-7), Int(2), Op::Divide, int32_t{-3}},
      {"int/0 keeps the left", Int(7), Int(0), Op::Divide, int32_t{7}},
      {"INT_MIN/-1 wraps", Int(INT_MIN), Int(-1), Op::Divide, int32_t{INT_MIN}},
      {"INT_MIN%-1 is 0", Int(INT_MIN), Int(-1), Op::Remainder, int32_t{0}},
      {"remainder keeps the left sign", Int(-7), Int(3), Op::Remainder, int32_t{-1}},
      {"int+bool", Int(2), Bool(true), Op::Add, int32_t{3}},
      {"int*bool not handled", Int(2), Bool(true), Op::Multiply, int32_t{2}},
      {"int+float truncates the right", Int(2), Float(2.9f), Op::Add, int32_t{4}},
      {"int/float 0.5 divides by 1", Int(7), Float(0.5f), Op::Divide, int32_t{7}},
      {"int+huge float saturates", Int(0), Float(1e20f), Op::Add, int32_t{INT_MAX}},
      {"bool+int", Bool(true), Int(0), Op::Add, true},
      {"bool-int", Bool(true), Int(5), Op::Subtract, false},
      {"bool+bool", Bool(false), Bool(false), Op::Add, false},
      {"bool+float", Bool(false), Float(0.5f), Op::Add, true},
      {"float+int", Float(1.5f), Int(2), Op::Add, 3.5f},
      {"float/int 0", Float(1.5f), Int(0), Op::Divide, 1.5f},
      {"float/float 0", Float(1.0f), Float(0.0f), Op::Divide, 1.0f},
      {"float*float", Float(1.5f), Float(2.0f), Op::Multiply, 3.0f},
      {"float+bool", Float(1.5f), Bool(true), Op::Add, 2.5f},
      {"string+string", Str("ab"), Str("cd"), Op::Add, std::string("abcd")},
      {"string-string removes all", Str("abXabXab"), Str("ab"), Op::Subtract, std::string("XX")},
      {"string-itself", Str("abc"), Str("abc"), Op::Subtract, std::string("")},
      {"string-empty", Str("abc"), Str(""), Op::Subtract, std::string("abc")},
      {"int+string not handled", Int(4), Str("x"), Op::Add, int32_t{4}},
      {"shift left by 33 is by 1", Int(1), Int(33), Op::ShiftLeft, int32_t{2}},
      {"shift left by -1 is by 31", Int(1), Int(-1), Op::ShiftLeft, int32_t{INT_MIN}},
      {"shift right keeps the sign", Int(-8), Int(1), Op::ShiftRight, int32_t{-4}},
      {"shift float not handled", Float(8.0f), Int(1), Op::ShiftLeft, 8.0f},
      {"int&int", Int(6), Int(3), Op::BitAnd, int32_t{2}},
      {"int|bool", Int(4), Bool(true), Op::BitOr, int32_t{5}},
      {"bool^int", Bool(true), Int(1), Op::BitXor, false},
      {"bool|bool", Bool(false), Bool(true), Op::BitOr, true},
      {"int<float truncated", Int(2), Float(2.5f), Op::Less, false},
      {"float>int", Float(2.5f), Int(2), Op::Greater, true},
      {"int<=int", Int(3), Int(3), Op::LessEqual, true},
      {"float>=float", Float(1.0f), Float(2.0f), Op::GreaterEqual, false},
      {"float==int exact", Float(16777216.0f), Int(16777217), Op::Equal, false},
      {"int==bool", Int(1), Bool(true), Op::Equal, true},
      {"bool==int uses nz", Bool(true), Int(7), Op::Equal, true},
      {"float==bool", Float(1.0f), Bool(true), Op::Equal, true},
      {"string!=string", Str("a"), Str("b"), Op::NotEqual, true},
      {"string==int not handled", Str("a"), Int(1), Op::Equal, std::string("a")},
      {"and of 0.5 is false", Float(0.5f), Int(1), Op::LogicalAnd, false},
      {"or of int 1", Int(0), Int(1), Op::LogicalOr, true},
      {"and of bool", Bool(true), Float(1.0f), Op::LogicalAnd, true},
  };
  for (const auto& c : cases) {
    ExpectValue(Eval({c.left, c.right, O(c.op)}), c.expected, c.name);
  }
}

// Not gives a bool for int, float and bool operands, and treats 0.5 as true, unlike LogicalAnd.
TEST_F(ExpressionTest, UnaryOperators) {
  ExpectValue(Eval({Int(-5), O(Op::Not)}), false, "not -5");
  ExpectValue(Eval({Float(0.5f), O(Op::Not)}), false, "not 0.5");
  ExpectValue(Eval({Int(0), O(Op::Not)}), true, "not 0");
  ExpectValue(Eval({Bool(false), O(Op::Not)}), true, "not false");
  I(kI) = INT_MAX;
  ExpectValue(Eval({Local(VT::Int, kI), O(Op::Increment)}), int32_t{INT_MIN}, "increment wraps");
  EXPECT_EQ(I(kI), INT_MIN);
}

TEST_F(ExpressionTest, CompoundAssignmentsWriteTheVariable) {
  struct {
    const char* name;
    TokenList tokens;
    std::function<void(ExpressionTest&)> check;
  } cases[] = {
      {"int += float",
       {Local(VT::Int, kI), Float(2.7f), O(Op::AddAssign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.I(kI), 12); }},
      {"int %= 0 sets 0",
       {Local(VT::Int, kI), Int(0), O(Op::RemainderAssign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.I(kI), 0); }},
      {"int <<= 4",
       {Local(VT::Int, kI), Int(4), O(Op::ShiftLeftAssign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.I(kI), 160); }},
      {"int = string",
       {Local(VT::Int, kI), Str("  -42xyz"), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.I(kI), -42); }},
      {"int = huge string saturates",
       {Local(VT::Int, kI), Str("99999999999"), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.I(kI), INT_MAX); }},
      {"float = string",
       {Local(VT::Float, kF), Str("2.5e1"), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_FLOAT_EQ(t.F(), 25.0f); }},
      {"bool = float 0.5 is false",
       {Local(VT::Bool, kB), Float(0.5f), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.B().cell, 0u); }},
      {"bool = int 2 is true",
       {Local(VT::Bool, kB), Int(2), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.B().cell, 1u); }},
      {"string = int 65",
       {Local(VT::String, kS), Int(65), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.S(), "A"); }},
      {"string -= x",
       {Local(VT::String, kS), Str("x"), O(Op::SubtractAssign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.S(), "abc"); }},
      {"int = timer elapsed",
       {Local(VT::Int, kI), Local(VT::Timer, 0), O(Op::Assign)},
       [](ExpressionTest& t) { EXPECT_EQ(t.I(kI), 1000 - 250); }},
      {"timer = int restarts",
       {Local(VT::Timer, 0), Int(5), O(Op::Assign)},
       [](ExpressionTest& t) {
         // start becomes the clock's current 1000; the assigned 5 does not appear in it.
         EXPECT_EQ(t.script.Vars<VT::Timer>()[0].elements[0]->start, 1000);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset in each round because the cases share the variables: after i %= 0 the shift would
    // otherwise start from 0 instead of 10 and not reach 160.
    I(kI) = 10;
    S() = "axbxcx";
    script.Vars<VT::Timer>()[0].elements[0]->start = 250;
    Eval(c.tokens);
    c.check(*this);
  }
}

TEST_F(ExpressionTest, VariableAgainstImmediateMatchesTheGeneralPath) {
  // `i op 5` takes a shorter path than `i op j` with j = 5; both must agree.
  for (Op op : {Op::Assign, Op::AddAssign, Op::SubtractAssign, Op::LessEqual, Op::GreaterEqual,
                Op::Less, Op::Greater, Op::Equal, Op::NotEqual, Op::MultiplyAssign}) {
    // Below, equal to and just above 5, plus both ends of the range, where INT_MAX += 5 wraps to
    // INT_MIN + 4.
    for (int32_t start : {INT_MIN, -5, 5, 6, INT_MAX}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(op) << " " << start);
      I(kI) = start;
      I(kJ) = 5;
      ArgumentValue general = Eval({Local(VT::Int, kI), Local(VT::Int, kJ), O(op)});
      const int32_t generalI = I(kI);
      // The first evaluation may have assigned to i, so the start value is restored before the
      // shorter path runs.
      I(kI) = start;
      ArgumentValue fast = Eval({Local(VT::Int, kI), Int(5), O(op)});
      EXPECT_EQ(I(kI), generalI);
      EXPECT_EQ(fast.Type(), general.Type());
      EXPECT_EQ(fast.intValue, general.intValue);
      EXPECT_EQ(fast.boolValue, general.boolValue);
      EXPECT_EQ(fast.IsTemporary(), general.IsTemporary());
      // Both results must refer to i's cell or neither may. The pointers themselves are not
      // compared, because a temporary points into its own record and the two records differ.
      EXPECT_EQ(fast.RawElement() == &I(kI), general.RawElement() == &I(kI));
    }
  }
}

// The result of an assignment is the variable itself, while a sum lives inside the returned record
// and leaves its operands alone.
TEST_F(ExpressionTest, AssignmentYieldsTheVariableAndValueFormsATemporary) {
  I(kJ) = 3;
  ArgumentValue assigned = Eval({Local(VT::Int, kI), Local(VT::Int, kJ), O(Op::Assign)});
  EXPECT_EQ(assigned.Element<VT::Int>(), &I(kI));
  EXPECT_FALSE(assigned.IsTemporary());
  ArgumentValue sum = Eval({Local(VT::Int, kI), Int(1), O(Op::Add)});
  EXPECT_EQ(sum.intValue, 4);
  EXPECT_EQ(I(kI), 3);
  ASSERT_TRUE(sum.IsTemporary());
  EXPECT_EQ(sum.Element<VT::Int>(), &sum.intValue);
  // A copy points at its own value, never at the evaluator's or another record's.
  ArgumentValue copy = sum;
  EXPECT_EQ(copy.Element<VT::Int>(), &copy.intValue);
}

TEST_F(ExpressionTest, TwoDimensionalSubscriptsAndMembers) {
  // Each cell holds ten times its flat index, so the value read reveals the cell: 110 means cell
  // 11.
  for (int k = 0; k < 12; ++k) I(kGrid, k) = k * 10;
  // grid[2][3] = grid(d0) 2 [] grid(d1) 3 [] combine
  ArgumentValue v = Eval({Local(VT::Int, kGrid, 0), Int(2), O(Op::Subscript),
                          Local(VT::Int, kGrid, 1), Int(3), O(Op::Subscript), O(Op::CombineIndex)});
  EXPECT_EQ(v.intValue, 110);
  EXPECT_EQ(v.Element<VT::Int>(), &I(kGrid, 11));
  // r.right = 7 writes the rectangle's right edge.
  Eval({Member(Local(VT::Rect, 0), 2), Int(7), O(Op::Assign)});
  EXPECT_EQ(R().right, 7);
  ArgumentValue right = Eval({Member(Local(VT::Rect, 0), 2)});
  EXPECT_EQ(right.intValue, 7);
  EXPECT_TRUE(right.Is(VT::Int));
}

TEST_F(ExpressionTest, ReferencesBindAndStep) {
  // Neighbouring values differ by one, so reading 102 after the first step could also come from an
  // increment; the final write landing in arr[4] shows that the binding moved, from 1 to 2 to 4.
  for (int k = 0; k < 5; ++k) I(kArr, k) = 100 + k;
  // ref := &arr[1]; ref++ (step next); ref += 2 (step forward 2)
  Eval(
      {Local(VT::Int, kRef), Local(VT::Int, kArr), Int(1), O(Op::Subscript), O(Op::BindReference)});
  EXPECT_EQ(Eval({Local(VT::Int, kRef)}).intValue, 101);
  Eval({Local(VT::Int, kRef), O(Op::StepNext)});
  EXPECT_EQ(Eval({Local(VT::Int, kRef)}).intValue, 102);
  Eval({Local(VT::Int, kRef), Int(2), O(Op::StepForward)});
  EXPECT_EQ(Eval({Local(VT::Int, kRef)}).intValue, 104);
  // Writing through the reference writes the target element.
  Eval({Local(VT::Int, kRef), Int(9), O(Op::Assign)});
  EXPECT_EQ(I(kArr, 4), 9);
}

TEST_F(ExpressionTest, ResultOperandsTakeTheQueueInPushOrder) {
  StateStack& q = Runtime().stateStack;
  q.current.resultInt = 1;
  // Push queues the current registers as a record, so the one holding 1 is the older.
  q.current.resultString = "first";
  q.Push();
  q.current.resultInt = 2;
  q.current.resultString = "second";
  q.Push();
  // With 0 in the live registers, operands that read them without popping would give 0 - 0 = 0
  // instead of 1 - 2 = -1.
  q.current.resultInt = 0;
  ArgumentValue v = Eval({Reg(spt::kind::ResultInt), Reg(spt::kind::ResultInt), O(Op::Subtract)});
  EXPECT_EQ(v.intValue, -1);
  // The pop replaced every register with the second record.
  EXPECT_EQ(q.current.resultString, "second");
  EXPECT_EQ(q.Size(), 0u);
}

TEST_F(ExpressionTest, DivisionByZeroIsLoggedWithTheLine) {
  script.name = "calc.spt";
  // Float division by zero and the int %= 0 below both log a row and go on, hence the two rows.
  Eval({Float(1.0f), Float(0.0f), O(Op::Divide)});
  I(kI) = 7;
  Eval({Local(VT::Int, kI), Int(0), O(Op::RemainderAssign)});
  ASSERT_EQ(debugger.rows.size(), 2u);
  EXPECT_EQ(debugger.rows[0].name, "calc.spt");
  EXPECT_EQ(debugger.rows[0].text, "Divide by Zero");
  EXPECT_EQ(debugger.rows[0].line, script.CurrentLine());
}

TEST_F(ExpressionTest, SpriteOperandStoresItsElementAndVariable) {
  ArgumentValue v = Eval({Local(VT::Sprite, 0)});
  EXPECT_EQ(v.Element<VT::Sprite>(), script.Vars<VT::Sprite>()[0].elements[0]);
  EXPECT_EQ(v.VariableOf<VT::Sprite>(), &script.Vars<VT::Sprite>()[0]);
  // An empty list makes Evaluate return false and leave the output record as it was. Evaluate is
  // called directly since Eval drops that result.
  ArgumentValue untouched;
  untouched.intValue = 5;
  EXPECT_FALSE(ExpressionEvaluator::Evaluate(script, untouched, {}));
  EXPECT_EQ(untouched.intValue, 5);
}

using ExpressionDeathTest = ExpressionTest;

// EXPECT_EXIT evaluates in a child process that must end with code 255 and the given message, so a
// case leaves the parent's variables as they were.
TEST_F(ExpressionDeathTest, FatalEvaluationErrors) {
  // arr has five elements, so index 5 is the first one past its end.
  struct {
    const char* name;
    TokenList tokens;
    const char* message;
  } cases[] = {
      {"subscript past the end",
       {Local(VT::Int, kArr), Int(5), O(Op::Subscript)},
       "配列[ arr ]の領域を超えてアクセスしました。"},
      {"negative subscript",
       {Local(VT::Int, kArr), Int(-1), O(Op::Subscript)},
       "配列[ arr ]の領域を超えてアクセスしました。"},
      {"remainder by zero", {Int(7), Int(0), O(Op::Remainder)}, "Integer Divide by Zero"},
      {"missing right value", {Int(7), O(Op::Add)}, "この演算には右辺値が必要(内部ｴﾗｰ)"},
      {"empty queue", {Reg(spt::kind::ResultInt)}, "取り出すキューが存在しません(内部ｴﾗｰ)"},
      {"unbound reference",
       {Local(VT::Int, kRef), Int(1), O(Op::Assign)},
       "参照[ ref ]は何も指していません。"},
      {"variable without elements",
       {Local(VT::Int, 5), Int(1), O(Op::Assign)},
       "配列[ empty ]の領域を超えてアクセスしました。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(Eval(c.tokens), ::testing::ExitedWithCode(255), RuntimeErrorFired(c.message));
  }
}

// The queue takes records up to its bound, each taken back in order; one more is the error.
TEST_F(ExpressionDeathTest, PushingPastTheQueuesBoundIsTheQueueFullError) {
  StateStack& q = Runtime().stateStack;
  for (size_t k = 0; k < StateStack::kMaxQueued; ++k) {
    q.current.resultInt = static_cast<int32_t>(k);
    q.Push();
  }
  // The extra push happens in the child process, so this queue still holds exactly kMaxQueued
  // records for the loop below.
  EXPECT_EXIT(q.Push(), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("キューに取り出されない値が多すぎます(内部ｴﾗｰ)"));
  for (size_t k = 0; k < StateStack::kMaxQueued; ++k) {
    q.Pop();
    ASSERT_EQ(q.current.resultInt, static_cast<int32_t>(k));
  }
  EXPECT_EQ(q.Size(), 0u);
}

// Operands without an operator stay on the stack, which holds 255: a list of 255 ends normally and
// one more is fatal.
TEST_F(ExpressionDeathTest, TwoHundredFiftySixOperandsOverflowTheStack) {
  TokenList fits(255, Int(1));
  Eval(fits);
  TokenList overflows(256, Int(1));
  EXPECT_EXIT(Eval(overflows), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("スタックオーバーフロー"));
}

}  // namespace
