#include "pmx47/base/Process.h"

#include <optional>

#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ProcessLauncher.h"
#include "pmx47/base/TextUtil.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The host path of an existing game path; a path that names nothing keeps its text, so the
// launch fails on it and says where it looked. Either starts in the game folder when relative.
std::string ToHostPath(std::string_view sjisPath) {
  if (sjisPath.empty()) return {};
  os::PathResolver& resolver = os::PathResolver::Instance();
  std::optional<std::string> found = resolver.FindExisting(sjisPath);
  return found ? *found : resolver.AsWritten(sjisPath);
}

// One argument as SplitArguments reads it back: backslashes are literal except before a quote,
// so those before a quote (or before the closing quote) are doubled.
void AppendQuoted(std::string& line, std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
    line += argument;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      line += c;
      continue;
    }
    if (c == '"') line.append(backslashes + 1, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes, '\\');
  line += '"';
}

}  // namespace

Process::Process() : Process(os::SystemProcessLauncher()) {}

Process::Process(os::ProcessLauncher& launcher) : launcher_(launcher) {}

Process::~Process() = default;

bool Process::Start(std::string program, std::string arguments, std::string folder) {
  if (folder.empty()) {
    folder = GetFolderPart(program);
    // "x\" keeps its separator in the folder part; a bare "\" stays the root.
    if (folder.size() > 1) folder.pop_back();
    if (folder.empty()) folder = ".";  // a bare name lies in the game folder
  }
  os::LaunchRequest request;
  request.program = ToHostPath(program);
  request.arguments = SplitArguments(os::Cp932ToUtf8Lossy(arguments));
  request.workingFolder = ToHostPath(folder);
  problem_.clear();
  std::unique_ptr<os::ChildProcess> child = launcher_.Launch(request, problem_);
  if (!child) return false;
  child_ = std::move(child);
  return true;
}

bool Process::Wait(uint32_t milliseconds) {
  return child_ && child_->Wait(milliseconds);
}

std::vector<std::string> Process::SplitArguments(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) return out;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == '\\') {
        size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        bool beforeQuote = i < line.size() && line[i] == '"';
        argument.append(beforeQuote ? run / 2 : run, '\\');
        if (beforeQuote && run % 2 == 1) argument.push_back('"'), ++i;
        continue;
      }
      if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument.push_back(line[i++]);
    }
    out.push_back(std::move(argument));
  }
}

std::string Process::JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    AppendQuoted(line, argument);
  }
  return line;
}

std::string Process::ProcessCommandLine(int argc, const char* const* argv) {
  return os::Utf8ToCp932Lossy(JoinArguments(std::vector<std::string>(argv, argv + argc)));
}
