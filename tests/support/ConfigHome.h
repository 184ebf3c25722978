#pragma once

#include <stdlib.h>

#include <string>

// XDG_CONFIG_HOME pointed at a folder of the test's own while it lasts: the player's key that
// seals the saves' commits, its list of generations and the registry store are kept there.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& folder) {
    if (const char* old = ::getenv("XDG_CONFIG_HOME")) old_ = old;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() { ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1); }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  std::string old_;
};
