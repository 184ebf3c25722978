#pragma once

#include "engine/script/Statement.h"

class ArgumentValue;
class Script;

// Evaluates one postfix token list against the running script's locals and the global table,
// on one operand stack of 256 slots shared by every evaluation (evaluations never nest: no
// operator calls back into script code). Script thread only.
class ExpressionEvaluator {
 public:
  static constexpr int kStackSize = 256;

  // True when a value was stored into `out`; false for an empty list (out untouched) or when
  // nothing was bound.
  static bool Evaluate(Script& script, ArgumentValue& out, const TokenList& tokens);
};
