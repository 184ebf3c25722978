#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/ArgumentValue.h"
#include "engine/script/ExecuteResult.h"
#include "engine/script/Statement.h"
#include "engine/script/VariableTable.h"

class ScriptRuntime;

// One loaded script function: its compiled statements and labels, its local variables (the
// table it derives from) and its execution frame (current statement, run depth, the current
// statement's evaluated arguments and the format buffer). Script thread only.
class Script : public VariableTable {
 public:
  bool profiling = false;
  double profileStart = 0.0;
  double profileEnd = 0.0;
  int32_t depth = 0;
  std::vector<int32_t> labels;
  bool uninterruptible = false;
  bool unloadAfterCall = false;
  bool skipDebugger = false;
  std::vector<Statement> statements;
  int32_t current = 0;  // index into statements; StatementCount() is the end
  std::string name;
  std::vector<ArgumentValue> arguments;
  std::string formatBuffer;

  Script() = default;
  ~Script() { Unload(); }

  // Loads the image named `name` through the runtime's script source. False when the file cannot
  // be read or its image is damaged (LoadError() says why).
  [[nodiscard]] bool LoadFile(const std::string& name);
  // Unscrambles the image in place and parses it. `globals` is the table global operands must
  // name; `debugMode` says whether statements carry their 32-byte texts.
  [[nodiscard]] bool LoadImage(std::span<uint8_t> image, const VariableTable& globals,
                               bool debugMode);
  const std::string& LoadError() const { return loadError_; }
  void Unload();

  int32_t StatementCount() const { return static_cast<int32_t>(statements.size()); }
  bool AtEnd() const { return current >= StatementCount(); }
  const Statement& CurrentStatement() const { return statements[current]; }
  // Stored line of the current statement (0 when at the end).
  int32_t CurrentLine() const { return AtEnd() ? 0 : statements[current].line; }
  // True when `index` names a statement or the end.
  bool IsPosition(int64_t index) const { return index >= 0 && index <= StatementCount(); }
  // Moves `offset` statements from the current one; a target outside the script is fatal.
  void MoveBy(int64_t offset) {
    const int64_t target = int64_t{current} + offset;
    if (!IsPosition(target)) [[unlikely]]
      PositionError(target);
    current = static_cast<int32_t>(target);
  }

  ExecuteResult Run();
  ExecuteResult DispatchCommand();
  // Evaluates the current statement's argument expressions into `arguments`; false when the
  // statement has none (the list is left as it was).
  bool EvaluateArguments();
  // Formats argument f's string with the arguments after it into formatBuffer.
  const std::string& FormatString(int32_t f);
  // Binds the caller's arguments to this script's parameters.
  void BindCallArguments(const std::vector<ArgumentValue>& args, bool nameIsFirst);
  // Binds the arguments of a switch to this script before the runs unwind, while the locals
  // they come from still hold their values. When this script is one of the runs that unwind, its
  // own run keeps the parameters so bound when it resets its other locals.
  void BindSwitchArguments(const std::vector<ArgumentValue>& args);

  // Arguments that a waiting statement keeps between its executions, per statement, so that
  // nested runs (hooks, menu functions) never see or replace another statement's arguments.
  const std::vector<ArgumentValue>* HeldArguments(int32_t index) const;
  void HoldArguments(int32_t index, const std::vector<ArgumentValue>& args);
  void ReleaseArguments(int32_t index);
  bool HoldsArguments() const { return !held_.empty(); }

  // Per-statement and per-run hooks of the run loop.
  bool HandleCloseRequest();
  ExecuteResult RunPendingMenuCommand();
  ExecuteResult RunPendingPopupCommand();
  void DebuggerHook();
  void BeginProfile();
  void EndProfile(ExecuteResult result);

 private:
  [[noreturn]] void PositionError(int64_t target) const;
  // Resets every local but the parameters.
  void ResetAllButParameters();
  void MoveNext();
  // Runs If, IfAny, BoolIf and Expression statements whose int form has a bound variable, as the
  // global command would, from the current one on while the run loop has nothing to do between
  // them; false when the current statement is not one of them (nothing done).
  bool RunInlineStatements(const ScriptRuntime& rt);

  std::string loadError_;
  bool keepParameters_ = false;  // parameters bound for a switch while this script runs
  std::vector<std::pair<int32_t, std::vector<ArgumentValue>>> held_;
};

// Descrambles a data file in place (bytes 0-3 are its header); false when the header names a bit
// row outside 0-7 or the file is shorter than its header.
[[nodiscard]] bool UnscrambleDataFile(uint8_t* data, size_t size);
