#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/script/AssembledScriptTest.h"

// Every script below runs twice: with the compiled forms (expressions and arguments compiled at
// load, statements the run loop runs itself) and through the evaluator and the command table
// alone. Both runs must leave the same globals, result registers and debugger messages, and the
// same runtime error report when the script fails.

namespace {

// Everything a run can leave behind that a script can see.
struct Outcome {
  std::vector<int32_t> ints;
  std::vector<uint32_t> bools;   // the whole cell
  std::vector<uint32_t> floats;  // bits
  std::vector<std::string> strings;
  int32_t resultInt = 0;
  bool resultStatus = false;
  uint32_t resultFloat = 0;
  std::string resultString;
  std::vector<std::string> messages;
  ExecuteResult result = ExecuteResult::Next;
  bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o) {
  std::ostringstream out;
  out << "ints";
  for (int32_t v : o.ints) out << ' ' << v;
  out << "\nbools";
  for (uint32_t v : o.bools) out << ' ' << v;
  out << "\nfloats";
  for (uint32_t v : o.floats) out << ' ' << std::bit_cast<float>(v);
  out << "\nstrings";
  for (const auto& v : o.strings) out << " '" << v << "'";
  out << "\nresults " << o.resultInt << ' ' << o.resultStatus << ' '
      << std::bit_cast<float>(o.resultFloat) << " '" << o.resultString << "'\nmessages "
      << o.messages.size() << "\nresult " << static_cast<int>(o.result);
  return out.str();
}

class CompiledFormsTest : public AssembledScriptTest {
 protected:
  // Runs main.spt (with the other scripts assembled) in one mode from reset globals.
  Outcome RunIn(bool compiled, const std::string& main) {
    Runtime().scripts.Clear();
    Runtime().globals.Reset();
    Runtime().stateStack.Clear();
    Runtime().stateStack.current = StateRecord{};
    Runtime().compiledForms = compiled;
    debugger.rows.clear();
    Assemble("main.spt", main);
    Outcome o;
    o.result = RunScript("main.spt");
    for (auto& v : Runtime().globals.Vars<spt::ValueType::Int>())
      for (int32_t* e : v.elements) o.ints.push_back(*e);
    for (auto& v : Runtime().globals.Vars<spt::ValueType::Bool>())
      for (BoolCell* e : v.elements) o.bools.push_back(e->cell);
    for (auto& v : Runtime().globals.Vars<spt::ValueType::Float>())
      for (float* e : v.elements) o.floats.push_back(std::bit_cast<uint32_t>(*e));
    for (auto& v : Runtime().globals.Vars<spt::ValueType::String>())
      for (std::string* e : v.elements) o.strings.push_back(*e);
    const StateRecord& r = Runtime().stateStack.current;
    o.resultInt = r.resultInt;
    o.resultStatus = r.resultStatus;
    o.resultFloat = std::bit_cast<uint32_t>(r.resultFloat);
    o.resultString = r.resultString;
    for (const auto& row : debugger.rows)
      o.messages.push_back(row.name + ":" + row.text + ":" + std::to_string(row.line));
    return o;
  }

  // Both modes, compared; `compiledStatements` of main.spt must run compiled.
  void ExpectSameOutcome(const std::string& main, int compiledStatements) {
    SCOPED_TRACE(main);
    const Outcome general = RunIn(false, main);
    const Outcome compiled = RunIn(true, main);
    EXPECT_EQ(compiled, general) << "compiled:\n"
                                 << Describe(compiled) << "\nevaluator:\n"
                                 << Describe(general);
    Script* script = Runtime().scripts.Find("main.spt");
    ASSERT_NE(script, nullptr);
    int runs = 0;
    for (int32_t i = 0; i < script->StatementCount(); ++i) runs += script->RunsCompiled(i);
    EXPECT_GE(runs, compiledStatements) << "statements the run loop runs itself";
  }

