#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/HostFile.h"

// The fuzz input written to one file of this process (in memory-backed /dev/shm when there is
// one), for readers that take a path.
inline const std::string& FuzzInputPath() {
  static const std::string path = [] {
    std::string name =
        (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
        "/kvr-fuzz-" + std::to_string(getpid()) + ".bin";
    std::atexit([] { unlink(FuzzInputPath().c_str()); });
    return name;
  }();
  return path;
}

inline bool WriteFuzzInput(const uint8_t* data, size_t size) {
  os::HostFile file;
  return file.Open(FuzzInputPath(), os::HostFile::Mode::kWriteTruncate) &&
         file.Write(data, size) == static_cast<int64_t>(size);
}
