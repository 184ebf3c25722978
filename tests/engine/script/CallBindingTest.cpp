// Values passed to a called or switched-to script function reach its parameters, for every
// by-value type, also when the caller's own locals are reset by the switch.
#include "tests/engine/script/AssembledScriptTest.h"

namespace {

class CallBindingTest : public AssembledScriptTest {
 protected:
  int32_t& pos() { return *Find<spt::ValueType::Int>("pos", 0); }
};

// target(rect q, point p, int n, string w): the parameters into globals.
constexpr const char* kTarget =
    "param rect q\nparam point p\nparam int n\nparam string w\n"
    "r = q.left + q.top + q.right + q.bottom\ni = p.x\nj = p.y\nk = n\ns = w\n";

// The passing script's locals: q = (1, 2, 3, 4), p = (5, 6), n = 7, w = "w".
constexpr const char* kLocals =
    "rect q\npoint p\nint n\nstring w\n"
    "q.left = 1\nq.top = 2\nq.right = 3\nq.bottom = 4\np.x = 5\np.y = 6\nn = 7\nw = \"w\"\n";

TEST_F(CallBindingTest, EveryValueTypeArrivesByCallAndBySwitch) {
  struct Case {
    const char* name;
    const char* pass;   // the statement that passes the locals to target.spt
    const char* after;  // a call returns to the passing script, a switch never does
  } cases[] = {
      {"call", "call(\"target.spt\")(q, p, n, w)\n", "pos=1"},
      {"switch", "switchscript(0, \"target.spt\")(q, p, n, w)\n", "pos=0"},
      {"switch at a line", "switchscriptatline(0, \"target.spt\")(q, p, n, w)\n", "pos=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime().scripts.Clear();
    Assemble("target.spt", kTarget);
    // The passing script is called, so that a switch unwinds (and resets) it first.
    Assemble("passer.spt", std::string(kLocals) + c.pass + "pos = 1\n");
    pos() = 0;
    EXPECT_EQ(RunSource("call(\"passer.spt\")()\n"), ExecuteResult::Return);
    Expect(std::string("r=10 i=5 j=6 k=7 s=w ") + c.after);
  }
}

// A script that switches to itself keeps the values it passes, though its run ends (and its
// locals are reset) before it starts again.
TEST_F(CallBindingTest, ASwitchToTheRunningScriptKeepsItsArguments) {
  Assemble("again.spt",
           "param rect q\nparam point p\nparam int n\nrect spare\n"
           "spare.left = spare.left + 1\n"
           "if (n < 3) {\n"
           "  q.left += 10\n  p.y += 2\n"
           "  switchscript(0, \"again.spt\")(q, p, n + 1)\n"
           "}\n"
           "r = q.left\nj = p.y\nk = n\ni = spare.left\n");
  EXPECT_EQ(RunSource("rect q\npoint p\nq.left = 1\np.y = 1\ncall(\"again.spt\")(q, p, 0)\n"),
            ExecuteResult::Return);
  // Three switches: q.left 1 + 30, p.y 1 + 6, n 3; the other local starts afresh each time.
  Expect("r=31 j=7 k=3 i=1");
}

}  // namespace
