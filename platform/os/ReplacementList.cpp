#include "platform/os/ReplacementList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/FileSystem.h"

namespace os {

std::string ReplacementList::Escape(std::string_view path) {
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

std::optional<std::string> ReplacementList::Unescape(std::string_view line) {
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
  return path;
}

std::string_view ReplacementList::TakeWord(std::string_view& line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return {};
  const std::string_view word = line.substr(0, space);
  line.remove_prefix(space + 1);
  return word;
}

std::optional<uint64_t> ReplacementList::ParseNumber(std::string_view text, int base) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'                 ? c - '0'
                      : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : -1;
    if (digit < 0) return std::nullopt;
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

std::string ReplacementList::Quoted(std::string_view line) {
  constexpr size_t kShown = 120;
  std::string text = "\"";
  for (const char c : line.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
    text += escaped;
  }
  text += "\"";
  if (line.size() > kShown) text += " (" + std::to_string(line.size()) + " bytes)";
  return text;
}

bool ReplacementList::OpenAt(int folder, const std::string& name, const std::string& shownPath,
                             HostFile::Mode mode, HostFile* file, std::string* why) {
  if (file->OpenAt(folder, name, shownPath, mode)) return true;
  const int error = errno;
  struct stat info;
  if (error == ELOOP) {
    *why = "a symbolic link";
  } else if (error != ENOENT && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             !S_ISREG(info.st_mode)) {
    *why = FileSystem::KindOf(info.st_mode) + ", no regular file";
  } else {
    *why = std::strerror(error);
  }
  errno = error;
  return false;
}

std::optional<ReplacementList::Text> ReplacementList::Read(const HostFile& file, std::string* why) {
  const int fd = file.Descriptor();
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    *why = std::strerror(fd < 0 ? EBADF : errno);
    return std::nullopt;
  }
  if (info.st_size > kMaxBytes) {
    *why = std::to_string(info.st_size) + " bytes, more than such a file of ours holds";
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = n < 0 ? std::strerror(errno) : "it shrank while it was read";
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
  }
  Text text;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string::npos) {
      text.whole = false;
      break;
    }
    text.lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return text;
}

}  // namespace os
