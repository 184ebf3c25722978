#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/TextLineRecord.h"

// One token of a compiled postfix expression.
struct ExpressionToken {
  int32_t op = -1;
  int32_t kind = -1;
  int32_t index = 0;
  int32_t dimension = 0;
  int32_t intValue = 0;
  uint8_t boolValue = 0;
  float floatValue = 0.0f;
  std::string text;

  bool IsOperand() const { return kind != spt::kind::None; }

  // Floats compare by their bits, so that tokens compare equal exactly when they are written as
  // the same bytes (-0.0 is not 0.0, a NaN equals itself).
  bool operator==(const ExpressionToken& o) const {
    return op == o.op && kind == o.kind && index == o.index && dimension == o.dimension &&
           intValue == o.intValue && boolValue == o.boolValue &&
           std::bit_cast<uint32_t>(floatValue) == std::bit_cast<uint32_t>(o.floatValue) &&
           text == o.text;
  }
};

using TokenList = std::vector<ExpressionToken>;

// The core statements whose int form the run loop computes itself, without the command call.
enum class InlineStatement : uint8_t { None, Expression, If, IfAny, BoolIf };

// An expression `int variable <op> int immediate` (`i += 1`, `i < n`), recognised once at load
// so that running it reads no tokens. `op` is -1 for an expression of any other form.
struct IntImmediateForm {
  // For an owning local variable: its element, fixed while the script is loaded (owning
  // variables never re-point their elements). Null otherwise.
  int32_t* ownElement = nullptr;
  int32_t index = 0;  // the variable's index in the locals, or in the globals when `global`
  int32_t immediate = 0;
  int8_t op = -1;
  bool global = false;
  InlineStatement statement = InlineStatement::None;  // of the statement that holds the form

  bool Valid() const { return op >= 0; }
};

// A stored displacement (a statement's next field, a case's offset) as the move it makes: 0 means
// the following statement, as 1 does, so that no stored displacement runs its statement again.
constexpr int32_t StoredMove(int32_t displacement) {
  return displacement != 0 ? displacement : 1;
}

struct CaseEntry {
  int32_t value = 0;
  int32_t offset = 0;
  bool isDefault = false;

  int32_t Move() const { return StoredMove(offset); }
};

struct Statement {
  std::string text;  // debug text, empty unless the image carries it
  int32_t opcode = -1;
  std::array<int32_t, spt::kReservedWords> reserved{};
  int32_t next = 0;
  int32_t line = 0;
  TextLineRecord textLine;
  TokenList expression;
  IntImmediateForm expressionForm;  // of `expression`
  std::vector<TokenList> arguments;
  std::vector<CaseEntry> cases;

  // The move of the next field.
  int32_t NextMove() const { return StoredMove(next); }
};
