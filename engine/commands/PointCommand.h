#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 27: points (the Point value type). The statement list (statements/Point.def)
// binds each statement to a handler below, which works on the Point element of argument 0;
// without one the statement does nothing.
class PointCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<PointCommand>& Handlers();

  void SetPoint(Point& p);
  void GetPoint(Point& p);
  void OffsetPoint(Point& p);
};

// Installs the command of class 27. kvr and kvr-headless call it through InstallCommandClasses;
// tests of the class call it directly.
void InstallPointCommand();
