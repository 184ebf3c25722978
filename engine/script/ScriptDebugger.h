#pragma once

#include <atomic>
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
  // Why a debugger needs its per-statement hook (OnStatement). With none raised the interpreter
  // skips the hook and runs as fast as outside debug mode; a debugger raises a reason the
  // moment it applies, from any thread, and the running script notices it within a few
  // statements (at the latest at the 16th jump back of a loop).
  enum HookNeed : uint32_t {
    kHookStepping = 1u << 0,     // the step state is not Run: a pause asked for, a step, paused
    kHookBreakpoints = 1u << 1,  // breakpoints are set
    kHookNowAndThen = 1u << 2,   // something refreshed by the clock: the hook now and then
    kHookRefresh = 1u << 3,      // a refresh asked for: the hook once, which lowers it
  };
  // The reasons that need the hook before every statement.
  static constexpr uint32_t kHookEveryStatement = kHookStepping | kHookBreakpoints;

  virtual ~ScriptDebugger() = default;
  // The reasons raised now (none for the null form). The acquire pairs with WantHook, so what
  // the debugger changed before raising a reason is seen by the hook that follows.
  uint32_t HookNeeds() const { return hookNeeds_.load(std::memory_order_acquire); }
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
  // The per-statement hook in debug mode, called only while HookNeeds() is not empty: the
  // debugger records the position, updates its step state and, when it decides to pause, holds
  // the calling thread until the user continues.
  virtual void OnStatement(Script& /*script*/) {}

 protected:
  // Raises (`needed`) or lowers `reasons`; any thread.
  void WantHook(uint32_t reasons, bool needed) {
    if (needed) {
      hookNeeds_.fetch_or(reasons, std::memory_order_release);
    } else {
      hookNeeds_.fetch_and(~reasons, std::memory_order_release);
    }
  }

 private:
  std::atomic<uint32_t> hookNeeds_{0};
};