  std::string ErrorReport() {
    std::ifstream f(folder / "Debug" / "err.txt", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
  }
};

TEST_F(CompiledFormsTest, ArithmeticConversionsAndComparisons) {
  const char* scripts[] = {
      // int and float operands in every order, truncation, wrapping, shifts and bit operators
      "f = 2.5\ni = 7\nj = i * f\nk = f * i\nf = i / 2.0 + f\nn = i % 3\ni -= 3 * 2\n"
      "r = i << 3 >> 1\npos = (i & 6) | (n ^ 5)\nk = 2147483647 + i\nj = -2147483647 - 2\n"
      "j = j / -1\nf = f - i * 0.25\nfa[1] = 1e30\nk = fa[1]\nfa[2] = -1e30 * 10\n"
      "n = fa[2]\nfa[3] = 7 / 2\nr <<= 33\npos >>= 1\npos %= 3\n",
      // comparisons across types (an int against a float truncates it, a float against an int
      // is exact), equality with bools, logic with truth below 1
      "i = 3\nf = 3.5\nok = i < f\nba[0] = f > i\nba[1] = i == f\nba[2] = f != i\n"
      "ba[3] = i >= 3.99\nok = 0.5 && 1\nr = ok\nok = 2 || 0\nn = ok\nok = !f\nk = !0\n"
      "ba[0] = ba[1] == i\nba[1] = 2 == true\nba[2] = 0.5 == true\nba[3] = true == 0.5\n"
      "f = 16777217\nok = f == 16777217\nj = ok\n",
      // assignments between bools, ints and floats, increments, compound assignment results
      "ok = 3\nba[0] = 0.99\nba[1] = -1\nf = ok\ni = ba[0]\nj = true\nk = 0\nk++\nk++\nk--\n"
      "n = (i += 2) * 3\nr = (f += 1.5) * 2\nfa[0] = (j = 9)\npos = i = j = 4\n",
      // a local's and a global's value under each int operator with an immediate, wrapping
      "int x\nx = -7\ni = x + 2147483647\nj = x - 2147483647\nk = x * 1000000007\n"
      "n = x << 33\nr = x >> 1\na[1] = x & 6\na[2] = x | 8\na[3] = x ^ 5\npos = 9\n"
      "a[4] = pos + 1\na[5] = pos * -3\na[6] = pos << 31\na[7] = pos ^ -1\nx += 10\n"
      "x <<= 2\nx ^= 3\nx |= 64\nx &= 127\nx >>= 1\nx -= 5\nx *= -2\na[8] = x\n",
      // an int variable added to and taken from an int variable (locals, globals, itself),
      // wrapping, and as a loop's body
      "int x, y\nx = 2147483647\ny = 5\nx += y\ni = x\nx -= y\nj = x\nk = -2147483648\n"
      "k -= y\nn = 7\nn += n\nn -= k\nr += x\ny -= y\npos = y\n"
      "while (y < 100) {\n  r += y\n  x -= pos\n  y++\n}\na[1] = x\n",
  };
  for (const char* main : scripts) ExpectSameOutcome(main, 10);
}

TEST_F(CompiledFormsTest, SubscriptsOfLocalAndGlobalArrays) {
  ExpectSameOutcome(
      "int g[4][3], v[5], t\nfloat w[3]\nbool flags[2]\n"
      "i = 0\nwhile (i < 12) {\n  g[i / 3][i % 3] = i * i\n  i += 1\n}\n"
      "j = g[2][1] + g[3][2]\nv[g[0][2] - 3] = 5\nt = v[1] + v[3]\n"
      "a[t % 10] = 11\nb[a[t % 10] - 3] += 4\nf = 1.9\nk = a[f]\nok = true\nn = b[ok]\n"
      "w[2] = g[3][2] * 0.5\nfa[3] = w[2]\nflags[1] = g[1][1]\nba[2] = flags[1]\n"
      "idx[9] = g[3][2]\nout[idx[9] % 10] = v[1]++\nbig[1999] = g[0][0] - 1\n",
      12);
}

TEST_F(CompiledFormsTest, LoopsAndEveryConditionStatement) {
  ExpectSameOutcome(
      "int x, y\nfloat z\n"
      "while (x < 50) {\n  x += 3\n  if (x % 2 == 0) {\n    continue\n  }\n  y += x\n"
      "  if (y > 200) {\n    break\n  }\n}\n"
      "z = 0.5\nif (z) {\n  i = 1\n}\nok = true\nif (ok) {\n  j = 1\n}\n"
      "BoolIf expr(y) -> +2\nk = 1\nBoolIf expr(y > 10) -> +2\nn = 1\n"
      "ba[0] = true\nIfAny expr(ba[0]) -> +2\nr = 1\n"
      "IfAny expr(x -= 40) -> +2\npos = 1\nIf expr(x = 0) -> +2\npos += 10\n",
      15);
}

// Int variables compared with int variables (locals, globals, both) and immediates, each
// comparison also negated, under every condition statement, at the ends of the int range.
TEST_F(CompiledFormsTest, IntVariablesComparedWithVariablesAndImmediates) {
  ExpectSameOutcome(
      "int x, y, z\nx = -2147483648\ny = 2147483647\nz = -2147483648\ni = 5\nj = 5\n"
      "if (x < y) {\n  r += 1\n}\nif (x > y) {\n  r += 2\n}\nif (y >= x) {\n  r += 4\n}\n"
      "if (x <= z) {\n  r += 8\n}\nif (x == z) {\n  r += 16\n}\nif (x != z) {\n  r += 32\n}\n"
      "if (i == j) {\n  k += 1\n}\nif (i < j) {\n  k += 2\n}\nif (i >= j) {\n  k += 4\n}\n"
      "if (x < i) {\n  k += 8\n}\nif (j > y) {\n  k += 16\n}\nif (i <= x) {\n  k += 32\n}\n"
      "if (j < 6) goto one\nk += 64\none:\nif (j != 5) goto two\nk += 128\ntwo:\n"
      "if (x > y) goto three\nk += 256\nthree:\nunless (y >= -2147483648) goto four\n"
      "k += 512\nfour:\n"
      "IfAny expr(i <= j) -> +2\nn += 1\nBoolIf expr(x != z) -> +2\nn += 2\n"
      "If expr(y > i) -> +2\nn += 4\nBoolIf expr(i == 5) -> +2\nn += 8\n"
      "If expr(x = 7) -> +2\nn += 16\nIfAny expr(i -= 5) -> +2\nn += 32\n"
      "pos = x\nout[1] = y\nout[2] = z\n",
      40);
}

// Loops as they are written: tested after the step or before the body (while, and for with
// `++`), bounds in variables or immediates, locals and globals (a bare array is its first
// element), counting up, down and across the end of the int range, loops long enough to pass the
// points where the requests are looked at, and steps tested against themselves or through
// references (which run as they are written).
TEST_F(CompiledFormsTest, CountingLoopsOfEveryShape) {
  Assemble("count.spt", "param ref int p\nparam int q\nwhile (p < q) {\n  p += 2\n}\nreturn p\n");
  ExpectSameOutcome(
      "int c, m, t, v\nm = 37\nwhile (c < m) {\n  c++\n}\nagain:\nt += 3\n"
      "unless (t >= m) goto again\ni = 0\nn = 1000\nwhile (i < n) {\n  i += 1\n}\n"
      "j = 2000\ndown:\nj -= 7\nunless (j <= n) goto down\nk = 2147483640\n"
      "while (k > 0) {\n  k += 3\n}\npos = 10\nwhile (pos != 0) {\n  pos--\n}\n"
      "a = 0\nwhile (a < i) {\n  a++\n  b += 2\n}\nr = 0\nsweep:\nr++\nif (r < 100) goto sweep\n"
      "out = 5\nwhile (out < 9) {\n  out += 1\n}\nidx = 3\nback:\nidx -= -2147483648\n"
      "unless (idx == idx) goto back\nwhile (v <= 40) {\n  v++\n  if (v == 20) {\n    break\n  "
      "}\n}\n"
      "call(\"count.spt\")(v, 29)\nout[1] = v\ncall(\"count.spt\")(j, 21)\nPushResults\n"
      "out[2] = ResultInt\nm = 5\nup:\nm++\nunless (m >= c) goto up\nout[3] = m\n",
      30);
}

TEST_F(CompiledFormsTest, CallsParametersAndReturnedValues) {
  Assemble("add.spt", "param int p, q, r2\nint unused[50]\nreturn p + q * r2\n");
  Assemble("half.spt", "param float p\nreturn p / 2\n");
  Assemble("flag.spt", "param int p\nreturn p > 2\n");
  Assemble("name.spt", "param string p\nreturn p\n");
  Assemble("twice.spt", "param ref int p\np *= 2\nreturn\n");
  Assemble("addto.spt", "param ref int p\nparam int q\np += q\np -= q\np += q\nreturn\n");
  Assemble("deep.spt", "param int p\nint x\nx = int(call(\"add.spt\")(p, 1, 2))\nreturn x + 1\n");
  ExpectSameOutcome(
      "int x\nx = 5\ni = int(call(\"add.spt\")(x, 2, 3))\nf = float(call(\"half.spt\")(x))\n"
      "ok = bool(call(\"flag.spt\")(x))\ns = string(call(\"name.spt\")(\"kvr\"))\n"
      "call(\"twice.spt\")(x)\nj = x\ncall(\"twice.spt\")(a[2])\ncall(\"addto.spt\")(j, x)\n"
      "k = int(call(\"deep.spt\")(j))\nwhile (n < 20) {\n  call(\"add.spt\")(n, n, 1)\n"
      "  PushResults\n  r += ResultInt\n  n += 1\n}\ncall(\"add.spt\")(1)\nreturn 3.5\n",
      6);
}

// Results pushed by the hundred come back first in, first out while the queue grows and its
// oldest records are taken back between pushes, a string among them.
TEST_F(CompiledFormsTest, QueuedResultsComeBackInOrderWhileTheQueueGrows) {
  Assemble("triple.spt", "param int p\nreturn p * 3\n");
  const std::string takeBack = "  if (ResultInt != j * 3) {\n    n += 1\n  }\n  j += 1\n}\n";
  ExpectSameOutcome(
      "Function.GetName\nPushResults\nwhile (i < 40) {\n  call(\"triple.spt\")(i)\n"
      "  PushResults\n  i += 1\n}\ns = ResultString\nwhile (j < 25) {\n" +
          takeBack +
          "while (i < 170) {\n  call(\"triple.spt\")(i)\n  PushResults\n  i += 1\n}\n"
          "while (j < 170) {\n" +
          takeBack,
      6);
  Expect("s=main.spt n=0 j=170");
  EXPECT_EQ(Runtime().stateStack.Size(), 0u);
}

// Calls from a loop into functions that call others, run a statement of the command table
// between their own and end by falling off their last statement.
TEST_F(CompiledFormsTest, NestedCallsThroughCommandStatementsAndFallingOffTheEnd) {
  Assemble("triple.spt", "param int p\nreturn p * 3\n");
  Assemble(
      "tail.spt",
      "param int p\nout[p % 10] += p\nFunction.GetName\nPushResults\nsa[p % 5] = ResultString\n");
  Assemble("outer.spt",
           "param int p\ncall(\"tail.spt\")(p)\nreturn int(call(\"triple.spt\")(p)) + 1\n");
  ExpectSameOutcome(
      "while (i < 30) {\n  call(\"outer.spt\")(i)\n  PushResults\n  r += ResultInt\n"
      "  i += 1\n}\n",
      4);
  Expect("r=1335 out[3]=39 sa[2]=tail.spt");
  EXPECT_EQ(Runtime().stateStack.Size(), 0u);
}

// Calls nested deeper than the run loop keeps its return points for: each run returns to the
// statement after its own call, at every depth from 1 to 12, with the value made on the way back.
TEST_F(CompiledFormsTest, NestedCallsReturnToTheirCallersAtEveryDepth) {
  constexpr int kDepth = 12;
  for (int k = 1; k < kDepth; ++k) {
    const std::string level = std::to_string(k);
    Assemble("d" + level + ".spt", "param int p\nif (p <= 1) {\n  return " + level +
                                       "\n}\nreturn int(call(\"d" + std::to_string(k + 1) +
                                       ".spt\")(p - 1)) * 3 + " + level + "\n");
  }
  Assemble("d12.spt", "param int p\nreturn 12\n");
  ExpectSameOutcome(
      "while (i <= 12) {\n  big[i] = int(call(\"d1.spt\")(i))\n  n += big[i]\n  i += 1\n}\n", 4);
  // What level k answers for p, worked out here.
  const auto value = [](auto& self, int k, int p) -> int {
    return p <= 1 || k == kDepth ? k : self(self, k + 1, p - 1) * 3 + k;
  };
  std::string expected;
  int sum = 0;
  for (int p = 0; p <= 12; ++p) {
    expected += "big[" + std::to_string(p) + "]=" + std::to_string(value(value, 1, p)) + " ";
    sum += value(value, 1, p);
  }
  Expect(expected + "n=" + std::to_string(sum));
  EXPECT_EQ(Runtime().callStack.size(), 0u);
  EXPECT_EQ(Runtime().stateStack.Size(), 0u);
}

// A result pushed and read back by the next statement: behind records already queued (the
// oldest comes back, and the pushed one waits), into the empty queue (the same record comes back)
// for an expression, a condition and a return, of ints, floats and bools; two records read by one
// expression in the order they were pushed.
TEST_F(CompiledFormsTest, AResultReadByTheNextStatementComesBackInQueueOrder) {
  Assemble("triple.spt", "param int p\nreturn p * 3\n");
  Assemble("half.spt", "param float p\nreturn p / 2\n");
  Assemble("flag.spt", "param int p\nreturn p > 2\n");
  Assemble("outer.spt", "param int p\nreturn int(call(\"triple.spt\")(p)) + 1\n");
  ExpectSameOutcome(
      "call(\"triple.spt\")(1)\nPushResults\nwhile (i < 40) {\n  call(\"triple.spt\")(i + 10)\n"
      "  PushResults\n  r += ResultInt\n  i += 1\n}\nn = ResultInt\n"
      "while (j < 40) {\n  call(\"triple.spt\")(j)\n  PushResults\n  k += ResultInt\n"
      "  if (int(call(\"triple.spt\")(j)) > 60) {\n    pos += 1\n  }\n"
      "  fa[2] = j\n  fa[1] += float(call(\"half.spt\")(fa[2]))\n"
      "  if (bool(call(\"flag.spt\")(j))) {\n    b[1] += 1\n  }\n  j += 1\n}\n"
      "a[1] = int(call(\"outer.spt\")(5))\n"
      "call(\"triple.spt\")(2)\nPushResults\ncall(\"triple.spt\")(5)\nPushResults\n"
      "idx[1] = ResultInt - ResultInt\n",
      10);
  Expect("r=3396 n=147 k=2340 pos=19 fa[1]=390 b[1]=37 a[1]=16 idx[1]=-9");
  EXPECT_EQ(Runtime().stateStack.Size(), 0u);
}

// Sums and differences of int variables (locals, globals, a bare array's first element),
// immediates and results read back (in the order they were pushed), as values, returns,
// arguments and the assignments `=`, `+=` and `-=` (also of the variable assigned to), across the
// ends of the int range; a term through a reference, subscripted variables and a sum of more terms
// than the short form holds run as written.
TEST_F(CompiledFormsTest, SumsOfVariablesImmediatesAndResults) {
  Assemble("sum3.spt", "param int p, q, t\nreturn p - q + t\n");
  Assemble("wrap.spt", "param int p\nint top\ntop = 2147483647\nreturn top + p - 1\n");
  Assemble("onto.spt", "param ref int p\nparam int q\np += q - p + 1\nreturn\n");
  std::string many = "out[0] = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9";
  for (int k = 0; k < 17; ++k) many += " + x";
  ExpectSameOutcome(
      "int x, y\nx = 7\ny = -3\na = 5\ni = x - (y - 10) + a\nj = 2147483647 + x\n"
      "j -= y - x\nk = int(call(\"sum3.spt\")(x, y, 100)) - 1\n"
      "n = int(call(\"wrap.spt\")(x + y))\ncall(\"sum3.spt\")(1, 2, 3)\nPushResults\n"
      "call(\"sum3.spt\")(10, 20, 30)\nPushResults\nr = x - ResultInt + y - ResultInt + 1\n"
      "b[1] = x\nb[1] += b[1] - 1\npos = 4\npos -= pos - x + 2\n" +
          many + "\nidx[1] = x\ncall(\"onto.spt\")(idx[1], 3)\n",
      10);
  Expect("a[0]=5 i=25 j=-2147483632 k=109 n=-2147483646 r=-17 b[1]=13 pos=5 out[0]=164 idx[1]=4");
  EXPECT_EQ(Runtime().stateStack.Size(), 0u);
}

// A function's locals are back at their reset values at each of its runs, whatever their size
// (the last element of each array is checked), and a string local is empty again.
TEST_F(CompiledFormsTest, LocalsOfEverySizeAreResetAfterEachRun) {
  std::string main;
  for (const int size : {1, 2, 3, 5, 6, 13, 14, 30}) {
    const std::string name = "z" + std::to_string(size) + ".spt";
    Assemble(name, "param int p\nint v[" + std::to_string(size) + "]\nint m, sum\nwhile (m < " +
                       std::to_string(size) +
                       ") {\n  sum += v[m]\n  v[m] = p\n  m++\n}\nreturn sum\n");
    main += "r += int(call(\"" + name + "\")(7))\nr += int(call(\"" + name + "\")(9))\n";
  }
  Assemble("text.spt", "string t\nt += \"ab\"\nreturn t\n");
  main += "s = string(call(\"text.spt\")())\ns = string(call(\"text.spt\")())\n";
  ExpectSameOutcome(main, 4);
  Expect("r=0 s=ab");
}

// A string passed by value is the callee's own: a change to it leaves the caller's variable, and
// a change to the caller's variable (a global) leaves the parameter.
TEST_F(CompiledFormsTest, AStringArgumentIsACopyOfTheCallersVariable) {
  Assemble("edit.spt",
           "param string p\nparam int q\np += \"!\"\nsa[q] = p\ns = \"changed\"\n"
           "sa[q + 1] = p\nreturn\n");
  ExpectSameOutcome(
      "string w\nw = \"loc\"\ns = \"kvr\"\ncall(\"edit.spt\")(s, 0)\nwho = s\n"
      "call(\"edit.spt\")(w, 2)\nsa[4] = w\n",
      3);
  Expect("sa[0]=kvr! sa[1]=kvr! who=changed sa[2]=loc! sa[3]=loc! sa[4]=loc");
}

// Parameters of every basic type from arguments of their own type and of others (which give
// the parameter's empty value): immediates, owning variables, computed values.
TEST_F(CompiledFormsTest, ParametersOfEveryTypeFromArgumentsOfEveryKind) {
  Assemble("mix.spt",
           "param int p\nparam bool q\nparam float r3\nparam string t\nparam rect u\n"
           "param point v\nout[pos] = p\nba[pos % 4] = q\nfa[pos % 4] = r3\nsa[pos % 5] = t\n"
           "b[pos] = u.right\nidx[pos] = v.y\npos += 1\nreturn\n");
  ExpectSameOutcome(
      "int x\nbool flag\nfloat fl\nstring str\nrect rc\npoint pt\n"
      "x = 7\nflag = true\nfl = 2.5\nstr = \"kvr\"\nrc.right = 9\npt.y = 4\n"
      "call(\"mix.spt\")(x, flag, fl, str, rc, pt)\n"
      "call(\"mix.spt\")(fl, x, flag, 3, pt, rc)\n"
      "call(\"mix.spt\")(3, true, 2.5, \"lit\", rc, pt)\n"
      "call(\"mix.spt\")(x + 1, x > 2, fl * 2, str, rc, pt)\n"
      "call(\"mix.spt\")(fl * 2, x + 1, x > 2, fl, rc, pt)\n"
      "call(\"mix.spt\")(x)\n",
      6);
}

// `call` run three times from a loop (the first run of a call finds its function, the others go
// as most calls go), with pos set to `place`.
std::string CalledThrice(int place, const std::string& call) {
  return "pos = " + std::to_string(place) + "\nn = 0\nwhile (n < 3) {\n  " + call +
         "\n  n += 1\n}\n";
}

// Int parameters of functions of every count (none to eight) bound from immediates and
// variables, the same variable for several of them, each in its own place; a call with fewer
// arguments than parameters leaves the others at zero, also after a call that gave them values.
TEST_F(CompiledFormsTest, IntArgumentsReachTheirOwnParametersForEveryCount) {
  std::string main = "int x, y\nx = 7\ny = -4\n";
  std::string expected;
  int place = 0;
  for (const int count : {0, 1, 2, 5, 6, 7, 8}) {
    const std::string name = "p" + std::to_string(count) + ".spt";
    std::string params, body, args;
    for (int k = 0; k < count; ++k) {
      params += std::string(k == 0 ? "param int " : ", ") + "v" + std::to_string(k);
      body += "big[pos + " + std::to_string(k) + "] = v" + std::to_string(k) + "\n";
      // x, an immediate, y, in turn: x and y stand for several parameters each.
      const int32_t value = k % 3 == 0 ? 7 : k % 3 == 1 ? 100 + k : -4;
      args += std::string(k == 0 ? "" : ", ") + (k % 3 == 0   ? "x"
                                                 : k % 3 == 1 ? std::to_string(100 + k)
                                                              : "y");
      expected += "big[" + std::to_string(place + k) + "]=" + std::to_string(value) + " ";
    }
    Assemble(name, (count != 0 ? params + "\n" : "") + body + "return\n");
    main += CalledThrice(place, "call(\"" + name + "\")(" + args + ")");
    place += 8;
  }
  // Two of eight given: the six after them are zero, though the call before set them.
  main += CalledThrice(place, "call(\"p8.spt\")(x, 3)");
  expected += "big[56]=7 big[57]=3";
  for (int k = 2; k < 8; ++k) expected += " big[" + std::to_string(56 + k) + "]=0";
  ExpectSameOutcome(main, 8);
  Expect(expected);
}

// A returned int sum sets the int result and clears the others: the text a function returned
// before is gone, and a text return after it clears the int.
TEST_F(CompiledFormsTest, AnIntReturnClearsTheTextReturnedBefore) {
  Assemble("name.spt", "param string p\nreturn p\n");
  Assemble("sum2.spt", "param int p, q\nreturn p + q\n");
  ExpectSameOutcome(
      "call(\"name.spt\")(\"kvr\")\nPushResults\ns = ResultString\n"
      "call(\"sum2.spt\")(2, 3)\nPushResults\nsa[0] = ResultString\n"
      "call(\"sum2.spt\")(2, 3)\nPushResults\ni = ResultInt\n"
      "call(\"name.spt\")(\"x\")\nPushResults\nj = ResultInt\ncall(\"sum2.spt\")(4, 5)\n",
      4);
  Expect("s=kvr sa[0]= i=5 j=0");
  EXPECT_EQ(Runtime().stateStack.current.resultInt, 9);
  EXPECT_EQ(Runtime().stateStack.current.resultString, "");
}

// A function that is let go after each call is loaded anew for the next: its parameters and
// locals are those of the fresh copy, and it is not in the table once the caller is done.
TEST_F(CompiledFormsTest, AFunctionLetGoAfterEachCallIsFoundAgain) {
  Assemble("once.spt",
           ".flags unloadaftercall\nparam int p, q\nint seen\nseen += p\n"
           "return seen - q\n");
  Assemble("outer.spt", "param int p\nreturn int(call(\"once.spt\")(p, 1)) + 1\n");
  ExpectSameOutcome(
      "while (i < 5) {\n  r += int(call(\"once.spt\")(i, 2))\n"
      "  k += int(call(\"outer.spt\")(i))\n  i += 1\n}\n",
      3);
  // r: (0 + 1 + 2 + 3 + 4) - 5 * 2; k: (0 + 1 + 2 + 3 + 4) - 5 + 5.
  Expect("r=0 k=10");
  EXPECT_EQ(Runtime().scripts.Find("once.spt"), nullptr);
}

TEST_F(CompiledFormsTest, DivisionByZeroLeavesTheValueAndTellsTheDebugger) {
  ExpectSameOutcome(
      "i = 5\nj = 0\nk = i / j\nf = 2.5\nfa[0] = f / 0.0\nn = 7\nn %= j\nr = 9\nr /= j\n"
      "fa[1] = f\nfa[1] /= j\n",
      8);
}

using CompiledFormsDeathTest = CompiledFormsTest;

// The same error, from the same line, whichever way the script ran.
TEST_F(CompiledFormsDeathTest, RuntimeErrorsReportTheSameInBothWays) {
  const char* scripts[] = {
      "i = 10\na[i] = 1\n",          // global array, one past the end
      "int g[2][3]\ng[1][3] = 1\n",  // a subscript past its dimension, inside the array
      "int g[2][3]\ni = -1\nj = g[0][i]\n",
      "i = 0\nj = 5 % i\n",  // remainder by zero
      "j = ResultInt\n",     // no queued record
      "int x\nx = 1\nf = x\nk = big[f * 3000]\n",
      // a pushed record read back at once, then a second read of the empty queue
      "call(\"triple.spt\")(1)\nPushResults\nj = ResultInt + ResultInt\n",
  };
  Assemble("triple.spt", "param int p\nreturn p * 3\n");
  for (const char* main : scripts) {
    SCOPED_TRACE(main);
    std::string reports[2];
    for (const bool compiled : {false, true}) {
      std::filesystem::remove_all(folder / "Debug");
      EXPECT_EXIT(
          {
            RunIn(compiled, main);
            std::exit(0);
          },
          ::testing::ExitedWithCode(255), "");
      reports[compiled] = ErrorReport();
    }
    EXPECT_FALSE(reports[0].empty());
    EXPECT_EQ(reports[1], reports[0]);
  }
}

}  // namespace
