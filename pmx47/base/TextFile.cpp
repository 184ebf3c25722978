#include "pmx47/base/TextFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string DiskPath(std::string_view path) {
  return os::Cp932ToUtf8Lossy(ToForwardSlashes(path));
}

std::string CrLfToLf(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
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
  out.emplace_back(text, start);
  return true;
}

template <typename Container>
bool WriteLines(std::string_view path, const Container& lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) text.push_back('\n');
    text += line;
    first = false;
  }
  return WriteWholeFile(path, text);
}

}  // namespace

bool ReadWholeFile(std::string_view path, std::string& out) {
  std::string raw;
  if (!ReadBinaryFile(path, raw, std::string().max_size())) {
    out.clear();
    return false;
  }
  out = CrLfToLf(raw);
  return true;
}

bool ReadBinaryFile(std::string_view path, std::string& out, size_t maxBytes) {
  out.clear();
  FilePtr file(std::fopen(DiskPath(path).c_str(), "rb"));
  if (!file) return false;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (n > maxBytes - out.size()) {
      out.clear();
      return false;
    }
    out.append(chunk, n);
  }
  if (std::ferror(file.get())) {  // a folder opens but does not read
    out.clear();
    return false;
  }
  return true;
}

bool ReadLineList(std::string_view path, std::list<std::string>& out) {
  return ReadLines(path, out);
}

bool ReadLineVector(std::string_view path, std::vector<std::string>& out) {
  return ReadLines(path, out);
}

bool WriteWholeFile(std::string_view path, std::string_view text) {
  return WriteFileAtomically(path, ToCrLf(text));
}

bool WriteFileAtomically(std::string_view path, std::string_view bytes) {
  std::string target = DiskPath(path);
  // A name of its own, so two writers of one file never share a temporary.
  std::string temp =
      target + FormatText(".%08x.tmp", static_cast<unsigned>(std::random_device{}()));
  FilePtr file(std::fopen(temp.c_str(), "wb"));
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  written = std::fclose(file.release()) == 0 && written;
  if (!written || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool WriteLineList(std::string_view path, const std::list<std::string>& lines) {
  return WriteLines(path, lines);
}

bool WriteLineVector(std::string_view path, const std::vector<std::string>& lines) {
  return WriteLines(path, lines);
}

bool AppendToFile(std::string_view path, std::string_view bytes) {
  FilePtr file(std::fopen(DiskPath(path).c_str(), "ab"));
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  return std::fclose(file.release()) == 0 && written;
}

std::string ToCrLf(std::string_view text) {
  std::string disk;
  disk.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') disk.push_back('\r');
    disk.push_back(c);
  }
  return disk;
}

bool SetCurrentFolder(std::string_view path) {
  std::error_code error;
  std::filesystem::current_path(DiskPath(path), error);
  return !error;
}
