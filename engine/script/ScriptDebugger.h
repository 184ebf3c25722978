#pragma once

#include <cstdint>
#include <string_view>

class Script;

// Debugger step states.
enum class DebugStepState : int32_t {
  Run = 0,
  StepIn = 1,
  StepOver = 2,
  StepOut = 3,
  Paused = 4,
  Abort = 5
};

// The debugger entry points the interpreter calls. The null form does nothing; the debugger
// window implements it later. Called on the script thread.
class ScriptDebugger {
 public:
  virtual ~ScriptDebugger() = default;
  virtual void NotifyEnd() {}
  virtual void AddSystemMessage(std::string_view /*name*/, std::string_view /*text*/,
                                int32_t /*line*/) {}
  virtual void AddMessage(std::string_view /*name*/, std::string_view /*text*/, int32_t /*line*/,
                          int32_t /*level*/) {}
  virtual void AddRouteEntry(const Script& /*caller*/) {}
  // A voiced text line: the voice's character and number, the speaking character, where it is.
  virtual void AddVoiceEntry(int32_t /*voiceCharacter*/, int32_t /*voiceNumber*/,
                             int32_t /*speakerCharacter*/, std::string_view /*scriptName*/,
                             int32_t /*line*/) {}
  // A text line of `script` starts (the skip map's read flags changed); null: every row anew.
  virtual void UpdateSkipView(const Script* /*script*/) {}
  virtual void RecordProfile(std::string_view /*callee*/, std::string_view /*caller*/,
                             double /*milliseconds*/) {}
  virtual bool IsBreakpointHit(const Script& /*script*/) { return false; }
  virtual bool IsNeverStopKind(int32_t /*opcode*/) { return true; }
  // Sets the step state (the break-point statement pauses before the next statement).
  virtual void SetStepState(DebugStepState /*state*/) {}
  // The per-statement hook in debug mode: the debugger records the position, updates its step
  // state and, when it decides to pause, holds the calling thread until the user continues.
  virtual void OnStatement(Script& /*script*/) {}
};
