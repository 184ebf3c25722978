#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Debug output of the class library. Texts are Shift-JIS; the default sinks write them to
// standard error as UTF-8. Every function is safe to call from any thread.

// Longest texts, in bytes, of each output: longer ones are cut at a character boundary.
constexpr size_t kDebugPrintLimit = 2047;
constexpr size_t kFatalErrorLimit = 519;

// The file DebugLog appends to, in the game folder (the current folder before one is known).
constexpr char kDebugLogFileName[] = "DebugLF.DLF";

// Formats (bounded) and sends the text to the debug output. A null format does nothing.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats (bounded) and appends the text to "DebugLF.DLF" (see kDebugLogFileName), each LF as
// CR LF. A null format or a file that cannot be opened does nothing.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The system's text for the last error (errno) to the debug output.
void DebugPrintLastError();
// Sends an already formatted text to the debug output, cut to kDebugPrintLimit.
void DebugOutputText(std::string_view text);
// Formats (bounded) a problem the game's maker must see whatever the run (a folder that cannot be
// made, a path refused) and writes it to standard error as UTF-8, never only to the debug output,
// which a run may keep quiet.
void WarnPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows "復帰できないエラーが出ました..." with the file name part of `file` (after the last
// separator), the line and the message in an error box captioned "致命的なエラー", then ends
// the process with exit code -1 (status 255).
[[noreturn]] void FatalError(const char* message, const char* file, int line);

// Replaceable outputs: the window layer installs a real message box; tests install recorders
// and an exit handler that does not end the process. A null handler restores the default.
// Texts passed to the handlers are Shift-JIS.
using DebugSink = std::function<void(std::string_view text)>;
using ErrorBoxHandler = std::function<void(std::string_view caption, std::string_view text)>;
// Ends the process with the code. When it returns (a test handler), the caller returns too,
// except FatalError, which then aborts.
using ExitHandler = std::function<void(int code)>;

void SetDebugSink(DebugSink sink);
void SetErrorBoxHandler(ErrorBoxHandler handler);
void SetExitHandler(ExitHandler handler);

// Used by DebugMessage: the current box and exit handlers.
void ShowErrorBox(std::string_view caption, std::string_view text);
void ExitProcessWith(int code);
