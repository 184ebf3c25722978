#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/script/ConditionScanTable.h"
#include "engine/script/ScriptRandom.h"
#include "engine/script/TextLineTargets.h"

class BoxRequest;
class Process;
class Script;
class TextLineHost;
class VariableTable;
namespace os {
class ProcessLauncher;
}

// What the statements of the core and function command classes keep between statements: the
// condition scans, the text-position targets, the random generator, the debug-output switch, the
// waits of statements that run again until something outside ends (message boxes, programs),
// and the services those statements call. One instance, reached through Statements(). Script
// thread only, except the atomic switch.
class StatementState {
 public:
  // A statement that is waiting, by script and statement index.
  struct Wait {
    const Script* script = nullptr;
    int32_t index = 0;
    std::shared_ptr<BoxRequest> box;
    std::unique_ptr<Process> process;
  };

  StatementState();
  ~StatementState();

  ConditionScanTable scans;
  TextLineTargets textTargets;
  ScriptRandom random;
  std::atomic<bool> debugOutputEnabled{true};
  uint64_t lastBoxRequest = 0;
  // The process of the last RunProgram (kept until the next start replaces it).
  std::unique_ptr<Process> startedProgram;

  // Services; never null (the recording text host and the system launcher by default).
  TextLineHost* textLines = nullptr;
  os::ProcessLauncher* launcher = nullptr;

  // The wait of a statement, started afresh (an older one of the same statement is dropped).
  Wait& BeginWait(const Script& script, int32_t index);
  Wait* FindWait(const Script& script, int32_t index);
  void EndWait(const Script& script, int32_t index);

  // Back to the state after construction (default services, everything emptied).
  void Reset();
  // Drops everything that points into `table` before it goes.
  void ReleaseInto(const VariableTable& table);

 private:
  struct Defaults;
  std::unique_ptr<Defaults> defaults_;
  std::vector<Wait> waits_;
};

StatementState& Statements();
