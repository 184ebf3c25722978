/*
 * Runs the script statements on points. Execute hands the script to a handler table that is built
 * at compile time from Point.def, and the handler bound to the statement reads or overwrites the
 * Point of argument 0 in place. InstallPointCommand registers the single command object with the
 * runtime.
 */
#include "engine/commands/PointCommand.h"

#include "engine/commands/ElementHandlers.h"
#include "engine/script/ScriptRuntime.h"

namespace {

// Sums wrap like 32-bit machine arithmetic, as the rectangles' edges do.
int32_t WrappingAdd(int32_t a, int32_t b) {
  // Added as unsigned because signed overflow is undefined: 2147483647 + 1 comes out as
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

const StatementHandlers<PointCommand>& PointCommand::Handlers() {
  using Binder = ElementHandlers<PointCommand, spt::ValueType::Point>;
  static constexpr auto kTable = [] {
    StatementHandlers<PointCommand> table(spt::CommandClass::Point);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Binder::Bound<&PointCommand::handler>());
#include "engine/script/statements/Point.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult PointCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void PointCommand::SetPoint(Point& p) {
  p = Point(GetIntArg(1), GetIntArg(2));
}

void PointCommand::GetPoint(Point& p) {
  SetPointArgs(1, p);
}

void PointCommand::OffsetPoint(Point& p) {
  p = Point(WrappingAdd(p.x, GetIntArg(1)), WrappingAdd(p.y, GetIntArg(2)));
}

namespace {

PointCommand gPointCommand;

}  // namespace

void InstallPointCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Point), &gPointCommand);
}
