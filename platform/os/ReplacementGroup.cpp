#include "platform/os/ReplacementGroup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementFile.h"

namespace os {
namespace {

constexpr std::string_view kManifestHead = "kvr replacement group 1";
constexpr std::string_view kManifestEnd = "end";
constexpr std::string_view kReplaceWord = "replace ";
constexpr std::string_view kRemoveWord = "remove ";
// The manifest and the journal name a few files; anything longer is not ours.
constexpr int64_t kMaxListBytes = int64_t{1} << 20;

thread_local ReplacementGroup* tStaging = nullptr;

// A path on one line: "\" and line ends are escaped.
std::string Escape(std::string_view path) {
  std::string line;
  for (const char c : path) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

std::optional<std::string> Unescape(std::string_view line) {
  std::string path;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      path += line[i];
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    switch (line[i]) {
      case '\\':
        path += '\\';
        break;
      case 'n':
        path += '\n';
        break;
      case 'r':
        path += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  if (path.empty()) return std::nullopt;
  return path;
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The lines of a list file of ours; nothing when it is missing, unreadable or too long.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  HostFile file;
  if (!file.Open(path, HostFile::Mode::kRead)) return std::nullopt;
  const int64_t size = file.Size();
  if (size < 0 || size > kMaxListBytes) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && file.Read(text.data(), text.size()) != size) return std::nullopt;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a line cut short is no line
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Removes a file when it is there; false, errno set, when it is there and cannot be removed.
bool RemoveIfThere(const std::string& path) {
  if (unlink(path.c_str()) != 0) return errno == ENOENT;
  PathResolver::Instance().NoteChanged(path);
  return true;
}

// Makes the renames into and out of the folder durable before what follows them.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

ReplacementGroup::ReplacementGroup(std::string folder, std::string tag)
    : folder_(std::move(folder)),
      tag_(std::move(tag)),
      manifest_(folder_ + "/" + tag_ + ".commit"),
      journal_(folder_ + "/" + tag_ + ".staging") {}

ReplacementGroup::~ReplacementGroup() {
  if (tStaging == this) tStaging = nullptr;
  Abandon();
}

ReplacementGroup* ReplacementGroup::Staging() {
  return tStaging;
}

void ReplacementGroup::SetStaging(ReplacementGroup* group) {
  tStaging = group;
}

std::string ReplacementGroup::StagedPath(const std::string& destination) const {
  return destination + "." + tag_;
}

bool ReplacementGroup::HasLeftovers() const {
  return Exists(manifest_) || Exists(journal_);
}

std::string ReplacementGroup::Relative(const std::string& path) const {
  const std::filesystem::path relative =
      std::filesystem::path(path).lexically_relative(std::filesystem::path(folder_));
  return relative.empty() ? path : relative.string();
}

std::string ReplacementGroup::Absolute(const std::string& path) const {
  const std::filesystem::path named(path);
  if (named.is_absolute()) return path;
  return (std::filesystem::path(folder_) / named).lexically_normal().string();
}

bool ReplacementGroup::Fail(const std::string& path, int error) {
  if (failedError_ == 0) {
    failedPath_ = path;
    failedError_ = error != 0 ? error : EIO;
  }
  errno = error;
  return false;
}

ReplacementGroup::Recovery ReplacementGroup::Recover() {
  const bool journalled = Exists(journal_);
  bool finished = false;
  const bool committed = Exists(manifest_);
  if (committed) {
    // A manifest that does not read whole never landed as ours: nothing of it was carried out.
    const std::optional<std::vector<std::string>> lines = ReadLines(manifest_);
    const bool whole = lines && lines->size() >= 2 && lines->front() == kManifestHead &&
                       lines->back() == kManifestEnd;
    std::vector<Entry> entries;
    for (size_t i = 1; whole && i + 1 < lines->size(); ++i) {
      const std::string_view line = (*lines)[i];
      const bool replace = line.starts_with(kReplaceWord);
      if (!replace && !line.starts_with(kRemoveWord)) continue;
      const std::optional<std::string> path =
          Unescape(line.substr(replace ? kReplaceWord.size() : kRemoveWord.size()));
      if (path) entries.push_back({replace ? Action::kReplace : Action::kRemove, Absolute(*path)});
    }
    if (whole && !CarryOut(entries)) return Recovery::kFailed;
    finished = whole;
    if (!RemoveIfThere(manifest_)) {
      Fail(manifest_, errno);
      return Recovery::kFailed;
    }
  }
  // A manifest cut short as it was written is no commit; its temporary file goes too.
  ReplacementFile::RemoveLeftovers(manifest_);
  RemoveJournalled();
  if (finished) return Recovery::kFinished;
  return committed || journalled ? Recovery::kDropped : Recovery::kNothing;
}

// What a group cut short left beside the destinations its journal names, and the journal.
void ReplacementGroup::RemoveJournalled() {
  if (const std::optional<std::vector<std::string>> lines = ReadLines(journal_)) {
    for (const std::string& line : *lines) {
      const std::optional<std::string> path = Unescape(line);
      if (!path) continue;
      const std::string destination = Absolute(*path);
      (void)RemoveIfThere(StagedPath(destination));
      ReplacementFile::RemoveLeftovers(destination);
    }
  }
  (void)RemoveIfThere(journal_);
}

bool ReplacementGroup::Expect(const std::string& destination) {
  if (Failed()) return Fail(failedPath_, failedError_);
  if (std::find(expected_.begin(), expected_.end(), destination) != expected_.end()) return true;
  const int fd =
      open(journal_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Fail(journal_, errno);
  const std::string line = Escape(Relative(destination)) + "\n";
  const ssize_t written = write(fd, line.data(), line.size());
  const int error = errno;
  close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    return Fail(journal_, written < 0 ? error : ENOSPC);
  }
  expected_.push_back(destination);
  return true;
}

void ReplacementGroup::Forget(const std::string& destination) {
  const auto same = [&](const Entry& e) { return e.destination == destination; };
  const auto found = std::find_if(entries_.begin(), entries_.end(), same);
  if (found == entries_.end()) return;
  if (found->action == Action::kReplace) (void)RemoveIfThere(StagedPath(destination));
  entries_.erase(found);
}

bool ReplacementGroup::Stage(ReplacementFile& file, std::span<const uint8_t> bytes) {
  const std::string destination = file.Destination();
  if (destination.empty()) return Fail(folder_, EINVAL);
  if (!Expect(destination) || !file.Write(bytes)) {
    const int error = errno;
    file.Abandon();
    return Fail(destination, error);
  }
  // A second file for the same destination replaces the first.
  Forget(destination);
  if (!file.CommitTo(StagedPath(destination))) return Fail(destination, errno);
  entries_.push_back({Action::kReplace, destination});
  return true;
}

bool ReplacementGroup::Stage(const std::string& destination, std::span<const uint8_t> bytes) {
  if (!Expect(destination)) return false;
  ReplacementFile file;
  if (!file.Begin(destination)) return Fail(destination, errno);
  return Stage(file, bytes);
}

bool ReplacementGroup::StageRemoval(const std::string& destination) {
  if (!Expect(destination)) return false;
  Forget(destination);
  entries_.push_back({Action::kRemove, destination});
  return true;
}

bool ReplacementGroup::WriteManifest() {
  std::string text(kManifestHead);
  text += '\n';
  for (const Entry& entry : entries_) {
    text += entry.action == Action::kReplace ? kReplaceWord : kRemoveWord;
    text += Escape(Relative(entry.destination));
    text += '\n';
  }
  text += kManifestEnd;
  text += '\n';
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!FileSystem::WriteFileAtomically(manifest_, std::span(bytes, text.size()))) {
    return Fail(manifest_, errno);
  }
  SyncFolder(folder_);
  return true;
}

bool ReplacementGroup::CarryOut(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.action == Action::kRemove) {
      if (!RemoveIfThere(entry.destination)) return Fail(entry.destination, errno);
      continue;
    }
    const std::string staged = StagedPath(entry.destination);
    if (std::rename(staged.c_str(), entry.destination.c_str()) != 0) {
      // A staged file that is gone was renamed into place before a cut.
      if (errno == ENOENT && !Exists(staged)) continue;
      return Fail(entry.destination, errno);
    }
    PathResolver::Instance().NoteChanged(staged);
    PathResolver::Instance().NoteChanged(entry.destination);
  }
  return true;
}

bool ReplacementGroup::Commit() {
  if (Failed()) {
    Abandon();
    return Fail(failedPath_, failedError_);
  }
  if (!WriteManifest()) {
    Abandon();
    return false;
  }
  committed_ = true;
  if (!CarryOut(entries_)) return false;
  entries_.clear();
  (void)RemoveIfThere(manifest_);
  (void)RemoveIfThere(journal_);
  expected_.clear();
  return true;
}

void ReplacementGroup::Abandon() {
  // What a landed manifest names is carried out by Recover.
  if (committed_) return;
  const int error = errno;
  for (const Entry& entry : entries_) {
    if (entry.action == Action::kReplace) (void)RemoveIfThere(StagedPath(entry.destination));
  }
  entries_.clear();
  if (!expected_.empty()) (void)RemoveIfThere(journal_);
  expected_.clear();
  errno = error;
}

}  // namespace os
