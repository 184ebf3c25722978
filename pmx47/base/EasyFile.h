#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pmx47/base/FileReader.h"
#include "pmx47/base/FileWriter.h"

// The file object of the class library: open for reading or for writing, never both. Paths
// are game paths (Shift-JIS, '\' or '/', compared without case). Reads and writes are
// unbuffered; positions and sizes are 64-bit.
class EasyFile {
 public:
  EasyFile() = default;
  virtual ~EasyFile() { Close(); }
  EasyFile(const EasyFile&) = delete;
  EasyFile& operator=(const EasyFile&) = delete;

  // Both close an open side first (with a warning to the debug output), then open the
  // requested one.
  [[nodiscard]] bool OpenRead(std::string_view path);
  [[nodiscard]] bool OpenWrite(std::string_view path);

  // -1 when the reader is not open; else the number of bytes read (0 at the end of the file).
  int64_t Read(void* buffer, size_t size, bool reverse = false);
  // Read with the bytes reversed and the position kept when flag is set.
  int64_t Peek(void* buffer, size_t size, bool flag);
  // -1 when the writer is not open; else the number of bytes written.
  int64_t Write(const void* buffer, size_t size, bool reverse = false);

  // origin 0 from the start, 1 from the current position, 2 from the end; the new position,
  // -1 when no side is open, the origin is unknown or the target lies before the start.
  int64_t Seek(int32_t origin, int64_t distance);
  int64_t SeekBegin(int64_t distance) { return Seek(0, distance); }
  int64_t SeekCurrent(int64_t distance) { return Seek(1, distance); }
  int64_t SeekEnd(int64_t distance) { return Seek(2, distance); }
  int64_t SetPosition(int64_t n) { return SeekBegin(n); }
  int64_t Advance(int64_t n) { return SeekCurrent(n); }
  int64_t StepBack(int64_t n) { return SeekCurrent(-n); }
  int64_t Tell() { return SeekCurrent(0); }
  int64_t GetPosition() { return Tell(); }
  // The open side's size, the position unchanged; -1 when no side is open.
  int64_t GetSize(std::string_view name = {}) const;
  // 1 reader open, 2 writer open, 0 closed.
  int32_t GetOpenMode() const;
  // True when a side was open.
  bool Close();

  // Times of the file open for reading: false when the reader is not open.
  [[nodiscard]] bool GetCreationTime(SystemTime* out) const;
  [[nodiscard]] bool GetLastAccessTime(SystemTime* out) const;
  [[nodiscard]] bool GetLastWriteTime(SystemTime* out) const;
  [[nodiscard]] bool GetCreationFileTime(FileTimeValue* out) const;
  [[nodiscard]] bool GetLastAccessFileTime(FileTimeValue* out) const;
  [[nodiscard]] bool GetLastWriteFileTime(FileTimeValue* out) const;
  // Times of the file open for writing: false when the writer is not open. A creation time
  // cannot be set on this system, so those two always fail.
  [[nodiscard]] bool SetCreationTime(const SystemTime& time);
  [[nodiscard]] bool SetLastAccessTime(const SystemTime& time);
  [[nodiscard]] bool SetLastWriteTime(const SystemTime& time);
  [[nodiscard]] bool SetCreationFileTime(FileTimeValue time);
  [[nodiscard]] bool SetLastAccessFileTime(FileTimeValue time);
  [[nodiscard]] bool SetLastWriteFileTime(FileTimeValue time);

  // True when something (a file or a folder) matches the folder joined with the name; the
  // name may hold wildcards.
  static bool Exists(std::string_view folder, std::string_view name);

  FileReader& Reader() { return reader_; }
  FileWriter& Writer() { return writer_; }

 protected:
  void CloseForOpen();

  FileReader reader_;
  FileWriter writer_;
};
