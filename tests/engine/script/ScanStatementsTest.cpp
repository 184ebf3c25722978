#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/support/DeathMessage.h"

namespace {

using ScanStatementsTest = AssembledScriptTest;

TEST_F(ScanStatementsTest, RunsCountStopsAndSlots) {
  RunRows({
      // Empty list, result mode 1: every index matches; a step-5 cursor moves once per match.
      {"ArrayAssign(a[0], 0, 1, 2, 3, 4, 55)\nScanReset(0)\nScanSetResultMode(0, 1)\n"
       "ScanSetCursor(0, 1, a[0], 5)\nScanRun(0, 5)\nPushResults\nr = ResultInt\n"
       "ScanSetCursor(0, 2, out[0], 0)\nScanAddCondition(0, 2, 1, 12, 0)\nScanRun(0, 1)",
       "r=5 RI=1 out[0]=55"},
      // Cursor 1 on [4, 7, 9] stepping forward, slot 9 = 7: == without a destination, then a stop.
      {"ArrayAssign(a[0], 4, 7, 9)\nScanReset(1)\nScanSetResultMode(1, 0)\n"
       "ScanSetCursor(1, 1, a[0], 1)\nScanSetSlot(1, 9, 7)\n"
       "ScanAddCondition(1, 0, 1, 0, 9)\nScanAddCondition(1, 0, 0, 18, 0)\nScanRun(1, 3)",
       "RI=1"},
      // The same counting: the matches before the stop.
      {"ArrayAssign(a[0], 4, 7, 9)\nScanReset(1)\nScanSetResultMode(1, 1)\n"
       "ScanSetCursor(1, 1, a[0], 1)\nScanSetSlot(1, 9, 7)\n"
       "ScanAddCondition(1, 0, 1, 0, 9)\nScanAddCondition(1, 0, 0, 18, 0)\nScanRun(1, 3)",
       "RI=0"},
      // Destination 10, op 13: slot 10 = index + slot 9, never ends an index; the reset result
      // mode (-1) counts; then the slot is copied out through a cursor (op 12).
      {"ScanReset(2)\nScanSetSlot(2, 9, 100)\nScanAddCondition(2, 10, 25, 13, 9)\n"
       "ScanSetCursor(2, 2, b[4], 0)\nScanAddCondition(2, 2, 10, 12, 0)\nScanRun(2, 4)",
       "RI=4 b[4]=103"},
      // Operand 25 is not a slot: ScanSetSlot ignores it.
      {"ScanReset(3)\nScanSetSlot(3, 25, 9)\nScanSetSlot(3, 24, 5)\n"
       "ScanSetCursor(3, 1, b[0], 0)\nScanAddCondition(3, 1, 24, 12, 0)\nScanRun(3, 1)",
       "RI=1 b[0]=5"},
      // Result mode 0 without a stop: 0.
      {"ScanReset(4)\nScanSetResultMode(4, 0)\nScanRun(4, 3)", "RI=0"},
      // Ops: exchange (11) through two cursors, division by zero keeps the dividend, remainder by
      // zero gives 0, a comparison with a destination stores it and goes on.
      {"ArrayAssign(b[0], 1, 2)\nScanReset(5)\nScanSetCursor(5, 1, b[0], 0)\n"
       "ScanSetCursor(5, 2, b[1], 0)\nScanAddCondition(5, 0, 1, 11, 2)\n"
       "ScanSetSlot(5, 9, 7)\nScanAddCondition(5, 10, 9, 16, 11)\n"
       "ScanAddCondition(5, 12, 9, 17, 11)\nScanAddCondition(5, 13, 9, 4, 11)\n"
       "ScanSetCursor(5, 3, out[0], 0)\nScanSetCursor(5, 4, out[1], 0)\n"
       "ScanSetCursor(5, 5, out[2], 0)\nScanAddCondition(5, 3, 10, 12, 0)\n"
       "ScanAddCondition(5, 4, 12, 12, 0)\nScanAddCondition(5, 5, 13, 12, 0)\nScanRun(5, 1)",
       "RI=1 b[0]=2 b[1]=1 out[0]=7 out[1]=0 out[2]=1"},
  });
}

TEST_F(ScanStatementsTest, CursorStepModesAndMoves) {
  RunRows({
      // Modes 1 (after each index) and 3 (before each index) over 3 indices, writing the index.
      {"ScanReset(0)\nScanSetCursor(0, 1, a[0], 1)\nScanSetCursor(0, 2, b[0], 3)\n"
       "ScanAddCondition(0, 1, 25, 12, 0)\nScanAddCondition(0, 2, 25, 12, 0)\nScanRun(0, 3)",
       "a[0]=0 a[1]=1 a[2]=2 b[0]=0 b[1]=0 b[2]=1 b[3]=2"},
      // Mode 6 moves back only after a matching index: odd indices match.
      {"ScanReset(0)\nScanSetCursor(0, 1, a[9], 6)\nScanSetSlot(0, 9, 1)\n"
       "ScanAddCondition(0, 0, 25, 6, 9)\nScanAddCondition(0, 1, 25, 12, 0)\nScanRun(0, 5)",
       "RI=2 a[9]=1 a[8]=3 a[7]=0"},
      // Op 19: cursor 2 := cursor 1 moved forward by slot 9.
      {"ScanReset(0)\nScanSetCursor(0, 1, a[2], 0)\nScanSetSlot(0, 9, 3)\n"
       "ScanAddCondition(0, 2, 1, 19, 9)\nScanSetSlot(0, 10, 42)\n"
       "ScanAddCondition(0, 2, 10, 12, 0)\nScanRun(0, 1)",
       "a[5]=42 a[2]=0"},
  });
}

TEST_F(ScanStatementsTest, RepeatPassesUntilAnEntryClearsTheFlag) {
  // Each pass adds 1 to slot 9; when it reaches 3 the entry with destination 26 clears the flag.
  RunRows(
      {{"ScanReset(7)\nScanSetSlot(7, 26, 1)\nScanSetSlot(7, 10, 1)\nScanSetSlot(7, 11, 3)\n"
        "ScanAddCondition(7, 9, 9, 13, 10)\nScanAddCondition(7, 12, 9, 0, 11)\n"
        "ScanAddCondition(7, 26, 12, 7, 10)\n"
        "ScanSetCursor(7, 1, r, 0)\nScanAddCondition(7, 1, 9, 12, 0)\nScanRun(7, 1)",
        "RI=1 r=3"}});
}

TEST_F(ScanStatementsTest, CursorsIntoAnUnloadedScriptAreDropped) {
  // A cursor on a callee's local array; the callee unloads after the call.
  Assemble("sub.spt",
           ".flags unloadaftercall\nint loc[4]\nScanReset(0)\nScanSetCursor(0, 1, loc[1], 1)\n");
  RunSource("call(\"sub.spt\")()\nScanAddCondition(0, 1, 25, 12, 0)\nScanRun(0, 3)\n");
  EXPECT_EQ(Runtime().scripts.Find("sub.spt"), nullptr);
  // Without its array the cursor has no location: the entry writes nothing, the index matches.
  Expect("RI=3");
  EXPECT_EQ(Statements().scans.At(0)->cursors[0].array, nullptr);
}

using ScanStatementsDeathTest = ScanStatementsTest;

TEST_F(ScanStatementsDeathTest, RangeErrorsCursorsOutsideAndEndlessRepeats) {
  const struct {
    const char* source;
    const char* message;
  } fatal[] = {
      {"ScanReset(256)", "1 番目の引数は設定範囲を超えています。"},
      {"ScanSetCursor(0, 9, a[0], 1)", "2 番目の引数は設定範囲を超えています。"},
      {"ScanSetResultMode(0, 2)", "2 番目の引数は設定範囲を超えています。"},
      // A cursor that walks off its array is found at the start of the next index.
      {"ScanReset(0)\nScanSetCursor(0, 1, a[8], 1)\nScanRun(0, 3)",
       "配列[ a ]の領域を超えてアクセスされました"},
      // A move by op 19 is checked where the cursor is used.
      {"ScanReset(0)\nScanSetCursor(0, 1, a[8], 0)\nScanSetSlot(0, 9, 5)\n"
       "ScanAddCondition(0, 1, 1, 19, 9)\nScanAddCondition(0, 1, 1, 12, 0)\nScanRun(0, 1)",
       "配列[ a ]の領域を超えてアクセスされました"},
      // A repeat flag that stays set while every pass matches.
      {"ScanReset(0)\nScanSetSlot(0, 26, 1)\nScanRun(0, 100)",
       "条件スキャン[ 0 ]の繰り返しが終わりません。"},
  };
  for (const auto& c : fatal) {
    SCOPED_TRACE(c.source);
    EXPECT_EXIT(RunSource(c.source), ::testing::ExitedWithCode(255), RuntimeErrorFired(c.message));
  }
}

TEST_F(ScanStatementsTest, AContinuedRangeErrorChangesNothing) {
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  boxes.AddRule({"", "", box::kIdYes});
  RunSource(
      "ScanSetSlot(0, 9, 5)\nScanSetResultMode(0, 1)\nScanSetResultMode(0, 7)\n"
      "ScanSetSlot(300, 9, 1)");
  EXPECT_EQ(Statements().scans.At(0)->resultMode, 1);
  EXPECT_EQ(Statements().scans.At(0)->slots[0], 5);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

}  // namespace
