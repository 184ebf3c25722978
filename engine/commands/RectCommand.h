#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 12: rectangles (the Rect value type; right and bottom exclusive). The statement
// list (statements/Rect.def) binds each statement to a handler below, which works on the Rect
// element of argument 0; without one the statement does nothing.
class RectCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<RectCommand>& Handlers();

  void SetRect(Rect& r);
  void GetRect(Rect& r);
  void RectContains(Rect& r);
  void OffsetRect(Rect& r);
  void RectToOrigin(Rect& r);
  void MoveRectTo(Rect& r);
  void GetRectWidth(Rect& r);
  void GetRectHeight(Rect& r);
  void DumpRect(Rect& r);
};

// Installs the command of class 12. kvr and kvr-headless call it through InstallCommandClasses;
// tests of the class call it directly.
void InstallRectCommand();
