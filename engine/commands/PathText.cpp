#include "engine/commands/PathText.h"

#include "platform/os/PathResolver.h"

namespace pathtext {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The offset at which the last element begins.
size_t LastElementStart(std::string_view path) {
  const size_t separator = os::PathResolver::LastSeparator(path);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool OnlySeparators(std::string_view path) {
  for (char c : path) {
    if (!IsSeparator(c)) return false;
  }
  return true;
}

// Offset of the last element's extension, or npos when it has none.
size_t ExtensionStart(std::string_view path) {
  const size_t start = LastElementStart(path);
  const std::string_view element = path.substr(start);
  if (element == "." || element == "..") return std::string_view::npos;
  // '.' is never a trail byte.
  const size_t dot = element.rfind('.');
  return dot == std::string_view::npos ? dot : start + dot;
}

}  // namespace

std::string FileName(std::string_view path) {
  if (OnlySeparators(path)) return std::string(path);
  const size_t start = LastElementStart(path);
  if (start == path.size()) return ".";
  return std::string(path.substr(start));
}

std::string FolderName(std::string_view path) {
  const size_t separator = os::PathResolver::LastSeparator(path);
  if (separator == std::string_view::npos) return {};
  // Separators that end the folder part go with it (a trail byte is never a separator byte's
  // neighbour on the left, since a lead byte comes first).
  size_t end = separator;
  while (end > 0 && IsSeparator(path[end - 1]) &&
         os::PathResolver::LastSeparator(path.substr(0, end)) == end - 1) {
    --end;
  }
  if (end == 0) return std::string(path.substr(0, IsSeparator(path[0]) && path.size() > 1 ? 1 : 0));
  return std::string(path.substr(0, end));
}

std::string Extension(std::string_view path) {
  const size_t start = ExtensionStart(path);
  return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const size_t start = ExtensionStart(path);
  std::string out(path.substr(0, start == std::string_view::npos ? path.size() : start));
  out += extension;
  return out;
}

}  // namespace pathtext
