/*
 * Runs short scripts through the engine and checks what the number, choice, conversion, debug
 * message and program launch statements leave behind. RunRows pairs a piece of source with the
 * state expected afterwards, such as RI=3 for the int result or i=5 for a global. RunSource runs a
 * script whose effects are then read with Find, from the runtime or from the fixture's launcher.
 * Tests that swap the debugger or the game folder undo the swap before they end, since the runtime
 * and the resolver would otherwise keep it. Fatal errors are checked in a child process by exit
 * code and message.
 */
#include "platform/os/PathResolver.h"
#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/support/DeathMessage.h"

namespace {

using MathStatementsTest = AssembledScriptTest;

TEST_F(MathStatementsTest, RandomCoversItsBoundsAndNothingElse) {
  RunRows({{"Random(3, 3)", "RI=3"}});
  // Five hundred draws of Random(5, 1) into a histogram.
  RunSource(
      "i = 0\n"
      "while (i < 500) {\n"
      "  Random(5, 1)\n"
      "  PushResults\n"
      "  a[ResultInt] += 1\n"
      "  i += 1\n"
      "}\n");
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 0), 0);
  // Five values share 500 draws, so about 100 fall on each; asking for more than 50 leaves room
  // for an uneven spread.
  for (int v = 1; v <= 5; ++v) EXPECT_GT(*Find<spt::ValueType::Int>("a", v), 50) << v;
  EXPECT_EQ(*Find<spt::ValueType::Int>("a", 6), 0);
}

// The maximum is the first argument. The largest possible result is -2147483648 + 32767 =
// -2147450881, one below the limit in the check.
TEST_F(MathStatementsTest, RandomOverTheWholeIntRangeNeverOverflows) {
  // The span 2^32 does not fit an int; the generator's 0..32767 is added to the minimum.
  RunRows({{"Random(2147483647, -2147483648)\nPushResults\nr = ResultInt\nok = r < -2147450880",
            "ok=1"}});
}

// With seed 1 these are the first values of rand() in the Windows C runtime, so a different
// generator formula would show at once.
TEST_F(MathStatementsTest, GeneratorReproducesTheClassicSequence) {
  ScriptRandom random;
  random.Seed(1);
  EXPECT_EQ(random.Next(), 41);
  EXPECT_EQ(random.Next(), 18467);
  EXPECT_EQ(random.Next(), 6334);
}

// Abs(-2147483648) stays as it is, because +2147483648 does not fit a 32-bit int.
TEST_F(MathStatementsTest, FloatFunctionsAndAbs) {
  RunRows({
      {"Sin(1.5707964)", "RF=1"},
      {"Cos(0.0)", "RF=1"},
      {"Tan(0.7853982)", "RF=1"},
      {"Sqrt(2.25)", "RF=1.5"},
      {"Pow(2.0, 10.0)", "RF=1024"},
      {"FAbs(-2.5)", "RF=2.5"},
      {"ASin(1.0)", "RF=1.5707964"},
      {"ACos(1.0)", "RF=0"},
      {"ATan(1.0)", "RF=0.7853982"},
      {"Abs(-7)", "RI=7"},
      {"Abs(-2147483648)", "RI=-2147483648"},
      // An int argument has no float value: sqrt(0). (The assembler refuses it by name.)
      {"Sqrt args(4)", "RF=0"},
  });
  // NaN equals nothing, itself included, so this result is tested with isnan instead of a row's
  // expected value.
  RunSource("Sqrt(-1.0)");
  EXPECT_TRUE(std::isnan(Runtime().stateStack.current.resultFloat));
}

