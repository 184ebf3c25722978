#pragma once

#include <string>
#include <string_view>

// A regular expression that matches the text as it stands.
inline std::string RegexQuoted(std::string_view text) {
  std::string pattern;
  for (const char c : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// What a death test expects on standard error when a runtime error ends the engine: the line
// the error prints, "kvr: runtime error: " and the message (UTF-8, up to its first line end),
// with the characters that regular expressions give a meaning matched as they stand.
inline std::string RuntimeErrorFired(std::string_view message) {
  return "kvr: runtime error: " + RegexQuoted(message);
}
