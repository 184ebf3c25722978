#pragma once

// What the statement list of a command class says about one statement: its opcode and name, and
// for the statement reference its arguments and the result register it sets. The lists
// themselves are the .def files beside this header (see CommandStatements.h); this header only
// holds the record types, so that the tools can read the lists without the engine.

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/script/ScriptFormat.h"

namespace spt {

// Argument types: the fifteen value types in ValueType order, then the looser forms the statements
// accept.
enum class ArgType : uint8_t {
  Int,
  Bool,
  Float,
  String,
  Sprite,
  Sound,
  Timer,
  Font,
  File,
  Rect,
  RectList,
  StringList,
  Button,
  Input,
  Point,
  Number,  // an int or a float
  Any,     // a value of any type (an array's first element, a value compared)
  Format,  // a text with printf directives, formatted with the values that follow it
  Script,  // a script function's file name, ".spt" included (a format where values follow)
};
inline constexpr int kArgTypeCount = 19;

// How the statement uses an argument.
enum class ArgMode : uint8_t {
  In,           // read
  Out,          // a variable that the statement writes
  InOut,        // a variable that the statement reads and writes
  Optional,     // read when given
  OptionalOut,  // a variable that the statement writes, when given
  Rest,         // zero or more further arguments of this type, read
};

// The result register that a statement sets (the Result* operands of expressions); Any: the
// register of its value's type (a returned or called function's value).
enum class StatementResult : uint8_t { None, Int, Status, Float, String, Any };

struct StatementArgument {
  ArgType type = ArgType::Any;
  std::string_view name;
  ArgMode mode = ArgMode::In;
};

struct StatementInfo {
  int32_t opcode = 0;
  std::string_view name;
  StatementResult result = StatementResult::None;
  std::span<const StatementArgument> arguments;
  // False while the command class binds no handler: the statement then does nothing.
  bool handled = false;
};

// One command class: its number, the prefix that qualifies its statement names in the assembler
// ("Sprite" in "Sprite.Load"; empty for the class without a command) and its statements in
// opcode order.
struct CommandClassInfo {
  int32_t id = 0;
  std::string_view prefix;
  std::span<const StatementInfo> statements;
};

// Names the reference and the tools print.
constexpr std::string_view ArgTypeName(ArgType type) {
  constexpr std::string_view kLooseNames[] = {"number", "any", "format", "script"};
  const int i = static_cast<int>(type);
  return i < kValueTypeCount ? kValueTypeNames[i] : kLooseNames[i - kValueTypeCount];
}

constexpr std::string_view ResultName(StatementResult result) {
  constexpr std::string_view kNames[] = {
      "", "ResultInt", "ResultStatus", "ResultFloat", "ResultString", "the value's register"};
  return kNames[static_cast<int>(result)];
}

}  // namespace spt
