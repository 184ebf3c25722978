#pragma once

// The loops of the interpreter benchmarks, each as a game maker writes it (in the assembler's
// language) and as a Lua programmer writes the same loop in Lua 5.4, for `n` iterations. The
// in-process and the whole-process benchmarks run the same texts. Each script returns its count,
// and each Lua chunk body ends by returning it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BenchLoop {
  std::string globals;  // global data declarations the scripts see ("" for none)
  // The script files, the start script ("start.spt") first; each begins with `globals`.
  std::vector<std::pair<std::string, std::string>> scripts;
  std::string lua;  // a chunk body that does the same work and returns the count
};

// How a counting loop is written: the bound a constant or in a variable; the test after the step
// (`unless (i >= n) goto again`, Lua's repeat-until), a `while`, or a `for`.
enum class LoopShape { kConstant, kUntil, kWhile, kFor };
// Where the counter and the bound live: locals of the script, or global variables (globals of
// the Lua chunk too).
enum class Counter { kLocal, kGlobal };

inline BenchLoop CountingLoop(LoopShape shape, Counter counter, int32_t n) {
  const std::string count = std::to_string(n);
  const bool global = counter == Counter::kGlobal;
  BenchLoop loop;
  loop.globals = global ? "global int i, n\n" : "";
  std::string body = loop.globals + (global ? "" : "int i, n\n") + "i = 0\nn = " + count + "\n";
  std::string lua = std::string(global ? "" : "local ") + "i, n = 0, " + count + "\n";
  switch (shape) {
    case LoopShape::kConstant:
      body += "again:\ni += 1\nunless (i >= " + count + ") goto again\n";
      lua += "repeat i = i + 1 until i >= " + count + "\n";
      break;
    case LoopShape::kUntil:
      body += "again:\ni += 1\nunless (i >= n) goto again\n";
      lua += "repeat i = i + 1 until i >= n\n";
      break;
    case LoopShape::kWhile:
      body += "while (i < n) {\n  i += 1\n}\n";
      lua += "while i < n do i = i + 1 end\n";
      break;
    case LoopShape::kFor:
      // `for (i = 0; i < n; i++) {}` as the language compiles it. Lua counts in its numeric
      // for, whose counter is a local of the loop; a global counter it counts in a while loop.
      body += "while (i < n) {\n  i++\n}\n";
      lua += global ? "while i < n do i = i + 1 end\n" : "for k = 0, n - 1 do end\ni = n\n";
      break;
  }
  loop.scripts = {{"start.spt", body + "return i\n"}};
  loop.lua = lua + "return i\n";
  return loop;
}

// A for loop with a body, `for (i = 0; i < n; i++) { sum += i }`: what a loop costs beyond its
// counting.
inline BenchLoop SummingLoop(Counter counter, int32_t n) {
  const bool global = counter == Counter::kGlobal;
  BenchLoop loop;
  loop.globals = global ? "global int i, n, sum\n" : "";
  loop.scripts = {{"start.spt", loop.globals + (global ? "" : "int i, n, sum\n") +
                                    "sum = 0\nn = " + std::to_string(n) +
                                    "\ni = 0\nwhile (i < n) {\n  sum += i\n  i++\n}\nreturn i\n"}};
  loop.lua = std::string(global ? "" : "local ") + "i, n, sum = 0, " + std::to_string(n) + ", 0\n" +
             (global ? "while i < n do sum = sum + i i = i + 1 end\n"
                     : "for k = 0, n - 1 do sum = sum + k end\ni = n\n") +
             "return i\n";
  return loop;
}

// `n` calls of f(i, 2, 3), a function of three int parameters and 100 int locals that returns
// their sum, against a plain Lua function of three arguments (its call has no locals to clear).
inline BenchLoop Calls(int32_t n) {
  std::string callee = "param int a, b, c\n";
  for (int k = 0; k < 100; ++k) callee += "int local" + std::to_string(k) + "\n";
  callee += "return a + b + c\n";
  BenchLoop loop;
  loop.scripts = {{"start.spt",
                   "int i\n"
                   "again:\n"
                   "call(\"f.spt\")(i, 2, 3)\n"
                   "i += 1\n"
                   "unless (i >= " +
                       std::to_string(n) +
                       ") goto again\n"
                       "return i\n"},
                  {"f.spt", callee}};
  loop.lua =
      "local function f(a, b, c) return a + b + c end\n"
      "local i = 0\n"
      "repeat f(i, 2, 3); i = i + 1 until i >= " +
      std::to_string(n) + "\nreturn i\n";
  return loop;
}

// The calls game makers write, beside the call of Calls: how many arguments (none, one, three,
// six), a string argument, the result read in an expression, a call from inside a called
// function, and a function that works on locals of its own.
enum class CallShape {
  kNoArguments,
  kOneArgument,
  kThreeArguments,
  kSixArguments,
  kStringArgument,
  kResultInExpression,
  kNested,
  kLocalsAtWork
};

