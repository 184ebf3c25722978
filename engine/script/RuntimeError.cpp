#include "engine/script/RuntimeError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <vector>

#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ShellHost.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileDoor.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ReplacementFile.h"
#include "pmx47/base/TextUtil.h"

namespace {

constexpr const char kArgumentRangeText[] =
    "%d 番目の引数は設定範囲を超えています。\n値は %d 以上 %d 未満で設定しなくてはいけません。\n"
    "現在の値は %d です。";

constexpr const char* kUtf8Messages[] = {
    "ランタイムエラー",
    "スタックオーバーフロー(CallStack)",
    "終了呼び出し関数のﾛｰﾄﾞに失敗しました。",
    "無名関数をﾛｰﾄﾞしようとしました。",
    "関数[ %s ]のﾛｰﾄﾞに失敗しました",
    kArgumentRangeText,
    "ﾒﾓﾘｱﾛｹｰｼｮﾝｴﾗｰ\n引数のﾒﾓﾘ確保に失敗しました。",
    "可変長文字列の引数の個数が足りません",
    "この演算には右辺値が必要(内部ｴﾗｰ)",
    "無効なメンバー参照がされました",
    "配列[ %s ]の領域を超えてアクセスしました。\nIndex = %d Num = %d",
    "Integer Divide by Zero",
    "Divide by Zero",
    "スタックオーバーフロー",
    "取り出すキューが存在しません(内部ｴﾗｰ)",
    "キューに取り出されない値が多すぎます(内部ｴﾗｰ)",
    "条件文の結果が取得出来ませんでした。",
    "関数の再帰呼び出しはサポートされていません。",
    "開始スクリプトが指定されていません。",
    "関数[ %s ]の文の位置 %d は範囲外です。",
    "スクリプト名:",
    "ライン:",
    "\n続行しますか？\n※予測出来ないエラーが発生する可能性があります",
    "□Error Message",
    "□Call Stack Info",
    "参照[ %s ]は何も指していません。\nIndex = %d",
};
static_assert(std::size(kUtf8Messages) == static_cast<size_t>(RuntimeMessage::Count));

// Longest runtime-error message before the name and line are added.
constexpr size_t kMessageLimit = 1023;

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Writes "Debug/err.txt" (the folder made when missing); the file's path, or an empty one when
// it could not be written. The folder lies in the game's folders, where anything may stand: the
// report is written as any replaced file of the player (no link followed, no FIFO waited on), in
// the "Debug" folder opened without following a link, so a "Debug" that is a symbolic link, or
// becomes one, is never written through.
std::filesystem::path WriteErrorReport(const std::string& bytes) {
  const std::filesystem::path folder = Runtime().errorFolder / "Debug";
  const std::filesystem::path& root = Runtime().errorFolder;
  const int base = open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return {};
  (void)os::FileDoor::MakeFolder(base, "Debug", folder.string());
  const int debug = openat(base, "Debug", O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  close(base);
  if (debug < 0) return {};
  os::ReplacementFile file;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const bool written = file.BeginAt(debug, "err.txt", folder.string()) &&
                       file.Write(std::span(data, bytes.size())) && file.Commit();
  close(debug);
  if (!written) return {};
  return folder / "err.txt";
}

// The message on standard error in UTF-8, its later lines indented under the first.
void PrintRuntimeError(std::string_view message) {
  std::string text = os::Cp932ToUtf8Lossy(message);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    text.insert(at + 1, "    ");
  }
  std::fprintf(stderr, "kvr: runtime error: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

const char* Msg(RuntimeMessage id) {
  static const std::array<std::string, static_cast<size_t>(RuntimeMessage::Count)> converted = [] {
    std::array<std::string, static_cast<size_t>(RuntimeMessage::Count)> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = os::Utf8ToCp932Lossy(kUtf8Messages[i]);
    return out;
  }();
  return converted[static_cast<size_t>(id)].c_str();
}

std::string BuildErrorReport(std::string_view message) {
  std::string text = Msg(RuntimeMessage::ReportErrorHeader);
  text += '\n';
  text += message;
  text += '\n';
  text += Msg(RuntimeMessage::ReportStackHeader);
  for (const Script* s : Runtime().callStack) {
    if (!s) continue;
    text += '\n';
    text += Msg(RuntimeMessage::ScriptNameLabel);
    text += s->name;
    text += '\n';
    text += Msg(RuntimeMessage::LineLabel);
    text += std::to_string(s->CurrentLine());
    text += '\n';
  }
  return ToCrLf(text);
}

namespace {

// The report of ReportRuntimeErrorText and ShowRuntimeErrorText: the question is asked only where
// the caller acts on its answer.
bool Report(std::string_view text, bool mayGoOn) {
  ScriptRuntime& rt = Runtime();
  std::string message(text.substr(0, kMessageLimit));
  TruncateText(message, kMessageLimit);
  if (!rt.callStack.empty() && rt.callStack.back()) {
    const Script* top = rt.callStack.back();
    message += '\n';
    message += Msg(RuntimeMessage::ScriptNameLabel);
    message += top->name;
    message += '\n';
    message += Msg(RuntimeMessage::LineLabel);
    message += std::to_string(top->CurrentLine());
    message += '\n';
  }
  const char* caption = Msg(RuntimeMessage::Caption);
  // Whatever the box answers, the error is printed: a run whose boxes nobody sees (headless, or
  // a box that goes on) still shows it. The report file is written for an error that the player
  // does not go on from.
  PrintRuntimeError(message);
  if (mayGoOn && rt.startupComplete && rt.continueAfterError) {
    message += Msg(RuntimeMessage::ContinueQuestion);
    if (rt.boxes->ShowMessageBox(message, caption, box::kYesNo | box::kIconError) == box::kIdYes)
      return true;
  } else {
    (void)rt.boxes->ShowMessageBox(message, caption, box::kOk | box::kIconError);
  }
  const std::filesystem::path report = WriteErrorReport(BuildErrorReport(message));
  if (report.empty()) {
    std::fprintf(stderr, "kvr: the error report cannot be written to %s\n",
                 (rt.errorFolder / "Debug" / "err.txt").c_str());
  } else {
    std::fprintf(stderr, "kvr: error report: %s\n", report.c_str());
  }
  return false;
}

}  // namespace

bool ReportRuntimeErrorText(std::string_view text) {
  return Report(text, /*mayGoOn=*/true);
}

void ShowRuntimeErrorText(std::string_view text) {
  (void)Report(text, /*mayGoOn=*/false);
}

void FatalRuntimeErrorText(std::string_view text) {
  ShowRuntimeErrorText(text);
  FatalExit();
}

bool ReportRuntimeError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = FormatTextV(kMessageLimit, format, args);
  va_end(args);
  return ReportRuntimeErrorText(message);
}

namespace {

struct FatalExitSteps {
  std::mutex mutex;
  std::vector<void (*)()> steps;
};

FatalExitSteps& TheFatalExitSteps() {
  static FatalExitSteps steps;
  return steps;
}

void RunFatalExitSteps() {
  FatalExitSteps& all = TheFatalExitSteps();
  std::vector<void (*)()> steps;
  {
    std::lock_guard lock(all.mutex);
    steps = all.steps;
  }
  for (void (*step)() : steps) step();
}

}  // namespace

void AddFatalExitStep(void (*step)()) {
  FatalExitSteps& all = TheFatalExitSteps();
  std::lock_guard lock(all.mutex);
  if (std::find(all.steps.begin(), all.steps.end(), step) == all.steps.end()) {
    all.steps.push_back(step);
  }
}

void FatalExit() {
  ScriptRuntime& rt = Runtime();
  // Only one thread runs the shutdown; a second fatal error during it ends at once.
  static std::once_flag once;
  std::call_once(once, [&] {
    RunFatalExitSteps();
    rt.debugger->NotifyEnd();
    rt.shell->ShutDown();
  });
  std::fflush(nullptr);
  std::_Exit(-1);
}

void FatalRuntimeError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = FormatTextV(kMessageLimit, format, args);
  va_end(args);
  FatalRuntimeErrorText(message);
}

bool IsInRange(int32_t min, int32_t max, int32_t value) {
  return min <= value && value < max;
}

bool CheckArgumentRange(int32_t min, int32_t max, int32_t value, int32_t number) {
  if (IsInRange(min, max, value)) return true;
  if (ReportRuntimeError(Msg(RuntimeMessage::ArgumentRange), number, min, max, value)) return false;
  FatalExit();
}

void LogRuntimeDetail(std::string_view name, std::string_view detail) {
  std::fprintf(stderr, "kvr: %s: %.*s\n", os::Cp932ToUtf8Lossy(name).c_str(),
               static_cast<int>(detail.size()), detail.data());
}
