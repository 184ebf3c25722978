/*
 * Runs the script statements on rectangles. Execute passes the script to a compile-time table made
 * from Rect.def, whose handlers get the Rect of argument 0 by reference, so a change lands in the
 * script's own element. Answers go back either through arguments or through the shared result
 * record, where a test, a number and a text have separate fields.
 */
#include "engine/commands/RectCommand.h"

#include "engine/commands/ElementHandlers.h"
#include "engine/commands/StatementResults.h"
#include "engine/script/ScriptRuntime.h"

using statement::Results;

const StatementHandlers<RectCommand>& RectCommand::Handlers() {
  using Binder = ElementHandlers<RectCommand, spt::ValueType::Rect>;
  static constexpr auto kTable = [] {
    StatementHandlers<RectCommand> table(spt::CommandClass::Rect);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Binder::Bound<&RectCommand::handler>());
#include "engine/script/statements/Rect.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult RectCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void RectCommand::SetRect(Rect& r) {
  // Argument 0 is the rectangle itself, so its new edges are read from argument 1 on.
  r = GetRectArgs(1);
}

void RectCommand::GetRect(Rect& r) {
  SetRectArgs(1, r);
}

void RectCommand::RectContains(Rect& r) {
  Results().resultStatus = r.Contains(GetIntArg(1), GetIntArg(2));
}

void RectCommand::OffsetRect(Rect& r) {
  r.Offset(GetIntArg(1), GetIntArg(2));
}

void RectCommand::RectToOrigin(Rect& r) {
  r.MoveToOrigin();
}

void RectCommand::MoveRectTo(Rect& r) {
  r.MoveTo(GetIntArg(1), GetIntArg(2));
}

void RectCommand::GetRectWidth(Rect& r) {
  Results().resultInt = r.Width();
}

void RectCommand::GetRectHeight(Rect& r) {
  Results().resultInt = r.Height();
}

void RectCommand::DumpRect(Rect& r) {
  r.Dump(Results().resultString, /*append=*/false, /*newline=*/true);
}

namespace {

RectCommand gRectCommand;

}  // namespace

void InstallRectCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Rect), &gRectCommand);
}
