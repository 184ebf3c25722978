#pragma once

#include <string>
#include <string_view>

// What a death test expects on standard error when a runtime error ends the engine: the line
// the error prints, "kvr: runtime error: " and the message (UTF-8, up to its first line end),
// with the characters that regular expressions give a meaning matched as they stand.
inline std::string RuntimeErrorFired(std::string_view message) {
  std::string pattern = "kvr: runtime error: ";
  for (const char c : message) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}
