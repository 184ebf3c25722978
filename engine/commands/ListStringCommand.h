#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "engine/script/ValueTypes.h"

// Command class 16: string lists (the ListString value type). Lists are filled by hand or from
// the game's list files, searched, edited and saved as list files in the user folder. The
// statement list (statements/ListString.def) binds each statement to a handler below; every
// handler but ReleaseLists works on the list of argument 0 and does nothing without one.
class ListStringCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<ListStringCommand>& Handlers();

  void ClearList(StringList& list);
  void ReleaseLists();
  void LoadList(StringList& list);
  void GetListCount(StringList& list);
  void GetListString(StringList& list);
  void AddListString(StringList& list);
  void EraseListString(StringList& list);
  void FindListString(StringList& list);
  void SetListString(StringList& list);
  void SaveList(StringList& list);
};

// Installs the command of class 16 (ListString elements need no factory). kvr and kvr-headless
// call it through InstallCommandClasses; tests of the class call it directly.
void InstallListStringCommand();
