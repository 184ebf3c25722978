#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A stand-in for a full file system at one file: the temporary file that an atomic write of
// `hostPath` goes through ("<name>.tmp<process id>") is the full device, so the write fails with
// "No space left on device" and the file keeps its old contents. The failed write removes the
// stand-in; so does the end of the scope.
class FullDiskAt {
 public:
  explicit FullDiskAt(const std::string& hostPath)
      : link_(hostPath + ".tmp" + std::to_string(::getpid())) {
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", link_, error);
    made_ = !error;
  }
  ~FullDiskAt() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
  }
  FullDiskAt(const FullDiskAt&) = delete;
  FullDiskAt& operator=(const FullDiskAt&) = delete;

  bool Made() const { return made_; }

 private:
  std::string link_;
  bool made_ = false;
};
