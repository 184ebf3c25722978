/*
 * Builds small script images statement by statement and runs them, checking how control moves
 * between statements and between scripts. An image's statements are numbered from 0, and a jump or
 * branch offset counts from the statement that holds it. Tests write their outcome to the globals
 * declared in SetUp, because a script's locals are reset when it returns, and read them back after
 * RunScript. Scripts are registered by name before the run and reach one another by that name.
 * Fatal cases run in a child process; where the error report matters, the parent reads it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/script/RuntimeError.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/os/CodePage.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

using namespace testimage;
using VT = ValueType;

ExpressionToken G(int32_t index) {
  return Global(VT::Int, index);
}

class RunLoopTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Declarations globals;
    for (int k = 0; k < 4; ++k) globals[0].push_back({"g" + std::to_string(k)});
    globals[3].push_back({"gs"});
    // Pushed after g0 to g3, so its index among the ints is 4, which the unloading test relies on.
    // gs counts on its own as string 0.
    globals[0].push_back({"gref", /*isReference=*/1});
    SetGlobals(globals);
  }
};

TEST_F(RunLoopTest, CountingLoopWithIfAndJump) {
  // 0 params; 1: g0 += 1; 2: if g0 < 10 (false: +next=2); 3: jump -2; 4: return
  Image img;
  img.Add(spt::op::Parameters);
  img.Add(spt::op::Expression, {G(0), Int(1), O(Op::AddAssign)});
  // While the test holds, control falls through to the jump at 3, which goes back to 3 - 2 = 1.
  // When g0 reaches 10 the offset leads to 2 + 2 = 4.
  img.Add(spt::op::If, {G(0), Int(10), O(Op::Less)}, {}, /*next=*/2);
  img.Add(spt::op::Jump, {}, {}, /*next=*/-2);
  img.Add(spt::op::Return);
  AddScript("loop.spt", img);
  EXPECT_EQ(RunScript("loop.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(0), 10);
}

// The run loop computes `int variable <op> immediate` conditions and expressions itself; the
// same script run through the global command's handlers must end the same way.
TEST_F(RunLoopTest, IntFormStatementsRunAsTheGlobalCommandRunsThem) {
  // i is set to 5 once; the loop is 2 to 12. A pass adds 3 to g0 and takes 1 off i (+1 at
  // statement 3, -2 at 5), so after ten passes g0 is 30 and i is -5. i is 0 after the fifth pass,
  // and g2 misses that one.
  Image img;
  const int32_t i = img.Var(VT::Int, "i");
  img.Add(spt::op::Parameters);                                              // 0
  img.Add(spt::op::Expression, {Local(VT::Int, i), Int(5), O(Op::Assign)});  // 1
  img.Add(spt::op::Expression, {G(0), Int(3), O(Op::AddAssign)});            // 2
  // An assignment is an int: never true for BoolIf.
  img.Add(spt::op::BoolIf, {Local(VT::Int, i), Int(1), O(Op::AddAssign)}, {}, 2);  // 3
  img.Add(spt::op::Expression, {G(1), Int(111), O(Op::Assign)});                   // 4
  // ... but true for If while not zero.
  img.Add(spt::op::If, {Local(VT::Int, i), Int(2), O(Op::SubtractAssign)}, {}, 2);  // 5
  img.Add(spt::op::Expression, {G(2), Int(1), O(Op::AddAssign)});                   // 6
  img.Add(spt::op::IfAny, {Local(VT::Int, i), Int(100), O(Op::Greater)}, {}, 2);    // 7
  img.Add(spt::op::Expression, {G(2), Int(99), O(Op::Assign)});                     // 8
  img.Add(spt::op::Expression, {G(3), Int(1), O(Op::Assign)}, {}, 2);               // 9
  img.Add(spt::op::Expression, {G(3), Int(50), O(Op::Assign)});                     // 10
  img.Add(spt::op::If, {G(0), Int(30), O(Op::Less)}, {}, 2);                        // 11
  img.Add(spt::op::Jump, {}, {}, -10);                                              // 12
  img.Add(spt::op::Expression, {G(1), Local(VT::Int, i), O(Op::Assign)});           // 13
  img.Add(spt::op::Return);
  AddScript("forms.spt", img);
  for (const bool inlineForms : {true, false}) {
    SCOPED_TRACE(inlineForms);
    // g0 left at 30 would end the second run after a single pass.
    Runtime().globals.Reset();
    // Clearing the pointer sends the statements through the handlers. It is not set again, so the
    // inline pass has to come first.
    if (!inlineForms) Runtime().stockGlobalCommand = nullptr;
    EXPECT_EQ(RunScript("forms.spt"), ExecuteResult::Return);
    EXPECT_EQ(GlobalInt(0), 30);
    EXPECT_EQ(GlobalInt(1), -5);  // i ends at 5 - 10
    EXPECT_EQ(GlobalInt(2), 9);   // every pass but the one where i -= 2 gives 0
    EXPECT_EQ(GlobalInt(3), 1);
  }
}

// Offsets count from the switch at 1: key 1 goes to 2 (g1 = 10), key 2 to 4 (20), the default to 6
// (30), and with neither match nor default next = 7 leads to 8 (40).
TEST_F(RunLoopTest, SwitchTakesMatchOrLastDefaultOrNext) {
  struct {
    int32_t key;
    bool withDefault;
    int32_t expected;
  } cases[] = {{2, true, 20}, {9, true, 30}, {9, false, 40}, {1, false, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The same file name gets a new image in each case, so the loaded copy must go first.
    Runtime().scripts.Clear();
    Image img;
    img.Add(spt::op::Parameters);
    Statement& sw = img.Add(spt::op::Switch, {}, {{Int(c.key)}}, /*next=*/7);
    if (c.withDefault) sw.cases.push_back({0, 5, true});  // default before the match
    sw.cases.push_back({1, 1, false});
    sw.cases.push_back({2, 3, false});
    for (int32_t v : {10, 20, 30, 40}) {
      img.Add(spt::op::Expression, {G(1), Int(v), O(Op::Assign)});
      img.Add(spt::op::Return);
    }
    AddScript("switch.spt", img);
    RunScript("switch.spt");
    EXPECT_EQ(GlobalInt(1), c.expected);
  }
}

TEST_F(RunLoopTest, JumpToLabelAndUnhandledStatementsRunAsNext) {
  Image img;
  img.labels = {4};
  img.Add(spt::op::Parameters);
  img.Add(0x05);    // no statement: runs as Next
  img.Add(0x0700);  // a command class that is not built: Unhandled
  img.Add(spt::op::JumpToLabel, {}, {{Int(0)}});
  img.Add(spt::op::Expression, {G(0), Int(5), O(Op::Assign)});
  img.Add(spt::op::Return);
  AddScript("label.spt", img);
  RunScript("label.spt");
  EXPECT_EQ(GlobalInt(0), 5);
}

// Callee: (int a, int& b, string s) { b = a + 1; gs = s; return a * 2; }
Image Callee() {
  Image img;
  const int32_t a = img.Var(VT::Int, "a");
  const int32_t b = img.Var(VT::Int, "b", 1, /*isReference=*/1);
  const int32_t s = img.Var(VT::String, "s");
  img.Add(spt::op::Parameters, {Local(VT::Int, a), Local(VT::Int, b), Local(VT::String, s)});
  // Tokens are in postfix order: a and 1 are added, then the sum is assigned through b to the
  // caller's variable.
  img.Add(spt::op::Expression,
          {Local(VT::Int, b), Local(VT::Int, a), Int(1), O(Op::Add), O(Op::Assign)});
  img.Add(spt::op::Expression, {Global(VT::String, 0), Local(VT::String, s), O(Op::Assign)});
  img.Add(spt::op::Return, {}, {{Local(VT::Int, a), Int(2), O(Op::Multiply)}});
  return img;
}

TEST_F(RunLoopTest, CallBindsByValueAndByReferenceAndReturnsThroughTheQueue) {
  AddScript("Callee.spt", Callee());
  // Call "callee.spt" (no % in the name): name, skipped, a=20, b=&g1, s="hi";
  // PushResults; g2 = ResultInt
  Image img;
  img.Add(spt::op::Parameters);
  // a = 20 gives g1 = 20 + 1 = 21 through b and a return value of 20 * 2 = 40, which PushResults
  // must make available before ResultInt is read.
  img.Add(spt::op::Call, {}, {{Str("Callee.spt")}, {Int(0)}, {Int(20)}, {G(1)}, {Str("hi")}});
  img.Add(spt::op::PushResults);
  img.Add(spt::op::Expression, {G(2), Reg(spt::kind::ResultInt), O(Op::Assign)});
  img.Add(spt::op::Return);
  AddScript("main.spt", img);
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(1), 21);
  EXPECT_EQ(GlobalInt(2), 40);
  EXPECT_EQ(GlobalString(0), "hi");
  // The callee's locals were reset when it returned; its reference is unbound.
  Script* callee = Runtime().scripts.Find("callee.spt");
  // The script was added as "Callee.spt" and is found as "callee.spt", so the lookup ignores case.
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(*callee->Vars<VT::Int>()[0].elements[0], 0);
  EXPECT_EQ(callee->Vars<VT::Int>()[1].elements[0], nullptr);
}

TEST_F(RunLoopTest, CallAtFormatsTheNameAndSkipsFormatArguments) {
  AddScript("callee7.spt", Callee());
  // CallAt(start 1, "callee%d.spt", 7, skipped, a=3, b=&g1, s="x")
  Image img;
  img.Add(spt::op::Parameters);
  // Start 1 passes over the callee's Parameters statement, yet a, b and s are bound: 3 + 1 = 4
  // reaches g1. The 7 goes to the %d, and the place after it is skipped.
  img.Add(spt::op::CallAt, {},
          {{Int(1)}, {Str("callee%d.spt")}, {Int(7)}, {Int(0)}, {Int(3)}, {G(1)}, {Str("x")}});
  img.Add(spt::op::Return);
  AddScript("main.spt", img);
  RunScript("main.spt");
  EXPECT_EQ(GlobalInt(1), 4);
  EXPECT_EQ(GlobalString(0), "x");
}

TEST_F(RunLoopTest, MissingArgumentsBindResetValues) {
  AddScript("callee.spt", Callee());
  Image img;
  img.Add(spt::op::Parameters);
  // gs starts as "old" so that an empty string at the end can only come from the callee's copy of
  // its unset s.
  img.Add(spt::op::Expression, {Global(VT::String, 0), Str("old"), O(Op::Assign)});
  img.Add(spt::op::Call, {}, {{Str("callee.spt")}, {Int(0)}, {Int(5)}, {G(1)}});
  img.Add(spt::op::Return);
  AddScript("main.spt", img);
  RunScript("main.spt");
  EXPECT_EQ(GlobalString(0), "");
}

TEST_F(RunLoopTest, SwitchScriptUnwindsToTheTargetWithItsArguments) {
  // target(int n): g0 = n; return.  start: call mid; mid: switch to target(9) at position 0.
  Image target;
  const int32_t n = target.Var(VT::Int, "n");
  target.Add(spt::op::Parameters, {Local(VT::Int, n)});
  target.Add(spt::op::Expression, {G(0), Local(VT::Int, n), O(Op::Assign)});
  target.Add(spt::op::Return);
  AddScript("target.spt", target);
  Image mid;
  mid.unloadAfterCall = true;
  mid.Add(spt::op::Parameters);
  // The four arguments are the start position, the target's name, a skipped place and then n = 9.
  // The switch leaves both mid and start for good, which is why neither image ends in a Return.
  mid.Add(spt::op::SwitchScript, {}, {{Int(0)}, {Str("target.spt")}, {Int(0)}, {Int(9)}});
  mid.Add(spt::op::Expression, {G(3), Int(1), O(Op::Assign)});
  AddScript("mid.spt", mid);
  Image start;
  start.Add(spt::op::Parameters);
  start.Add(spt::op::Call, {}, {{Str("mid.spt")}, {Int(0)}});
  start.Add(spt::op::Expression, {G(3), Int(2), O(Op::Assign)});
  AddScript("start.spt", start);
  EXPECT_EQ(RunScript("start.spt"), ExecuteResult::Return);
  EXPECT_EQ(GlobalInt(0), 9);
  EXPECT_EQ(GlobalInt(3), 0);  // neither caller went on after the switch
  EXPECT_EQ(Runtime().pendingScript, nullptr);
  EXPECT_EQ(Runtime().scripts.Find("mid.spt"), nullptr);  // unloaded after the call left it
}

TEST_F(RunLoopTest, RunningFlagOffStopsEveryRunAndNotifiesOnce) {
  Image inner;
  inner.Add(spt::op::Parameters);
  inner.Add(spt::op::Expression, {G(0), Int(1), O(Op::Assign)});
  AddScript("inner.spt", inner);
  Image outer;
  outer.Add(spt::op::Parameters);
  outer.Add(spt::op::Call, {}, {{Str("inner.spt")}, {Int(0)}});
  outer.Add(spt::op::Expression, {G(1), Int(1), O(Op::Assign)});
  AddScript("outer.spt", outer);
  // With the flag raised before the run, not even the first assignment happens; the run ends with
  // Stop, and the debugger hears of one end.
  Runtime().quitRequest = true;
  EXPECT_EQ(RunScript("outer.spt"), ExecuteResult::Stop);
  EXPECT_EQ(GlobalInt(0), 0);
  EXPECT_EQ(GlobalInt(1), 0);
  EXPECT_EQ(debugger.ends, 1);
}

TEST_F(RunLoopTest, SleepUsesTheValueEvaluatedOnce) {
  // The argument takes a queued result; a second evaluation would find the queue empty.
  Image img;
  img.Add(spt::op::Parameters);
  img.Add(spt::op::Expression, {G(0), Int(1), O(Op::Assign)});
  img.Add(spt::op::PushResults);
  img.Add(spt::op::Sleep, {}, {{Reg(spt::kind::ResultInt)}});
  img.Add(spt::op::Return);
  AddScript("sleep.spt", img);
  EXPECT_EQ(RunScript("sleep.spt"), ExecuteResult::Return);
  EXPECT_EQ(Runtime().stateStack.Size(), 0u);
}

TEST_F(RunLoopTest, UnloadingAScriptUnbindsGlobalReferencesIntoIt) {
  // The callee binds the global reference gref to its own local and is unloaded after the call.
  Image callee;
  callee.unloadAfterCall = true;
  const int32_t local = callee.Var(VT::Int, "local");
  callee.Add(spt::op::Parameters);
  // Index 4 is gref. Once binder.spt is unloaded its local is gone, so the reference must be null
  // rather than point at freed storage.
  callee.Add(spt::op::Expression,
             {Global(VT::Int, 4), Local(VT::Int, local), O(Op::BindReference)});
  AddScript("binder.spt", callee);
  Image main;
  main.Add(spt::op::Parameters);
  main.Add(spt::op::Call, {}, {{Str("binder.spt")}, {Int(0)}});
  AddScript("main.spt", main);
  RunScript("main.spt");
  EXPECT_EQ(Runtime().scripts.Find("binder.spt"), nullptr);
  EXPECT_EQ(Runtime().globals.Vars<VT::Int>()[4].elements[0], nullptr);
}

// Script k calls script k + 1 until `last`, which returns.
void AddCallChain(ScriptTest& t, int last, MemorySource& source) {
  // The loop includes last, so last = 256 makes 257 scripts, s0 to s256, and as many nested runs.
  for (int k = 0; k <= last; ++k) {
    Image img;
    img.Add(spt::op::Parameters);
    if (k < last)
      img.Add(spt::op::Call, {}, {{Str("s" + std::to_string(k + 1) + ".spt")}, {Int(0)}});
    img.Add(spt::op::Return);
    source.files["s" + std::to_string(k) + ".spt"] = Build(img);
  }
  (void)t;
}

TEST_F(RunLoopTest, TwoHundredFiftySevenNestedRunsAreAllowed) {
  AddCallChain(*this, 256, source);
  EXPECT_EQ(RunScript("s0.spt"), ExecuteResult::Return);
}

using RunLoopDeathTest = RunLoopTest;

TEST_F(RunLoopDeathTest, TheTwoHundredFiftyEighthRunOverflowsTheCallStack) {
  AddCallChain(*this, 257, source);
  // If the overflow did not end the process, exit(0) would, and the expected code 255 would not
  // match.
  EXPECT_EXIT(
      {
        RunScript("s0.spt");
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), RuntimeErrorFired("スタックオーバーフロー(CallStack)"));
  // The report names the overflow and lists the whole stack, outermost first.
  std::ifstream f(folder / "Debug" / "err.txt", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  const std::string report = text.str();
  EXPECT_NE(report.find(os::Utf8ToCp932Lossy("スタックオーバーフロー(CallStack)")),
            std::string::npos);
  const size_t stack = report.find(os::Utf8ToCp932Lossy("□Call Stack Info"));
  ASSERT_NE(stack, std::string::npos);
  // The search starts at the heading because the message above it may name a script as well.
  EXPECT_LT(report.find("s0.spt", stack), report.find("s256.spt", stack));
  // s257 is the run that did not fit: it was never put on the stack and so is not listed.
  EXPECT_EQ(report.find("s257.spt"), std::string::npos);
}

// The message is the one for recursion and not the stack overflow, so the repeat is caught at the
// call itself and not by the depth limit.
TEST_F(RunLoopDeathTest, RecursiveCallIsFatal) {
  Image img;
  img.Add(spt::op::Parameters);
  img.Add(spt::op::Call, {}, {{Str("self.spt")}, {Int(0)}});
  AddScript("self.spt", img);
  EXPECT_EXIT(RunScript("self.spt"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("関数の再帰呼び出しはサポートされていません。"));
}

// Callee() has four statements, 0 to 3, so 99 cannot be a start position; the message names the
// script and the position.
TEST_F(RunLoopDeathTest, DynamicPositionOutsideTheScriptIsFatal) {
  AddScript("callee.spt", Callee());
  Image img;
  img.Add(spt::op::Parameters);
  img.Add(spt::op::CallAt, {}, {{Int(99)}, {Str("callee.spt")}, {Int(0)}});
  AddScript("main.spt", img);
  EXPECT_EXIT(RunScript("main.spt"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("関数[ callee.spt ]の文の位置 99 は範囲外です。"));
}

}  // namespace
