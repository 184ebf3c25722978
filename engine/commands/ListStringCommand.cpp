/*
 * Runs the string list statements. Execute looks the statement up in a table generated from
 * ListString.def, and the bound handler works directly on the list it receives. Queries answer
 * through the integer or string result of the runtime, edits change the list in place. A failed
 * load or save raises the fatal runtime error with the file's name.
 */
#include "engine/commands/ListStringCommand.h"

#include <cerrno>

#include "engine/commands/DataMessages.h"
#include "engine/commands/ElementHandlers.h"
#include "engine/commands/StatementResults.h"
#include "engine/commands/SystemDevices.h"
#include "engine/commands/UserFolderPath.h"
#include "engine/script/LoadProblem.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/TextFile.h"

namespace {

using statement::Results;

// The list file form that SaveList writes: the strings joined by CR LF, with no line end after
// the last one.
std::string ListFileText(const StringList& list) {
  // "a" and "b" become a, CR LF, b. An empty list and a list of one empty string both give an
  // empty text.
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += list[i];
  }
  return text;
}

}  // namespace

const StatementHandlers<ListStringCommand>& ListStringCommand::Handlers() {
  using Binder = ElementHandlers<ListStringCommand, spt::ValueType::ListString>;
  // Each row of the .def file expands to one Bind call, so a row naming a handler that the class
  // lacks stops the build.
  static constexpr auto kTable = [] {
    StatementHandlers<ListStringCommand> table(spt::CommandClass::ListString);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Binder::Bound<&ListStringCommand::handler>());
#include "engine/script/statements/ListString.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult ListStringCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void ListStringCommand::ClearList(StringList& list) {
  list.clear();
}

// Takes a run of elements starting at argument 0, its length in argument 1. Each list is emptied,
// and null entries in the run are skipped.
void ListStringCommand::ReleaseLists() {
  const auto lists = ElementRangeArg<spt::ValueType::ListString>(0, GetIntArg(1));
  if (!lists) FatalRuntimeError("%s", DataText(DataMessage::ReleaseNotStringList).c_str());
  for (StringList* list : *lists) {
    if (list != nullptr) list->clear();
  }
}

// Without a game system the load counts as failed, and only the fatal message is given, with no
// detail before it.
void ListStringCommand::LoadList(StringList& list) {
  const std::string name = script->FormatString(1);
  GameSystem* system = TheSystemDevices().system;
  if (system != nullptr && system->LoadListFile(list, name)) return;
  if (system != nullptr) PrintLoadProblem(*system, GameSystem::DataKind::kData, name);
  FatalRuntimeError("%s", DataText(DataMessage::FileLoadFailed, name).c_str());
}

void ListStringCommand::GetListCount(StringList& list) {
  Results().resultInt = static_cast<int32_t>(list.size());
}

// An index outside the list, negative ones included, answers with an empty string.
void ListStringCommand::GetListString(StringList& list) {
  const int32_t index = GetIntArg(1);
  const bool inside = index >= 0 && static_cast<size_t>(index) < list.size();
  Results().resultString = inside ? list[static_cast<size_t>(index)] : std::string();
}

void ListStringCommand::AddListString(StringList& list) {
  list.push_back(GetStringArg(1));
}

// The strings behind the erased one move down by one index.
void ListStringCommand::EraseListString(StringList& list) {
  const int32_t index = GetIndexArg(1, static_cast<int32_t>(list.size()), 0);
  list.erase(list.begin() + index);
}

// The result is set to -1 first and stays so when nothing matches. Without the exact flag a string
// matches when it contains the text, so an empty text finds index 0 of any list that has strings.
void ListStringCommand::FindListString(StringList& list) {
  const std::string text = GetStringArg(1);
  const bool exact = GetBoolArg(2);
  Results().resultInt = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (exact ? list[i] == text : list[i].find(text) != std::string::npos) {
      Results().resultInt = static_cast<int32_t>(i);
      return;
    }
  }
}

// Here the text is argument 1 and the index argument 2.
void ListStringCommand::SetListString(StringList& list) {
  const int32_t index = GetIndexArg(2, static_cast<int32_t>(list.size()), 0);
  list[static_cast<size_t>(index)] = GetStringArg(1);
}

void ListStringCommand::SaveList(StringList& list) {
  const std::string name = script->FormatString(1);
  const std::string path =
      UserFilePathOrExit(TheSystemDevices().system, name, UserFileBase::kUserFolder);
  if (WriteFileAtomically(path, ListFileText(list))) return;
  // errno is read here, before the logging call runs and may change it.
  LogRuntimeDetail(path, "cannot be written: " + WriteReason(path, errno));
  FatalRuntimeError("%s", DataText(DataMessage::FileSaveFailed, name).c_str());
}

namespace {

// Static, so the address given to the runtime stays valid while the program runs.
ListStringCommand gListStringCommand;

}  // namespace

void InstallListStringCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::ListString), &gListStringCommand);
}
