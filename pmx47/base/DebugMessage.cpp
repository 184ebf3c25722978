/*
 * Builds one message from stored pieces and sends it to the outputs chosen by the flags. Printing
 * calls store their text under mutex_ and reach EmitLocked, which composes the output, copies what
 * it needs, unlocks and only then writes. SetText and AppendText get there only when the text
 * holds a line break, so a line can be put together from several calls.
 */
#include "pmx47/base/DebugMessage.h"

#include <cstdarg>

#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/TextFile.h"
#include "pmx47/base/TextUtil.h"

DebugMessage::DebugMessage() = default;

DebugMessage& GetDebugMessage() {
  static DebugMessage* message = new DebugMessage;  // used until the process ends
  return *message;
}

void DebugMessage::Printf(std::string_view prefix, int32_t line, const char* format, ...) {
  if (format == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    prefix_ = prefix;
    line_ = line;
  }
  va_list args;
  va_start(args, format);
  EmitFormatted(format, args);
  va_end(args);
}

void DebugMessage::PrintfText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitFormatted(format, args);
  va_end(args);
}

void DebugMessage::EmitFormatted(const char* format, va_list args) {
  if (format == nullptr) return;
  // Formatting happens before the lock is taken, so other threads do not wait for it.
  std::string text = FormatTextV(kTextLimit, format, args);
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  text_ = std::move(text);
  EmitLocked(lock);
}

void DebugMessage::SetText(std::string_view text) {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  text_ = text;
  TruncateText(text_, kTextLimit);
  if (text_.find('\n') != std::string::npos) EmitLocked(lock);
}

// The text is kept after it is sent: starting empty, append "a" with a line break and then "b",
// and the second call sends both again, until SetText or a printf call replaces the text.
void DebugMessage::AppendText(std::string_view text) {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  text_ += text;
  TruncateText(text_, kTextLimit);
  if (text_.find('\n') != std::string::npos) EmitLocked(lock);
}

void DebugMessage::Emit() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  EmitLocked(lock);
}

// Expects lock to be held and returns with it released, so a caller must not touch the state
// afterwards.
void DebugMessage::EmitLocked(std::unique_lock<std::recursive_mutex>& lock) {
  std::string output;
  if (flags_ & kWithPrefix) output += prefix_;
  if (flags_ & kWithLine) {
    output += '(';
    output += std::to_string(line_);
    output += ')';
  }
  if (flags_ & kWithTag) output += tag_;
  output += text_;
  output_ = output;
  int32_t flags = flags_;
  std::string logFile = logFile_;
  std::string caption = caption_;
  // The outputs may block (a box) or end the process: never while holding the lock.
  lock.unlock();
  if (flags & kToDebugger) DebugOutputText(output);
  if (flags & kToLogFile) (void)AppendToFile(logFile, ToCrLf(output));
  // The log is written before this because the exit may not return. kBoxAndExit wins over kBox, so
  // one box is shown when both are set.
  if (flags & kBoxAndExit) {
    ShowErrorBox(caption, output);
    ExitProcessWith(-1);
  } else if (flags & kBox) {
    ShowErrorBox(caption, output);
  }
}

// string_view values are copied into the std::string members, so callers need not keep their
// buffers.
#define KVR_DEBUG_MESSAGE_SETTER(Name, member, Type)    \
  void DebugMessage::Name(Type value) {                 \
    std::lock_guard<std::recursive_mutex> lock(mutex_); \
    member = value;                                     \
  }
KVR_DEBUG_MESSAGE_SETTER(SetLogFile, logFile_, std::string_view)
KVR_DEBUG_MESSAGE_SETTER(SetPrefix, prefix_, std::string_view)
KVR_DEBUG_MESSAGE_SETTER(SetLine, line_, int32_t)
KVR_DEBUG_MESSAGE_SETTER(SetCaption, caption_, std::string_view)
KVR_DEBUG_MESSAGE_SETTER(SetTag, tag_, std::string_view)
KVR_DEBUG_MESSAGE_SETTER(SetOwnerWindow, ownerWindow_, uintptr_t)
KVR_DEBUG_MESSAGE_SETTER(SetFlags, flags_, int32_t)
#undef KVR_DEBUG_MESSAGE_SETTER

std::string DebugMessage::Output() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return output_;
}

int32_t DebugMessage::Flags() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return flags_;
}