// Both bounds are compared with the value as it came in: with low 10 and high 5, 1 becomes 10 and
// is not then cut to 5. A bool is left alone, or Min with false would have cleared ok.
TEST_F(MathStatementsTest, ClampMaxMinWriteTheirFirstArgument) {
  RunRows({
      {"i = 7\nClamp(i, 0, 5)", "i=5"},
      {"i = -2\nClamp(i, 0, 5)", "i=0"},
      {"i = 3\nClamp(i, 0, 5)", "i=3"},
      // Low above high with a value outside both: the high bound is written last.
      {"i = 20\nClamp(i, 10, 5)", "i=5"},
      {"i = 1\nClamp(i, 10, 5)", "i=10"},
      {"f = 2.5\nClamp(f, 0.0, 1.0)", "f=1"},
      {"f = -2.5\nClamp(f, 0.0, 1.0)", "f=0"},
      {"i = 3\nMax(i, 9)", "i=9"},
      {"i = 30\nMax(i, 9)", "i=30"},
      {"f = 1.0\nMax(f, 1.5)", "f=1.5"},
      {"i = 3\nMin(i, 9)", "i=3"},
      {"i = 30\nMin(i, 9)", "i=9"},
      {"f = 1.0\nMin(f, 0.5)", "f=0.5"},
      {"ok = true\nMax args(ok, false)\nMin args(ok, false)", "ok=1"},
  });
}

// The Select statements give their third argument when the first two are equal, otherwise the
// fourth. The last two arguments of InRange say whether the low and the high bound count as
// inside, so 5 in 5..10 passes only with the first flag set.
TEST_F(MathStatementsTest, SelectIsOneOfAndInRange) {
  RunRows({
      {"SelectInt(2, 2, 10, 20)", "RI=10"},
      {"SelectInt(2, 3, 10, 20)", "RI=20"},
      {"s = \"ab\"\nSelectString(s, \"ab\", \"yes\", \"no\")", "RSTR=yes"},
      {"SelectString(true, false, \"yes\", \"no\")", "RSTR=no"},
      {"SelectFloat(1.5, 1.5, 0.25, 0.5)", "RF=0.25"},
      {"SelectBool(true, true, false, true)", "RS=0"},
      // A second argument of another type is read in the first one's type (its int is 0).
      {"SelectInt(0, 0.0, 1, 2)", "RI=1"},
      {"IsOneOf(4, 1, 2, 4)", "RS=1"},
      {"IsOneOf(4, 1, 2, 3)", "RS=0"},
      {"IsOneOf(4)", "RS=0"},
      {"IsOneOf(\"b\", \"a\", \"b\")", "RS=1"},
      {"InRange(5, 5, 10, true, true)", "RS=1"},
      {"InRange(5, 5, 10, false, true)", "RS=0"},
      {"InRange(10, 5, 10, true, true)", "RS=1"},
      {"InRange(10, 5, 10, true, false)", "RS=0"},
      {"InRange2(7.5, 5.0, 10.0, false, false)", "RS=1"},
      {"InRange args(\"x\", 5, 10, true, true)", "RS=0"},
  });
}

// Text is read as far as it makes a number, after leading blanks, and an int too large stops at
// 2147483647. A value already of the target type is not passed through: ToInt(5) gives 0. Floats
// become text with six significant digits, which turns 1234567.0 into 1.23457e+06.
TEST_F(MathStatementsTest, Conversions) {
  RunRows({
      {"ToInt(-2.7)", "RI=-2"},
      {"ToInt(\"12abc\")", "RI=12"},
      {"ToInt(\"  -34\")", "RI=-34"},
      {"ToInt(\"x1\")", "RI=0"},
      {"ToInt(\"99999999999\")", "RI=2147483647"},
      {"ToInt(5)", "RI=0"},
      {"ToFloat(3)", "RF=3"},
      {"ToFloat(\" 2.5e1x\")", "RF=25"},
      {"ToFloat(\"-.5\")", "RF=-0.5"},
      {"ToFloat(1.5)", "RF=0"},
      {"ToString(-12)", "RSTR=-12"},
      {"ToString(1.5)", "RSTR=1.5"},
      {"ToString(100.0)", "RSTR=100"},
      {"ToString(0.1)", "RSTR=0.1"},
      {"ToString(1234567.0)", "RSTR=1.23457e+06"},
      {"ToString args(\"x\")", "RSTR="},
  });
}

// Records the debugger's messages and step state.
class MessageDebugger : public ScriptDebugger {
 public:
  struct Message {
    std::string name, text;
    int32_t line, level;
  };
  std::vector<Message> messages;
  DebugStepState state = DebugStepState::Run;
  void AddMessage(std::string_view name, std::string_view text, int32_t line,
                  int32_t level) override {
    messages.push_back({std::string(name), std::string(text), line, level});
  }
  void SetStepState(DebugStepState s) override { state = s; }
};

