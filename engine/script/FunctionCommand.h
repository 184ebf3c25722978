#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 17: a script function learns and changes its own position, learns its name and
// its caller, and names the two variables that follow the position of the last text line.
class FunctionCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<FunctionCommand>& Handlers();

  void GetPosition();
  void SetPosition();
  void SetTextPositionTargets();
  void GetName();
  void GetCaller();
};
