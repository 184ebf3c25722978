/*
 * Feeds single expression statements through Assemble and checks either the postfix tokens they
 * compile to or the error they give. Two tables drive two parameterized tests, and both put
 * kDeclarations in front, so the indexes in the expected tokens and the expected error line depend
 * on that text. Describe turns a compiled expression into the short token text that the first
 * table holds. A separate test checks that very deep nesting ends in an error while moderate
 * nesting still compiles.
 */
#include <gtest/gtest.h>

#include "tests/tools/asm/AsmTestSupport.h"

namespace kvr::tools::test {
namespace {

// Locals of every case: int i(0) j(1) a[4](2) g[3][5](3); float f; string s; rect r; point p;
// ref int p0(4); bool flag; global int score (G0:0) and global rect box (G9:0).
constexpr const char* kDeclarations =
    "global int score\n"
    "global rect box\n"
    "int i, j, a[4], g[3][5]\n"
    "ref int p0\n"
    "float f\n"
    "string s\n"
    "rect r\n"
    "point pt\n"
    "bool flag\n";

struct EncodingCase {
  const char* expression;
  const char* tokens;
};

// In the token text L and G are a local and a global as kind:index, i, f, b and s are literals, R
// is a result register, .m a member and # an operator number. In g[i][j] each subscript ends in
// #0, the second names its dimension with /d1, and #1 joins the two. A leading minus is folded
// into a literal, which lets -2147483648 pass, while -j becomes j times -1 (#27).
const EncodingCase kEncodings[] = {
    {"i = 5", "L0:0 i5 #12"},
    {"i = j = 2", "L0:0 L0:1 i2 #12 #12"},
    {"i += 1", "L0:0 i1 #4"},
    {"i <<= 2", "L0:0 i2 #2"},
    {"i ^= j", "L0:0 L0:1 #11"},
    {"i %= 3", "L0:0 i3 #8"},
    {"i = 1 + 2 * 3", "L0:0 i1 i2 i3 #27 #25 #12"},
    {"i = (1 + 2) * 3", "L0:0 i1 i2 #25 i3 #27 #12"},
    {"i = 10 - 4 - 3", "L0:0 i10 i4 #26 i3 #26 #12"},
    {"flag = i < 3 && j >= 2 || !flag", "L1:0 L0:0 i3 #15 L0:1 i2 #14 #19 L1:0 #33 #20 #12"},
    {"flag = i == j", "L1:0 L0:0 L0:1 #17 #12"},
    {"flag = i != j", "L1:0 L0:0 L0:1 #18 #12"},
    {"i = i << 2 >> 1", "L0:0 L0:0 i2 #23 i1 #24 #12"},
    {"i = i & 3 | j ^ 1", "L0:0 L0:0 i3 #30 L0:1 i1 #32 #31 #12"},
    {"i = 7 / 2 % 3", "L0:0 i7 i2 #28 i3 #29 #12"},
    {"i = f <= 2.5", "L0:0 L2:0 f2.5 #13 #12"},
    {"i = f > -1.5", "L0:0 L2:0 f-1.5 #16 #12"},
    {"i = -2147483648", "L0:0 i-2147483648 #12"},
    {"i = 0xFFFFFFFF", "L0:0 i-1 #12"},
    {"i = -j", "L0:0 L0:1 i-1 #27 #12"},
    {"i++", "L0:0 #21"},
    {"a[2]--", "L0:2 i2 #0 #22"},
    {"a[i] = 1", "L0:2 L0:0 #0 i1 #12"},
    {"g[i][j] = a[1]", "L0:3 L0:0 #0 L0:3/d1 L0:1 #0 #1 L0:2 i1 #0 #12"},
    {"g[a[i]][2] += 1", "L0:3 L0:2 L0:0 #0 #0 L0:3/d1 i2 #0 #1 i1 #4"},
    {"r.left = r.right - 1", "L9:0.m0 L9:0.m2 i1 #26 #12"},
    {"pt.y = box.bottom", "L14:0.m1 G9:0.m3 #12"},
    {"score = i", "G0:0 L0:0 #12"},
    {"s = \"abc\" + s", "L3:0 s'abc' L3:0 #25 #12"},
    {"flag = true", "L1:0 b1 #12"},
    {"bind(p0, a[3])", "L0:4 L0:2 i3 #0 #34"},
    {"step(p0, 2)", "L0:4 i2 #35"},
    {"stepback(p0, 1)", "L0:4 i1 #36"},
    {"stepnext(p0)", "L0:4 #37"},
    {"stepprev(p0)", "L0:4 #38"},
    {"i = ResultInt + ResultInt", "L0:0 R30 R30 #25 #12"},
    {"flag = ResultStatus", "L1:0 R31 #12"},
    {"f = ResultFloat", "L2:0 R32 #12"},
    {"s = ResultString", "L3:0 R33 #12"},
    {"local(int, 7) = global(string, 2)", "L0:7 G3:2 #12"},
    {"raw({12, -1, 0, 0, 0, 0, 0})", "#12"},
    {"raw({-1, 37, 0, 0, 0, 0, 0, \"x\"})", "s'x'"},
};

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, CompilesToPostfixTokens) {
  const EncodingCase& c = GetParam();
  AsmError error;
  const auto out = Assemble(std::string(kDeclarations) + c.expression + "\n", &error);
  ASSERT_TRUE(out) << error.Format();
  const auto& statements = out->script.statements;
  // The declarations add no statement of their own: index 0 is the parameter list and index 1 the
  // expression.
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[1].opcode, 0x1B);
  EXPECT_EQ(Describe(statements[1].expression), c.tokens) << c.expression;
}

