#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// One temporary folder for the fixtures of a benchmark run, removed at exit.
inline const std::string& BenchFolder() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvr-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::string(".");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(BenchFolder(), ignored);
    });
    return pattern;
  }();
  return path;
}
