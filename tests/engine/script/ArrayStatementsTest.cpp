#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/support/DeathMessage.h"

namespace {

using ArrayStatementsTest = AssembledScriptTest;

// a = [0, 1, ..., 9] before each row that starts with it.
constexpr const char* kFillA = "ArrayAssign(a[0], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9)\n";

std::string WithA(const char* body) {
  return std::string(kFillA) + body;
}

TEST_F(ArrayStatementsTest, ArrayLiterals) {
  RunRows({
      // Elements 3 and 4 take the first two values; the surplus is ignored.
      {"ArrayAssign(b[8], 11, 12, 13, 14)", "b[7]=0 b[8]=11 b[9]=12"},
      {"b[2] = 5\nArrayAssign(b[2])", "b[2]=5"},
      {"ArrayAssign(sa[1], \"x\", \"y\")", "sa[0]= sa[1]=x sa[2]=y sa[3]="},
      {"ArrayAssign(ba[2], true, false)", "ba[2]=1 ba[3]=0"},
      // Only the field of the argument's own type is filled: an int gives a float 0.
      {"fa[0] = 9.0\nArrayAssign(fa[0], 3, 1.5)", "fa[0]=0 fa[1]=1.5"},
      {"ArrayAssign(b[0], 1.5, 2)", "b[0]=0 b[1]=2"},
      // Not an element of a variable: nothing happens.
      {"ArrayAssign args(5, 1, 2)", "b[0]=0"},
  });
  // Copies: changing the source afterwards leaves the array alone.
  RunSource("s = \"one\"\nArrayAssign(sa[0], s)\ns = \"two\"\n");
  Expect("sa[0]=one s=two");
}

TEST_F(ArrayStatementsTest, FillCopyGatherFind) {
  RunRows({
      {"ArrayFill(b[3], 7, 0)", "b[2]=0 b[3]=7 b[9]=7"},
      {"ArrayFill(b[3], 7, 2)", "b[3]=7 b[4]=7 b[5]=0"},
      {"ArrayFill(sa[4], \"z\", 5)", "sa[3]= sa[4]=z"},
      // Count n copies n + 1 elements.
      {WithA("ArrayCopy(b[0], a[4], 2)").c_str(), "b[0]=4 b[1]=5 b[2]=6 b[3]=0"},
      // Count 0 copies until the shorter remainder ends.
      {WithA("ArrayCopy(b[7], a[0], 0)").c_str(), "b[7]=0 b[8]=1 b[9]=2"},
      {WithA("ArrayCopy(idx[0], a[6], 0)").c_str(), "idx[3]=9 idx[4]=0"},
      {WithA("ArrayAssign(idx[0], 9, 0, 5)\nArrayGather(b[1], a[0], idx[0], 3)").c_str(),
       "b[0]=0 b[1]=9 b[2]=0 b[3]=5 b[4]=0"},
      {WithA("ArrayFind(a[2], 2, 0)").c_str(), "RI=0"},
      {WithA("ArrayFind(a[2], 3, 0)").c_str(), "RI=1"},
      {WithA("ArrayFind(a[2], 6, 4)").c_str(), "RI=-1"},
      {WithA("ArrayFind(a[2], 1, 0)").c_str(), "RI=-1"},
      {"ArrayAssign(sa[0], \"p\", \"q\")\nArrayFind(sa[0], \"q\", 0)", "RI=1"},
  });
}

TEST_F(ArrayStatementsTest, ConditionalModifyAndCopy) {
  RunRows({
      // == 0 replaced by 5.
      {"ArrayAssign(b[0], 0, 1, 0)\nArrayModifyIf(b[0], 4, 0, 1, 5, 3)",
       "RI=2 b[0]=5 b[1]=1 b[2]=5"},
      // Count 0: to the end of the array; >= 5 gets + 100.
      {WithA("ArrayModifyIf(a[0], 9, 5, 2, 100, 0)").c_str(), "RI=5 a[4]=4 a[5]=105 a[9]=109"},
      // Divide with bit 16: the operand is divided by the element.
      {"ArrayAssign(b[0], 2, 5)\nArrayModifyIf(b[0], 0, 0, 0x10005, 100, 2)", "b[0]=50 b[1]=20"},
      // Division and remainder by zero have defined results (dividend, 0).
      {"ArrayAssign(b[0], 7, 7)\nArrayModifyIf(b[0], 0, 0, 5, 0, 1)\n"
       "ArrayModifyIf(b[1], 0, 0, 10, 0, 1)",
       "b[0]=7 b[1]=0"},
      {"ArrayAssign(b[0], 0, 3)\nArrayModifyIf(b[0], 0, 0, 0x10005, 12, 2)", "b[0]=12 b[1]=4"},
      {"ArrayAssign(b[0], -2147483648)\nArrayModifyIf(b[0], 0, 0, 5, -1, 1)", "b[0]=-2147483648"},
      // Every value operation once, on 12 against 5.
      {"ArrayFill(b[0], 12, 0)\n"
       "ArrayAssign(idx[0], 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)\n"
       "i = 0\n"
       "while (i < 10) {\n"
       "  ArrayModifyIf(b[i], 0, 0, idx[i], 5, 1)\n"
       "  i += 1\n"
       "}\n",
       "b[0]=5 b[1]=17 b[2]=7 b[3]=60 b[4]=2 b[5]=4 b[6]=13 b[7]=9 b[8]=8 b[9]=2"},
      // Indexed: elements 9, 0 and 5 of a, those > 3 get 0.
      {WithA("ArrayAssign(idx[0], 9, 0, 5)\nArrayModifyIfIndexed(a[0], idx[0], 11, 3, 1, 0, 3)")
           .c_str(),
       "RI=2 a[9]=0 a[0]=0 a[5]=0 a[4]=4"},
      // CopyIf: the odd elements, times 10, packed into b.
      {WithA("ArrayCopyIf(a[0], b[0], 1, 1, 4, 10, 0)").c_str(),
       "RI=5 b[0]=10 b[1]=30 b[4]=90 b[5]=0"},
  });
}

TEST_F(ArrayStatementsTest, FindCountAndFindAll) {
  RunRows({
      // Condition alone (flag 0x1000): first element > 4.
      {WithA("ArrayFindIf(a[0], 0x100B, 4, 0, 0, 0, 0, 1)").c_str(), "RI=5"},
      // Second occurrence; occurrence 0 never finds.
      {WithA("ArrayFindIf(a[0], 0x100B, 4, 0, 0, 0, 0, 2)").c_str(), "RI=6"},
      {WithA("ArrayFindIf(a[0], 0x100B, 4, 0, 0, 0, 0, 0)").c_str(), "RI=-1"},
      // Backwards: the last element in the range equal to... the value op: e & 1 == 1 (odd).
      {WithA("ArrayFindIf(a[2], 0x2000, 0, 6, 1, 1, 5, 1)").c_str(), "RI=3"},
      // Forwards from a[2] for the same: 3 is at offset 1.
      {WithA("ArrayFindIf(a[2], 0, 0, 6, 1, 1, 5, 1)").c_str(), "RI=1"},
      // Backwards with == 4 on the whole range.
      {"ArrayAssign(b[0], 4, 1, 4, 2)\nArrayFindIf(b[0], 0x2004, 4, 0, 0, 4, 0, 1)", "RI=2"},
      {WithA("ArrayCountIf(a[0], 0x1009, 7, 0, 0, 0, 0)").c_str(), "RI=3"},
      {WithA("ArrayCountIf(a[3], 0, 0, 6, 1, 0, 4)").c_str(), "RI=2"},
      {WithA("ArrayFindAllIf(a[1], out[2], 0x100C, 4, 0, 0, 0, 0)").c_str(),
       "RI=3 out[2]=0 out[3]=1 out[4]=2 out[5]=0"},
      // Indexed: the position in the index array, from its first element.
      {WithA("ArrayAssign(idx[0], 0, 9, 3, 8)\nArrayFindIfIndexed(a[0], idx[1], 0x100B, 5, 0, 0, "
             "0, 3)")
           .c_str(),
       "RI=1"},
      {WithA("ArrayAssign(idx[0], 0, 9, 3, 8)\nArrayFindIfIndexed(a[0], idx[2], 0x100B, 5, 0, 0, "
             "0, 1)")
           .c_str(),
       "RI=-1"},
  });
}

TEST_F(ArrayStatementsTest, Sorts) {
  RunRows({
      // All keys equal (op 1 with operand 0 replaces every key by 0): the order stays.
      {"ArrayAssign(b[0], 3, 1, 2)\nArraySort(b[0], 0, 0x70000, 0, 1, 0, 3)",
       "b[0]=3 b[1]=1 b[2]=2"},
      {"ArrayAssign(b[0], 3, 1, 2)\nArraySort(b[0], 0, 0x70000, 0, 0, 0, 3)",
       "b[0]=1 b[1]=2 b[2]=3"},
      // Descending by the key 0 - v; count 0 sorts to the end of the array from b[6].
      {"ArrayAssign(b[6], 1, 4, 2, 3)\nArraySort(b[6], 0, 0x70000, 0, 0x10003, 0, 0)",
       "b[5]=0 b[6]=4 b[7]=3 b[8]=2 b[9]=1"},
      // First rule: odd elements (bit 1) move after even ones, whatever the key says.
      {"ArrayAssign(b[0], 1, 2, 3, 4)\nArraySort(b[0], 0x10001, 0, 1, 0, 0, 4)",
       "b[0]=2 b[1]=4 b[2]=1 b[3]=3"},
      // The companion follows its key.
      {"ArrayAssign(b[0], 30, 10, 20)\nArrayAssign(out[0], 3, 1, 2)\n"
       "ArraySortWith(b[0], out[0], 0, 0x70000, 0, 0, 0, 3)",
       "b[0]=10 b[1]=20 b[2]=30 out[0]=1 out[1]=2 out[2]=3"},
  });
}

using ArrayStatementsDeathTest = ArrayStatementsTest;

TEST_F(ArrayStatementsDeathTest, OutOfRangeAndEndlessSortsAreRuntimeErrors) {
  const struct {
    const char* source;
    const char* array;  // the array the message names
    const char* message;
  } fatal[] = {
      // Destination past its end.
      {"ArrayFill(a[0], 1, 0)\nArrayCopyIf(a[0], b[5], 0, 0, 0, 0, 0)", "b", "の領域を超えて"},
      {"ArrayFill(a[0], 1, 0)\nArrayFindAllIf(a[0], out[8], 0x1000, 0, 0, 0, 0, 0)", "out",
       "の領域を超えて"},
      // An index value outside the array.
      {"idx[0] = 10\nArrayGather(b[0], a[0], idx[0], 1)", "a", "の領域を超えて"},
      {"idx[0] = -1\nArrayModifyIfIndexed(a[0], idx[0], 0, 0, 1, 1, 1)", "a", "の領域を超えて"},
      // A companion shorter than the key range.
      {"ArrayAssign(big[0], 3, 2, 1)\nArraySortWith(big[0], a[0], 0, 0x70000, 0, 0, 0, 20)", "a",
       "の領域を超えて"},
      // A first rule that holds in both orders never settles.
      {"ArrayAssign(b[0], 2, 1)\nArraySort(b[0], 0x70000, 0, 0, 0, 0, 2)", "b",
       "の並べ替えが終わりません。"},
  };
  for (const auto& c : fatal) {
    SCOPED_TRACE(c.source);
    EXPECT_EXIT(RunSource(c.source), ::testing::ExitedWithCode(255),
                RuntimeErrorFired(std::string("配列[ ") + c.array + " ]" + c.message));
  }
}

}  // namespace