// Cases are named by their position in the table, so a row put in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Table, EncodingTest, ::testing::ValuesIn(kEncodings));

// message need only occur somewhere in the error text, so a long error can be checked by the part
// that matters.
struct ErrorCase {
  const char* expression;
  const char* message;
};

const ErrorCase kErrors[] = {
    {"5 = i", "the left side of '=' is no variable"},
    {"(i + 1) += 2", "the left side of '+=' is no variable"},
    {"i = a[1][2]", "too many subscripts"},
    {"i = a[1].left", "a member cannot follow a subscript"},
    {"i = i.left", "members exist only on rect and point variables"},
    {"i = r.width", "unknown member 'width'"},
    {"i = nothing", "unknown name 'nothing'"},
    {"i = Nothing(1)", "unknown name 'Nothing'"},
    {"i = Sprite.Nothing(1)", "unknown name 'Sprite'"},
    // A statement written as a value says how its result is read.
    {"s = SelectString(1, 2, \"a\", \"b\")",
     "'SelectString' is a statement, not a value: read its result as "
     "string(SelectString(...)), or write it on a line of its own followed by PushResults and "
     "read ResultString"},
    {"i = Text.BacklogCount() + 1", "read its result as int(Text.BacklogCount(...))"},
    {"i = Call(\"f.spt\")", "read its result as int(Call(...)) (or bool, float, string"},
    {"i = Sleep(3)", "'Sleep' is a statement that sets no result: write it on a line of its own"},
    {"i = (1 + 2", "expected ')'"},
    {"i = ", "expression expected"},
    {"3++", "'++' and '--' need a variable"},
    {"bind(3, i)", "a reference operator needs a variable"},
    {"i = -2147483649", "integer out of range"},
    {"raw({1, 2})", "expected ','"},
};

class ExpressionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrorTest, NamesTheLine) {
  const ErrorCase& c = GetParam();
  AsmError error;
  EXPECT_FALSE(Assemble(std::string(kDeclarations) + "\n" + c.expression + "\n", &error));
  EXPECT_EQ(error.line, 11) << c.expression;
  EXPECT_NE(error.message.find(c.message), std::string::npos)
      << c.expression << " gave: " << error.Format();
}

INSTANTIATE_TEST_SUITE_P(Table, ExpressionErrorTest, ::testing::ValuesIn(kErrors));

TEST(ExpressionCompilerTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
  // Each prefix nests in another way: a group, a unary operator and a right-associative
  // assignment.
  for (const std::string& open : {std::string("("), std::string("!"), std::string("i = ")}) {
    std::string deep = "int i\ni = ";
    for (int k = 0; k < 100000; ++k) deep += open;
    deep += "1\n";
    AsmError error;
    EXPECT_FALSE(Assemble(deep, &error));
    // An exact match: the depth limit has to stop the compiler before it can complain about
    // missing closing parentheses.
    EXPECT_EQ(error.message, "expression nested too deeply");
  }
  // The limit must leave room for ordinary sources, so 100 balanced parentheses still compile.
  std::string fine = "int i\ni = ";
  for (int k = 0; k < 100; ++k) fine += "(";
  fine += "1";
  for (int k = 0; k < 100; ++k) fine += ")";
  EXPECT_TRUE(Assemble(fine + "\n"));
}

}  // namespace
}  // namespace kvr::tools::test
