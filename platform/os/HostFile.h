#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// A point in time as the game data's file times count it: 100-nanosecond intervals since
// 1601-01-01 UTC.
struct FileTimeValue {
  uint64_t ticks = 0;
  bool operator==(const FileTimeValue&) const = default;
};

// A calendar time broken into fields (local or UTC, as the caller says).
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1-12
  uint16_t dayOfWeek = 0;  // 0 = Sunday
  uint16_t day = 0;        // 1-31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
  bool operator==(const SystemTime&) const = default;
};

// A time given as seconds and nanoseconds since 1970-01-01 UTC; 0 before 1601.
FileTimeValue FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
// Conversions of file times; false when the value is out of range.
[[nodiscard]] bool FileTimeToLocalSystemTime(FileTimeValue time, SystemTime* out);
[[nodiscard]] bool LocalSystemTimeToFileTime(const SystemTime& time, FileTimeValue* out);

// What identifies one version of a file: a rewrite changes the size, the time stamp or (when
// written through a temporary file) the inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileTimeKind { kCreation, kLastAccess, kLastWrite };

// One open file of the host, by host (UTF-8) path. Reads share the file with every other
// reader and writer; positions and sizes are 64-bit. Not thread-safe: one user at a time.
class HostFile {
 public:
  // Every mode that writes makes its change through the door (FileDoor): a symbolic link as the
  // path's last name is never followed (ELOOP), and the commit key's folder and files are
  // refused.
  enum class Mode {
    kRead,           // existing file only
    kWriteTruncate,  // created, or emptied when it exists
    kWriteKeep,      // created, or opened as it is when it exists
    kWriteNoLink,    // as kWriteTruncate
    kReadNoLink,     // as kRead, but a symbolic link at the path is refused (ELOOP)
    kUpdate,         // an existing file for reading and writing
    kCreateNew,      // a new file made here for reading and writing, never one that is there
                     // (EEXIST)
  };
  enum class Origin { kBegin, kCurrent, kEnd };

  HostFile() = default;
  ~HostFile() { Close(); }
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens a host path. Only a regular file is opened, in every mode: a folder is refused with
  // EISDIR; a FIFO, a socket or a device with EINVAL, saying so on stderr, without waiting on it;
  // the key that seals the saves' commits and the list beside it, and a new file in their folder
  // (FileDoor), with EACCES, saying so, whatever link leads to them.
  [[nodiscard]] bool Open(const std::string& hostPath, Mode mode);
  // Why the last Open failed, in words: "a FIFO, no regular file" (a socket, a device),
  // "a folder", or the system's reason ("No such file or directory").
  const std::string& Problem() const { return problem_; }
  // Opens a game path (CP932, '\' or '/', any case), resolved through PathResolver. Writing
  // modes create the last component in its resolved parent directory.
  [[nodiscard]] bool OpenGamePath(std::string_view gamePath, Mode mode);
  // Opens `name` in the folder of a descriptor (O_PATH will do), so that the file is the one in
  // the folder that was checked, whatever its path names meanwhile; `shownPath` is what messages
  // and HostPath() call it.
  [[nodiscard]] bool OpenAt(int folder, const std::string& name, const std::string& shownPath,
                            Mode mode);
  // The open descriptor, for calls that act on the file itself (-1 when none is open).
  int Descriptor() const { return fd_; }
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& HostPath() const { return hostPath_; }

  // The number of bytes moved; fewer than asked at the end of the file; -1 on an error.
  int64_t Read(void* buffer, size_t size);
  int64_t Write(const void* buffer, size_t size);
  // Reads from the position to the end of the file into `out` (a file whose size says nothing,
  // such as a mount table, too). False, errno set, when a read fails, or EFBIG when the file
  // holds more than maxBytes.
  [[nodiscard]] bool ReadToEnd(std::string* out, size_t maxBytes);
  // Makes the written data durable (fdatasync).
  [[nodiscard]] bool Sync();
  // The new position, or -1 when the seek fails (a negative target, no file).
  int64_t Seek(int64_t distance, Origin origin);
  int64_t Tell() { return Seek(0, Origin::kCurrent); }
  // The file's size, or -1.
  int64_t Size() const;

  // Test hook: the errno value an open of a host path fails with instead of opening (0: it opens
  // as usual); null in the engine.
  using OpenFault = int (*)(const std::string& hostPath, Mode mode);
  static void SetOpenFault(OpenFault fault);

  [[nodiscard]] bool GetIdentity(FileIdentity* out) const;
  [[nodiscard]] bool GetTime(FileTimeKind kind, FileTimeValue* out) const;
  // Creation times cannot be set on Linux: that kind always fails.
  [[nodiscard]] bool SetTime(FileTimeKind kind, FileTimeValue time);

 private:
  bool RefuseSpecialFile(const std::string& hostPath, uint32_t mode);
  // The commit key, its list of generations, or a new file beside them (CommitKey).
  bool RefuseKept(const std::string& hostPath);
  bool Fail(int error);

  int fd_ = -1;
  bool writing_ = false;
  std::string hostPath_;
  std::string problem_;
};

}  // namespace os
