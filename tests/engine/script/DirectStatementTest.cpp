#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/Command.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "tests/engine/script/ScriptTestFixture.h"

namespace {

using namespace testimage;
using VT = ValueType;

// A command of class 7 whose one statement writes two int variables: through the command
// table it writes its own mark into both; its direct form (registered for `served`) writes
// 100 + the number of direct runs so far, so that a test sees which way each run went.
class PairCommand : public Command {
 public:
  explicit PairCommand(int32_t mark) : mark_(mark) {}
  ExecuteResult Execute(Script& s) override {
    Begin(s);
    ++tableRuns;
    SetIntArg(0, mark_);
    SetIntArg(1, mark_);
    return ExecuteResult::Next;
  }
  static void Direct(void* const* elements) {
    ++directRuns;
    *static_cast<int32_t*>(elements[0]) = 100 + directRuns;
    *static_cast<int32_t*>(elements[1]) = 100 + directRuns;
  }
  static constexpr int32_t kPair = 0x702;
  static inline int directRuns = 0;
  int tableRuns = 0;

 private:
  int32_t mark_;
};

class DirectStatementTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    PairCommand::directRuns = 0;
    Declarations globals;
    globals[0].push_back({"g0"});
    globals[0].push_back({"g1"});
    globals[0].push_back({"n"});
    SetGlobals(globals);
    Runtime().SetCommand(7, &served);
    Runtime().SetDirectStatement(
        {PairCommand::kPair, &PairCommand::Direct, {VT::Int, VT::Int}, &served});
  }
  void TearDown() override {
    Runtime().SetCommand(7, nullptr);
    ScriptTest::TearDown();
  }

  // n = 1, then `pair(first, second)` three times in a loop counted by n, then return.
  void AddLoop(const std::string& name, const std::vector<ExpressionToken>& first,
               const std::vector<ExpressionToken>& second) {
    Image img;
    img.Add(spt::op::Parameters);
    img.Add(spt::op::Expression, {Global(VT::Int, 2), Int(1), O(Op::Assign)});
    img.Add(PairCommand::kPair, {}, {first, second});
    img.Add(spt::op::Expression, {Global(VT::Int, 2), Int(1), O(Op::AddAssign)});
    img.Add(spt::op::If, {Global(VT::Int, 2), Int(3), O(Op::LessEqual)}, {}, /*next=*/2);
    img.Add(spt::op::Jump, {}, {}, /*next=*/-3);
    img.Add(spt::op::Return);
    AddScript(name, img);
  }

  PairCommand served{7};
};

// Two int variables: every run takes the direct form, from the loop's first turn (entered from
// the run loop's fast statements) to its last.
TEST_F(DirectStatementTest, OwningVariablesAreServedDirectly) {
  AddLoop("pair.spt", {Global(VT::Int, 0)}, {Global(VT::Int, 1)});
  ASSERT_EQ(RunScript("pair.spt"), ExecuteResult::Return);
  EXPECT_EQ(PairCommand::directRuns, 3);
  EXPECT_EQ(served.tableRuns, 0);
  EXPECT_EQ(GlobalInt(0), 103);
  EXPECT_EQ(GlobalInt(1), 103);
}

// Where the direct form does not fit, or may not be taken, the statement goes through the
// command table: arguments that are no owning int variables, compiled forms off, and a command
// installed in place of the one the form came with after the script was loaded (the loaded
// script's forms must not call the old command's direct form).
TEST_F(DirectStatementTest, OtherwiseTheCommandTableServesIt) {
  struct Case {
    const char* what;
    std::vector<ExpressionToken> first;
    bool compiled;
    bool replaced;
    int32_t written;
  };
  const Case cases[] = {
      {"an immediate argument", {Int(5)}, true, false, 7},
      {"a computed argument", {Global(VT::Int, 0), Int(1), O(Op::Add)}, true, false, 7},
      {"compiled forms off", {Global(VT::Int, 0)}, false, false, 7},
      {"another command installed", {Global(VT::Int, 0)}, true, true, 9},
  };
  int loaded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PairCommand other{9};
    Runtime().SetCommand(7, &served);
    served.tableRuns = 0;
    PairCommand::directRuns = 0;
    Runtime().globals.Reset();
    Runtime().compiledForms = c.compiled;
    const std::string name = "pair" + std::to_string(loaded++) + ".spt";
    AddLoop(name, c.first, {Global(VT::Int, 1)});
    ASSERT_NE(Runtime().scripts.Load(name), nullptr);
    if (c.replaced) Runtime().SetCommand(7, &other);
    ASSERT_EQ(RunScript(name), ExecuteResult::Return);
    EXPECT_EQ(PairCommand::directRuns, 0);
    EXPECT_EQ(served.tableRuns + other.tableRuns, 3);
    EXPECT_EQ(GlobalInt(1), c.written);
    Runtime().SetCommand(7, &served);
  }
  Runtime().compiledForms = true;
}

}  // namespace
