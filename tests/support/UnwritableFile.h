#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/HostFile.h"

// A file that cannot be written (as on a full or read-only disk), for one test's scope: every
// temporary file that a replacement of `hostPath` would create ("<name>.tmp<process id>...")
// fails to open with `error` ("Is a directory" unless told), so the file keeps its old contents.
// One at a time, in this process only.
class UnwritableAt {
 public:
  explicit UnwritableAt(const std::string& hostPath, int error = EISDIR) {
    Prefix() = hostPath + ".tmp" + std::to_string(::getpid());
    Error() = error;
    os::HostFile::SetOpenFault(&Fault);
  }
  ~UnwritableAt() {
    os::HostFile::SetOpenFault(nullptr);
    Prefix().clear();
  }
  UnwritableAt(const UnwritableAt&) = delete;
  UnwritableAt& operator=(const UnwritableAt&) = delete;

  bool Made() const { return true; }

 private:
  static std::string& Prefix() {
    static std::string prefix;
    return prefix;
  }
  static int& Error() {
    static int error = EISDIR;
    return error;
  }
  static int Fault(const std::string& path, os::HostFile::Mode) {
    return !Prefix().empty() && path.starts_with(Prefix()) ? Error() : 0;
  }
};
