/*
 * Routes Shift-JIS text to replaceable handlers and falls back to standard error, or to a plain
 * process end, when none is set. The handlers live in one mutex-guarded object; an output copies
 * the handler it needs through CopyHandler and calls the copy unlocked. FatalError joins the
 * parts: it composes the text, shows the box, then exits. DebugLog and WarnPrint go around the
 * handlers, one to a file and the other straight to standard error.
 */
#include "pmx47/base/DebugOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextFile.h"
#include "pmx47/base/TextUtil.h"

namespace {

struct Handlers {
  std::mutex mutex;
  DebugSink sink;
  ErrorBoxHandler box;
  ExitHandler exit;
};

Handlers& TheHandlers() {
  static Handlers* handlers = new Handlers;  // never destroyed: used until the process ends
  return *handlers;
}

void WriteStderr(std::string_view sjis) {
  std::string utf8 = os::Cp932ToUtf8Lossy(sjis);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

// The handler is called after the lock is gone, so it may itself print or install another handler;
// with this non-recursive mutex held, that would deadlock.
template <typename Handler>
Handler CopyHandler(Handler Handlers::*member) {
  Handlers& h = TheHandlers();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.*member;
}

template <typename Handler>
void StoreHandler(Handler Handlers::*member, Handler handler) {
  Handlers& h = TheHandlers();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.*member = std::move(handler);
}

std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

const std::string& FatalHeading() {
  static const std::string heading =
      Sjis("復帰できないエラーが出ました。\nＯＫを押すとプログラムを終了します。\nファイル名: ");
  return heading;
}

}  // namespace

void SetDebugSink(DebugSink sink) {
  StoreHandler(&Handlers::sink, std::move(sink));
}
void SetErrorBoxHandler(ErrorBoxHandler handler) {
  StoreHandler(&Handlers::box, std::move(handler));
}
void SetExitHandler(ExitHandler handler) {
  StoreHandler(&Handlers::exit, std::move(handler));
}

void DebugOutputText(std::string_view text) {
  std::string cut(text);
  TruncateText(cut, kDebugPrintLimit);
  DebugSink sink = CopyHandler(&Handlers::sink);
  // An empty std::function tests false, which selects the standard error default.
  if (sink) {
    sink(cut);
    return;
  }
  WriteStderr(cut);
}

void DebugPrint(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  DebugOutputText(FormatTextV(kDebugPrintLimit, format, args));
  va_end(args);
}

void WarnPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteStderr(FormatTextV(kDebugPrintLimit, format, args));
  va_end(args);
}

void DebugLog(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  // The length limit applies before the line ends are widened, so the appended text can exceed it
  // by up to one byte for each LF.
  std::string text = ToCrLf(FormatTextV(kDebugPrintLimit, format, args));
  va_end(args);
  (void)AppendToFile(kDebugLogFileName, text);  // a log that cannot be written is skipped
}

void DebugPrintLastError() {
  // errno is read first, before another library call can change it.
  std::string text = std::error_code(errno, std::generic_category()).message();
  DebugOutputText(os::Utf8ToCp932Lossy(text + "\n"));
}

void ShowErrorBox(std::string_view caption, std::string_view text) {
  ErrorBoxHandler box = CopyHandler(&Handlers::box);
  if (box) {
    box(caption, text);
    return;
  }
  std::string line = std::string(caption) + ": " + std::string(text) + "\n";
  WriteStderr(line);
}

void ExitProcessWith(int code) {
  ExitHandler exit = CopyHandler(&Handlers::exit);
  if (exit) {
    exit(code);
    return;
  }
  // _Exit runs no atexit functions or static destructors and need not flush stdio, so open streams
  // are flushed by hand.
  std::fflush(nullptr);
  std::_Exit(code);
}

void FatalError(const char* message, const char* file, int line) {
  std::string text = FatalHeading();
  text += file ? FindFileName(file) : "";
  // Only the literals are converted; message is appended as it is and so must already be
  // Shift-JIS.
  text += Sjis("\n行数: ") + std::to_string(line) + "\n" + (message ? message : "");
  TruncateText(text, kFatalErrorLimit);
  ShowErrorBox(Sjis("致命的なエラー"), text);
  ExitProcessWith(-1);
  std::abort();  // a test's exit handler returned: never go back into the failed code
}
