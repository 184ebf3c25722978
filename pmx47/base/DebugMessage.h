#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The composed debug message: a text with an optional prefix, line number and tag, sent by the
// flags to the debug output, a log file and an error box. One shared object (GetDebugMessage);
// its state is locked, so the script thread and the window thread may both use it.
class DebugMessage {
 public:
  enum Flag : int32_t {
    kToDebugger = 1,
    kToLogFile = 2,
    kBoxAndExit = 4,
    kBox = 8,
    kWithPrefix = 0x10000,
    kWithLine = 0x20000,
    kWithTag = 0x40000,
  };
  // Longest text, in bytes.
  static constexpr size_t kTextLimit = 4095;

  DebugMessage();

  void Initialize() {}
  // text := the formatted text; prefix and line stored; Emit. A null format does nothing.
  void Printf(std::string_view prefix, int32_t line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // text := the formatted text; Emit. A null format does nothing.
  void PrintfText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Replace or extend the text; Emit when it then holds a line break.
  void SetText(std::string_view text);
  void AppendText(std::string_view text);
  // Composes the output and sends it where the flags say.
  void Emit();

  void SetLogFile(std::string_view path);
  void SetPrefix(std::string_view prefix);
  void SetLine(int32_t line);
  void SetCaption(std::string_view caption);
  void SetTag(std::string_view tag);
  void SetOwnerWindow(uintptr_t window);
  void SetFlags(int32_t flags);

  // The last composed output.
  std::string Output() const;
  int32_t Flags() const;

 private:
  void EmitFormatted(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  void EmitLocked(std::unique_lock<std::recursive_mutex>& lock);

  mutable std::recursive_mutex mutex_;
  int32_t flags_ = kToDebugger;
  std::string text_;
  std::string logFile_ = "debug.txt";
  std::string prefix_;
  std::string tag_;
  std::string output_;
  std::string caption_;
  int32_t line_ = 0;
  uintptr_t ownerWindow_ = 0;
};

DebugMessage& GetDebugMessage();
