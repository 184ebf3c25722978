#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A file that cannot be written (as on a full or read-only disk), for one test's scope: a folder
// stands where the atomic write of `hostPath` makes its temporary file ("<name>.tmp<process
// id>"), so the write fails with "Is a directory" and the file keeps its old contents. (A link to
// the full device no longer serves: temporary files are opened without following links.)
class UnwritableAt {
 public:
  explicit UnwritableAt(const std::string& hostPath)
      : folder_(hostPath + ".tmp" + std::to_string(::getpid())) {
    std::error_code error;
    made_ = std::filesystem::create_directory(folder_, error) && !error;
  }
  ~UnwritableAt() {
    std::error_code ignored;
    std::filesystem::remove(folder_, ignored);
  }
  UnwritableAt(const UnwritableAt&) = delete;
  UnwritableAt& operator=(const UnwritableAt&) = delete;

  bool Made() const { return made_; }

 private:
  std::string folder_;
  bool made_ = false;
};