// `n` calls of the shape's function from a counting loop, against the same Lua functions called
// from the same loop in Lua.
inline BenchLoop CallLoop(CallShape shape, int32_t n) {
  struct Shape {
    std::string locals, call;  // the calling script's locals and its call statement
    std::vector<std::pair<std::string, std::string>> functions;
    std::string luaFunctions, luaCall;
  };
  Shape s;
  switch (shape) {
    case CallShape::kNoArguments:
      s = {"",
           "call(\"g.spt\")()",
           {{"g.spt", "return 1\n"}},
           "local function g() return 1 end\n",
           "g()"};
      break;
    case CallShape::kOneArgument:
      s = {"",
           "call(\"g.spt\")(i)",
           {{"g.spt", "param int a\nreturn a + 1\n"}},
           "local function g(a) return a + 1 end\n",
           "g(i)"};
      break;
    case CallShape::kThreeArguments:
      s = {"",
           "call(\"f.spt\")(i, 2, 3)",
           {{"f.spt", "param int a, b, c\nreturn a + b + c\n"}},
           "local function f(a, b, c) return a + b + c end\n",
           "f(i, 2, 3)"};
      break;
    case CallShape::kSixArguments:
      s = {"",
           "call(\"f.spt\")(i, 2, 3, 4, 5, 6)",
           {{"f.spt", "param int a, b, c, d, e, f\nreturn a + b + c + d + e + f\n"}},
           "local function f(a, b, c, d, e, f) return a + b + c + d + e + f end\n",
           "f(i, 2, 3, 4, 5, 6)"};
      break;
    case CallShape::kStringArgument:
      s = {"string who\nwho = \"Alice\"\n",
           "call(\"greet.spt\")(who, i)",
           {{"greet.spt", "param string name\nparam int a\nreturn a + 1\n"}},
           "local who = \"Alice\"\nlocal function greet(name, a) return a + 1 end\n",
           "greet(who, i)"};
      break;
    case CallShape::kResultInExpression:
      s = {"int sum\n",
           "sum += int(call(\"f.spt\")(i, 2, 3))",
           {{"f.spt", "param int a, b, c\nreturn a + b + c\n"}},
           "local sum = 0\nlocal function f(a, b, c) return a + b + c end\n",
           "sum = sum + f(i, 2, 3)"};
      break;
    case CallShape::kNested:
      s = {"",
           "call(\"f.spt\")(i)",
           {{"f.spt", "param int a\nreturn int(call(\"g.spt\")(a, 1)) + 1\n"},
            {"g.spt", "param int a, b\nreturn a + b\n"}},
           "local function g(a, b) return a + b end\n"
           "local function f(a) return g(a, 1) + 1 end\n",
           "f(i)"};
      break;
    case CallShape::kLocalsAtWork:
      s = {"",
           "call(\"f.spt\")(i)",
           {{"f.spt",
             "param int a\nint k, sum\nwhile (k < 4) {\n  sum += a\n  k++\n}\n"
             "return sum\n"}},
           "local function f(a)\n"
           "  local k, sum = 0, 0\n"
           "  while k < 4 do sum = sum + a k = k + 1 end\n"
           "  return sum\n"
           "end\n",
           "f(i)"};
      break;
  }
  const std::string count = std::to_string(n);
  BenchLoop loop;
  loop.scripts = {{"start.spt", "int i\n" + s.locals + "again:\n" + s.call +
                                    "\ni += 1\nunless (i >= " + count +
                                    ") goto again\nreturn i\n"}};
  loop.scripts.insert(loop.scripts.end(), s.functions.begin(), s.functions.end());
  loop.lua = s.luaFunctions + "local i = 0\nrepeat " + s.luaCall +
             "; i = i + 1 until i >= " + count + "\nreturn i\n";
  return loop;
}

// sum += grid[k & 3][(k >> 2) & 3]; f += sum * 0.5; k += 1, `n` times, against nested Lua tables.
inline BenchLoop Subscript2D(int32_t n) {
  BenchLoop loop;
  loop.scripts = {{"start.spt",
                   "int k, sum, grid[4][4]\n"
                   "float f\n"
                   "again:\n"
                   "sum += grid[k & 3][(k >> 2) & 3]\n"
                   "f += sum * 0.5\n"
                   "k += 1\n"
                   "unless (k >= " +
                       std::to_string(n) +
                       ") goto again\n"
                       "return k\n"}};
  loop.lua =
      "local grid = {}\n"
      "for r = 1, 4 do grid[r] = {0, 0, 0, 0} end\n"
      "local k, sum, f = 0, 0, 0.0\n"
      "repeat\n"
      "  sum = sum + grid[(k & 3) + 1][((k >> 2) & 3) + 1]\n"
      "  f = f + sum * 0.5\n"
      "  k = k + 1\n"
      "until k >= " +
      std::to_string(n) + "\nreturn k\n";
  return loop;
}
