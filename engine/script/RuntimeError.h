#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The interpreter's own message texts. Msg() gives each as engine text (Shift-JIS), converted
// once; the ones with printf directives are formats of ours, never script text.
enum class RuntimeMessage {
  Caption,
  CallStackOverflow,
  ExitFunctionLoadFailed,
  UnnamedFunction,
  FunctionLoadFailed,  // %s key
  ArgumentRange,       // %d number, %d min, %d max, %d value
  ArgumentAllocation,
  FormatArgumentsMissing,
  RightValueRequired,
  InvalidMember,
  ArrayRange,  // %s name, %d index, %d count
  IntegerDivideByZero,
  DivideByZero,
  OperandStackOverflow,
  QueueEmpty,
  QueueFull,
  ConditionResult,
  RecursiveCall,
  StartScriptMissing,
  PositionOutOfRange,  // %s script, %d position
  ScriptNameLabel,
  LineLabel,
  ContinueQuestion,
  ReportErrorHeader,
  ReportStackHeader,
  UnboundReference,  // %s name, %d index
  Count
};

const char* Msg(RuntimeMessage id);

// Shows a runtime error (the message formatted by printf rules from our own format, with the
// running script's name and line) in a box captioned "ランタイムエラー", offering to continue when
// start-up has completed and debug option 1 is on. Prints the message on standard error; unless
// the player chose to continue, also writes "Debug/err.txt" with the call stack. True when the
// player chose to continue.
bool ReportRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with a message that is already text (never interpreted as a format).
bool ReportRuntimeErrorText(std::string_view message);
// The same for an error whose caller does not act on an answer (it ends the engine, or goes on
// whatever the player says): an OK box, never the question.
void ShowRuntimeErrorText(std::string_view message);
// An error that ends the engine: the OK box and the report, then the fatal exit.
[[noreturn]] void FatalRuntimeErrorText(std::string_view message);

// Runs the fatal-exit steps, the debugger's end hook and the shell's shutdown, then ends the
// process with -1.
[[noreturn]] void FatalExit();
// Adds work that FatalExit does first, on the thread that reports the error: what must not be
// lost when the process ends (the player's data still held open). Added once per step.
void AddFatalExitStep(void (*step)());

// A runtime error that ends the program: the report in an OK box, then the fatal exit.
[[noreturn]] void FatalRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool IsInRange(int32_t min, int32_t max, int32_t value);
// True when min <= value < max; otherwise the range report; false when continued, else the fatal
// exit.
bool CheckArgumentRange(int32_t min, int32_t max, int32_t value, int32_t number);

// The bytes of the report file for a message and the current call stack (CR LF line breaks).
std::string BuildErrorReport(std::string_view message);

// A detail line for the debug output (stderr), e.g. why an image failed to load.
void LogRuntimeDetail(std::string_view name, std::string_view detail);
