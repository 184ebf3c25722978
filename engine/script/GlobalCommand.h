#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 0: the core statements. Its statement list (statements/Global.def) binds each
// opcode to one of the handlers below; they live in this file's .cpp and beside it by group
// (text and boxes, maths, arrays, condition scans). Opcodes without a handler answer Unhandled.
class GlobalCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  // Flow and call statements.
  void If();
  void IfAny();
  void BoolIf();
  void JumpToLabel();
  void Return();
  void Jump();
  void Switch();
  void Pass();
  void Expression();
  void Sleep();
  void Call();
  void CallAt();
  void SwitchScript();
  void SwitchScriptAtLine();
  void PushResults();

  // Text line and message boxes (GlobalCommandText.cpp).
  void TextLine();
  void MessageBox();
  void AskBox();

  // Maths, conversions, debug output and programs (GlobalCommandMath.cpp).
  void RunProgram();
  void RunProgramWait();
  void Random();
  void MathFunction();
  void Abs();
  void Clamp();
  void Max();
  void Min();
  void Select();
  void IsOneOf();
  void InRange();
  void ToInt();
  void ToFloat();
  void ToString();
  void LogMessage();
  void LogMessageLevel();
  void BreakPoint();

  // Array statements (GlobalCommandArrays.cpp).
  void ArrayFill();
  void ArrayAssign();
  void ArrayCopy();
  void ArrayGather();
  void ArrayFind();
  void ArrayModifyIf();
  void ArrayModifyIfIndexed();
  void ArrayCopyIf();
  void ArrayFindIf();
  void ArrayFindAllIf();
  void ArrayFindIfIndexed();
  void ArrayCountIf();
  void ArraySort();
  void ArraySortWith();

  // Condition scans (GlobalCommandScan.cpp).
  void ScanAddCondition();
  void ScanReset();
  void ScanRun();
  void ScanSetCursor();
  void ScanSetResultMode();
  void ScanSetSlot();

 private:
  // Evaluates the statement's own expression; false when it gives no value.
  bool EvaluateCondition(ArgumentValue& value);
  // Runs the statement's int form, if it has one with a bound variable, and gives its truth
  // (`boolOnly`: only a bool result can be true); false when the token list must be evaluated.
  bool IntFormCondition(bool boolOnly, bool& truth) const;
  void MoveBy(int64_t offset);
  void CallScript(const std::string& name, int32_t start, bool nameIsFirst);
  void SwitchTo(int32_t positionArg, bool byLine);
  // Box statements: true on the run that finds the box answered (the answer in boxAnswer_).
  bool WaitForBox(uint32_t type, const std::string& caption, int32_t textArgument, bool question);

  static const StatementHandlers<GlobalCommand>& Handlers();

  int boxAnswer_ = 0;
};
