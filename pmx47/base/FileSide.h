#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os/HostFile.h"

using FileTimeValue = os::FileTimeValue;
using SystemTime = os::SystemTime;

// What the read and the write side of a file have in common: the open file, positioning with a
// stack of saved positions, the size and the three file times. Positions are 64-bit.
class FileSide {
 public:
  bool IsOpen() const { return file_.IsOpen(); }
  void Close() { file_.Close(); }

  // The new position; -1 when no file is open or the target lies before the start.
  int64_t SeekBegin(int64_t distance) { return Seek(distance, os::HostFile::Origin::kBegin); }
  int64_t SeekCurrent(int64_t distance) { return Seek(distance, os::HostFile::Origin::kCurrent); }
  int64_t SeekEnd(int64_t distance) { return Seek(distance, os::HostFile::Origin::kEnd); }
  void PushPosition() { positions_.push_back(SeekCurrent(0)); }
  void PopPosition();
  // The file's size, the position unchanged; -1 when no file is open.
  int64_t GetSize() const { return file_.Size(); }

  [[nodiscard]] bool GetFileTime(os::FileTimeKind kind, FileTimeValue* out) const;
  [[nodiscard]] bool GetLocalTime(os::FileTimeKind kind, SystemTime* out) const;
  [[nodiscard]] bool SetFileTime(os::FileTimeKind kind, FileTimeValue time);
  [[nodiscard]] bool SetLocalTime(os::FileTimeKind kind, const SystemTime& time);

  os::HostFile& Host() { return file_; }

 protected:
  [[nodiscard]] bool OpenSide(std::string_view path, os::HostFile::Mode mode);
  int64_t Seek(int64_t distance, os::HostFile::Origin origin);

  os::HostFile file_;
  std::vector<int64_t> positions_;
  int64_t position_ = 0;
};
