// GlobalCommand: the condition-scan statements.
#include "engine/script/ConditionScanTable.h"
#include "engine/script/GlobalCommand.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"

// Each statement finds its scan by argument 0; an id outside 0-255 is the argument-range error
// (and, continued in debug mode, the statement does nothing).

void GlobalCommand::ScanAddCondition() {
  if (ConditionScan* s = Statements().scans.At(GetIntArg(0)))
    s->conditions.push_back({GetIntArg(1), GetIntArg(2), GetIntArg(3), GetIntArg(4)});
}

void GlobalCommand::ScanReset() {
  if (ConditionScan* s = Statements().scans.At(GetIntArg(0))) {
    s->conditions.clear();
    s->Reset();
  }
}

void GlobalCommand::ScanRun() {
  const int32_t id = GetIntArg(0);
  ConditionScan* s = Statements().scans.At(id);
  if (!s) return;
  Runtime().stateStack.current.resultInt = s->Run(GetIntArg(1), id).value_or(0);
}

void GlobalCommand::ScanSetCursor() {
  ConditionScan* s = Statements().scans.At(GetIntArg(0));
  if (!s) return;
  const int32_t number = GetIntArg(1);
  if (!CheckArgumentRange(ConditionScan::kFirstCursor,
                          ConditionScan::kFirstCursor + ConditionScan::kCursorCount, number, 2))
    return;
  ConditionScan::Cursor& c = s->cursors[number - ConditionScan::kFirstCursor];
  // Only an element of an int array can be walked; anything else leaves the cursor without one.
  ConditionScan::IntVariable* array = GetIntVariableArg(2);
  const int32_t* element = GetIntElementArg(2);
  const int32_t position = array && element ? array->IndexOf(element) : -1;
  c = ConditionScan::Cursor{};
  if (position >= 0) {
    c.array = array;
    c.position = position;
    c.saved = position;
  }
  c.stepMode = GetIntArg(3);
}

void GlobalCommand::ScanSetResultMode() {
  ConditionScan* s = Statements().scans.At(GetIntArg(0));
  if (!s) return;
  const int32_t mode = GetIntArg(1);
  if (CheckArgumentRange(0, 2, mode, 2)) s->resultMode = mode;
}

// Operand numbers 9-24 set a slot and 26 the repeat flag; other numbers are ignored.
void GlobalCommand::ScanSetSlot() {
  ConditionScan* s = Statements().scans.At(GetIntArg(0));
  if (!s) return;
  const int32_t number = GetIntArg(1);
  if (number >= ConditionScan::kFirstSlot &&
      number < ConditionScan::kFirstSlot + ConditionScan::kSlotCount)
    s->slots[number - ConditionScan::kFirstSlot] = GetIntArg(2);
  else if (number == ConditionScan::kRepeatFlag)
    s->repeatFlag = GetIntArg(2);
}
