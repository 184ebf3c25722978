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

// The host path of an existing game path; a path that names nothing keeps its converted text,
// so the launch fails on it as it would have there.
std::string ToHostPath(std::string_view sjisPath) {
  if (sjisPath.empty()) return {};
  std::optional<std::string> found = os::PathResolver::Instance().FindExisting(sjisPath);
  return found ? *found : os::Cp932ToUtf8Lossy(ToForwardSlashes(sjisPath));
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
  }
  os::LaunchRequest request;
  request.program = ToHostPath(program);
  request.arguments = SplitArguments(os::Cp932ToUtf8Lossy(arguments));
  request.workingFolder = ToHostPath(folder);
  std::unique_ptr<os::ChildProcess> child = launcher_.Launch(request);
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
