/*
 * Moves whole files between disk and memory, with text and raw bytes on separate layers. Text
 * reads go through ReadBinaryFile and then CrLfToLf; text writes go through ToCrLf and then
 * WriteFileAtomically. The line functions add splitting and joining on top, with one template
 * serving both list and vector. AppendToFile stands apart: it writes straight into the existing
 * file, with no line-end conversion and no temporary copy.
 */
#include "pmx47/base/TextFile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"

namespace {

std::string CrLfToLf(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR, even as the last byte, stays in the
    // text.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(raw[i]);
  }
  return out;
}

template <typename Container>
bool ReadLines(std::string_view path, Container& out) {
  out.clear();
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    out.emplace_back(text, start, end - start);
    start = end + 1;
  }
  // The part after the last LF is added even when empty, so "a\nb\n" gives "a", "b", "" and an
  // empty file gives one empty string. WriteLines puts the final LF back from that empty last
  // part.
  out.emplace_back(text, start);
  return true;
}

template <typename Container>
bool WriteLines(std::string_view path, const Container& lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    // A flag rather than a test for empty text, because the first line may itself be empty: "",
    // "a" must give "\na".
    if (!first) text.push_back('\n');
    text += line;
    first = false;
  }
  return WriteWholeFile(path, text);
}

}  // namespace

bool ReadWholeFile(std::string_view path, std::string& out) {
  std::string raw;
  // max_size() as the limit means no practical limit on the file's length.
  if (!ReadBinaryFile(path, raw, std::string().max_size())) {
    out.clear();
    return false;
  }
  out = CrLfToLf(raw);
  return true;
}

bool ReadBinaryFile(std::string_view path, std::string& out, size_t maxBytes) {
  out.clear();
  os::HostFile file;
  if (!file.OpenGamePath(path, os::HostFile::Mode::kRead)) return false;  // folders refused
  int64_t size = file.Size();
  // Checked before the resize, so an oversized file is refused without allocating memory for it.
  if (size < 0 || static_cast<uint64_t>(size) > maxBytes) return false;
  out.resize(static_cast<size_t>(size));
  int64_t got = file.Read(out.data(), out.size());
  if (got < 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(got));  // the file may have shrunk meanwhile
  return true;
}

std::string ReadFailureReason(std::string_view path, size_t maxBytes) {
  if (os::FileSystem::DirectoryExists(path)) return "a folder, not a file";
  os::HostFile file;
  // Cleared so that a value left by an earlier call is not taken for this open's reason; if the
  // open fails and sets nothing, the answer is "missing".
  errno = 0;
  if (!file.OpenGamePath(path, os::HostFile::Mode::kRead)) {
    if (errno == ENOENT || errno == 0) return "missing";
    // A FIFO, a socket or a device in the file's place: the open says what it is.
    if (errno == EINVAL) return file.Problem();
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  if (file.Size() >= 0 && static_cast<uint64_t>(file.Size()) > maxBytes) {
    return "larger than " + std::to_string(maxBytes) + " bytes";
  }
  // Reached when the file opens and is within the limit, so the open gives no reason to report.
  return "cannot be read";
}

bool ReadLineList(std::string_view path, std::list<std::string>& out) {
  return ReadLines(path, out);
}

bool ReadLineVector(std::string_view path, std::vector<std::string>& out) {
  return ReadLines(path, out);
}

bool WriteWholeFile(std::string_view path, std::string_view text) {
  // Conversion comes before the write because WriteFileAtomically stores bytes unchanged.
  return WriteFileAtomically(path, ToCrLf(text));
}

bool WriteFileAtomically(std::string_view path, std::string_view bytes) {
  std::optional<std::string> hostPath = os::PathResolver::Instance().ForCreate(path);
  if (!hostPath) {
    errno = ENOENT;  // its folder is missing
    return false;
  }
  const std::span data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // While a save gathers its files on this thread, the file lands when the save commits.
  if (os::ReplacementGroup* group = os::ReplacementGroup::Staging()) {
    // True here means the group took the bytes; the file at the path is not replaced yet.
    return group->Stage(*hostPath, data);
  }
  return os::FileSystem::WriteFileAtomically(*hostPath, data);
}

bool WriteLineList(std::string_view path, const std::list<std::string>& lines) {
  return WriteLines(path, lines);
}

bool WriteLineVector(std::string_view path, const std::vector<std::string>& lines) {
  return WriteLines(path, lines);
}

bool AppendToFile(std::string_view path, std::string_view bytes) {
  os::HostFile file;
  if (!file.OpenGamePath(path, os::HostFile::Mode::kWriteKeep)) return false;
  // The open keeps the old content, so the position must move to the end or the write could land
  // on existing bytes.
  if (file.Seek(0, os::HostFile::Origin::kEnd) < 0) return false;
  // A short write counts as failure, though the bytes that did get written are not removed.
  return file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
}

std::string ToCrLf(std::string_view text) {
  std::string disk;
  // Room for one added CR per 16 characters; text with shorter lines just makes the string grow.
  disk.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') disk.push_back('\r');
    disk.push_back(c);
  }
  return disk;
}