TEST_F(MathStatementsTest, DebugMessagesFormatOnlyWithArgumentsAndObeyTheSwitch) {
  MessageDebugger debugger;
  Runtime().debugger = &debugger;
  RunSource(
      "LogMessage(\"100%d\")\n"
      "LogMessage(\"n=%d\", 5)\n"
      "LogMessageLevel(3, \"lv\")\n"
      "LogMessageLevel(2, \"%s!\", \"x\")\n");
  ASSERT_EQ(debugger.messages.size(), 4u);
  EXPECT_EQ(debugger.messages[0].text, "100%d");
  EXPECT_EQ(debugger.messages[0].level, 0);
  EXPECT_EQ(debugger.messages[0].name, "main.spt");
  EXPECT_EQ(debugger.messages[1].text, "n=5");
  EXPECT_EQ(debugger.messages[2].text, "lv");
  EXPECT_EQ(debugger.messages[2].level, 3);
  EXPECT_EQ(debugger.messages[3].text, "x!");
  EXPECT_EQ(debugger.messages[1].line + 1, debugger.messages[2].line);

  // The switch silences messages but not BreakPoint, which still pauses the debugger and turns
  // stepping on.
  Statements().debugOutputEnabled = false;
  RunSource("LogMessage(\"hidden\")\nBreakPoint");
  EXPECT_EQ(debugger.messages.size(), 4u);
  EXPECT_EQ(debugger.state, DebugStepState::Paused);
  EXPECT_TRUE(Runtime().debugStepEnabled);
  Runtime().debugger = &this->debugger;
}

TEST_F(MathStatementsTest, RunProgramStartsTheFormattedPathWithoutArguments) {
  // The program's path starts in the game folder, though it names nothing there.
  os::PathResolver::Instance().SetGameFolder("/no/such/game");
  RunSource("RunProgram(\"tools/%s.sh\", \"setup\")");
  // The resolver is shared by the whole process, so a folder left set would reach later tests.
  os::PathResolver::Instance().SetGameFolder({});
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].program, "/no/such/game/tools/setup.sh");
  EXPECT_TRUE(launcher.requests[0].arguments.empty());
}

TEST_F(MathStatementsTest, RunProgramWaitRunsAgainUntilTheProgramEnds) {
  // The program never ends while the loop counts: the statement stays on itself, its argument
  // (with its side effect) evaluated once.
  launcher.childrenEnded = false;
  Assemble("main.spt", "RunProgramWait(\"p%d\", i++)\nr = 1\n");
  Script* s = Runtime().scripts.Load("main.spt");
  ASSERT_TRUE(Runtime().callStack.Push(s));
  // Dispatching position 1, the wait statement, by hand avoids the run loop, which would not come
  // back while the program has not ended.
  s->current = 1;
  for (int run = 0; run < 3; ++run) EXPECT_EQ(s->DispatchCommand(), ExecuteResult::Stay);
  EXPECT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(*Find<spt::ValueType::Int>("i", 0), 1);
  Runtime().callStack.clear();
  // A program that has ended: the second run finishes and the statement after it runs.
  launcher.childrenEnded = true;
  // i is already 1 from the first half; without the reset it would end at 2.
  Runtime().globals.Reset();
  RunSource("RunProgramWait(\"p%d\", i++)\nr = 1\n");
  EXPECT_EQ(*Find<spt::ValueType::Int>("r", 0), 1);
  EXPECT_EQ(*Find<spt::ValueType::Int>("i", 0), 1);
  EXPECT_EQ(launcher.requests.size(), 2u);
}

using MathStatementsDeathTest = MathStatementsTest;

TEST_F(MathStatementsDeathTest, RandomWithMaxBelowMinAndAProgramThatCannotStartAreFatal) {
  EXPECT_EXIT(RunSource("Random(1, 5)"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("引数の値が不正です Max = 1 Min = 5"));
  launcher.succeed = false;
  EXPECT_EXIT(RunSource("RunProgram(\"missing\")"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("missing は実行できませんでした。"));
}

}  // namespace
