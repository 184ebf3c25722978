#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {
class ChildProcess;
class ProcessLauncher;
}  // namespace os

// Starts another program and waits for it to end (the script statements that run programs).
// The program path and the argument text are Shift-JIS; the argument text is split into the
// program's arguments by the Windows command-line rules and handed over as a vector, never
// through a shell.
class Process {
 public:
  Process();
  explicit Process(os::ProcessLauncher& launcher);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts program with the arguments of `arguments`, in `folder`; an empty folder means the
  // program's own folder (the game folder when the path names none). False when the
  // program cannot be started here. A later start replaces the earlier process (which is
  // still reaped when it ends).
  [[nodiscard]] bool Start(std::string program, std::string arguments, std::string folder);
  // Why the last Start failed, in words (UTF-8): "No such file or directory", ...
  const std::string& Problem() const { return problem_; }
  // Waits at most `milliseconds` (0xFFFFFFFF: no limit); true when the process has ended.
  // False at once when no process was started.
  [[nodiscard]] bool Wait(uint32_t milliseconds);

  // Splits a command line as the Windows C runtime does: white space separates, double
  // quotes group (a doubled quote inside quotes is a literal one), and backslashes are
  // literal except before a quote (2n backslashes + quote: n backslashes, the quote groups;
  // 2n + 1: n backslashes and a literal quote).
  static std::vector<std::string> SplitArguments(std::string_view commandLine);
  // The command line that SplitArguments splits into these arguments: each argument as it is
  // when it holds no blank or quote and is not empty, else quoted.
  static std::string JoinArguments(const std::vector<std::string>& arguments);
  // The command line of this process as the scripts read it: the program path as started, then
  // the arguments (JoinArguments), converted from the host's UTF-8 to engine text.
  static std::string ProcessCommandLine(int argc, const char* const* argv);

 private:
  os::ProcessLauncher& launcher_;
  std::unique_ptr<os::ChildProcess> child_;
  std::string problem_;
};
