#include "platform/os/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/os/FileDoor.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"

namespace os {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochOffsetSeconds = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

bool ToFileTime(int64_t seconds, int64_t nanoseconds, FileTimeValue* out) {
  int64_t since1601 = seconds + kEpochOffsetSeconds;
  if (since1601 < 0 || since1601 > INT64_MAX / kTicksPerSecond - 1) return false;
  out->ticks = static_cast<uint64_t>(since1601 * kTicksPerSecond + nanoseconds / 100);
  return true;
}

timespec ToTimespec(FileTimeValue time) {
  timespec spec{};
  spec.tv_sec =
      static_cast<time_t>(static_cast<int64_t>(time.ticks / kTicksPerSecond) - kEpochOffsetSeconds);
  spec.tv_nsec = static_cast<long>((time.ticks % kTicksPerSecond) * 100);
  return spec;
}

}  // namespace

FileTimeValue FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  FileTimeValue value;
  if (!ToFileTime(seconds, nanoseconds, &value)) value.ticks = 0;
  return value;
}

bool FileTimeToLocalSystemTime(FileTimeValue time, SystemTime* out) {
  if (time.ticks > static_cast<uint64_t>(INT64_MAX)) return false;
  timespec spec = ToTimespec(time);
  tm local{};
  if (localtime_r(&spec.tv_sec, &local) == nullptr) return false;
  if (local.tm_year + 1900 > 30827 || local.tm_year + 1900 < 1601) return false;
  out->year = static_cast<uint16_t>(local.tm_year + 1900);
  out->month = static_cast<uint16_t>(local.tm_mon + 1);
  out->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  out->day = static_cast<uint16_t>(local.tm_mday);
  out->hour = static_cast<uint16_t>(local.tm_hour);
  out->minute = static_cast<uint16_t>(local.tm_min);
  out->second = static_cast<uint16_t>(local.tm_sec);
  out->milliseconds = static_cast<uint16_t>(spec.tv_nsec / 1000000);
  return true;
}

bool LocalSystemTimeToFileTime(const SystemTime& time, FileTimeValue* out) {
  if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour > 23 ||
      time.minute > 59 || time.second > 59 || time.milliseconds > 999 || time.year < 1601) {
    return false;
  }
  tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  local.tm_isdst = -1;
  errno = 0;
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
  return ToFileTime(seconds, int64_t{time.milliseconds} * 1000000, out);
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writing_(std::exchange(other.writing_, false)),
      hostPath_(std::move(other.hostPath_)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    writing_ = std::exchange(other.writing_, false);
    hostPath_ = std::move(other.hostPath_);
  }
  return *this;
}

namespace {
std::atomic<HostFile::OpenFault> gOpenFault{nullptr};
}  // namespace

void HostFile::SetOpenFault(OpenFault fault) {
  gOpenFault.store(fault);
}

bool HostFile::Open(const std::string& hostPath, Mode mode) {
  return OpenAt(AT_FDCWD, hostPath, hostPath, mode);
}

bool HostFile::OpenAt(int folder, const std::string& name, const std::string& shownPath,
                      Mode mode) {
  Close();
  problem_.clear();
  const std::string& hostPath = shownPath;
  if (name.empty()) return Fail(ENOENT);
  if (const OpenFault fault = gOpenFault.load()) {
    if (const int error = fault(hostPath, mode)) return Fail(error);
  }
  // A FIFO or a device where a file of the game or the player should be is never waited on: the
  // open does not block, and only a regular file is kept.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kWriteTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kWriteKeep:
      flags |= O_WRONLY | O_CREAT;
      break;
    case Mode::kWriteNoLink:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kReadNoLink:
      flags |= O_RDONLY | O_NOFOLLOW;
      break;
    case Mode::kUpdate:
      flags |= O_RDWR;
      break;
    case Mode::kCreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  // A file is changed only through the door, in the folder that was looked at: a link as its
  // last name is never followed.
  const bool change = (flags & O_ACCMODE) != O_RDONLY;
  int parent = -1;
  std::string leaf = name;
  if (change) {
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && slash + 1 < name.size()) {
      const std::string above = slash == 0 ? std::string("/") : name.substr(0, slash);
      parent = openat(folder, above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (parent < 0) return Fail(errno);
      leaf = name.substr(slash + 1);
    } else if (folder == AT_FDCWD) {
      parent = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (parent < 0) return Fail(errno);
    }
  }
  const int at = parent >= 0 ? parent : folder;
  int fd = -1;
  if (change) {
    fd = FileDoor::Open(at, leaf, hostPath, flags);
  } else {
    do {
      fd = openat(at, leaf.c_str(), flags, 0);
    } while (fd < 0 && errno == EINTR);
  }
  const int opened = errno;
  // A socket, a FIFO opened for writing without a reader and a device without its driver all
  // answer ENXIO: the type at the path says which it is.
  if (fd < 0 && opened == ENXIO) {
    struct stat info;
    const int found = fstatat(at, leaf.c_str(), &info,
                              change || (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0);
    if (parent >= 0) close(parent);
    if (found == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return RefuseSpecialFile(hostPath, info.st_mode);
    }
    return Fail(ENXIO);
  }
  if (parent >= 0) close(parent);
  if (fd < 0) return Fail(opened);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Fail(error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    if (!S_ISDIR(info.st_mode)) return RefuseSpecialFile(hostPath, info.st_mode);
    return Fail(EISDIR);
  }
  // Whatever link led here (to the file, to a folder above it, or a second name of it).
  if (FileDoor::IsKeptFile(info.st_dev, info.st_ino)) {
    close(fd);
    return RefuseKept(hostPath);
  }
  (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK & ~O_CREAT & ~O_TRUNC & ~O_EXCL);
  fd_ = fd;
  hostPath_ = hostPath;
  writing_ = mode != Mode::kRead && mode != Mode::kReadNoLink;
  if (writing_) PathResolver::Instance().NoteChanged(hostPath_);
  return true;
}

bool HostFile::RefuseSpecialFile(const std::string& hostPath, uint32_t mode) {
  problem_ = FileSystem::KindOf(mode) + ", no regular file";
  std::fprintf(stderr, "kvr: %s is %s: it is not opened\n", hostPath.c_str(), problem_.c_str());
  errno = EINVAL;
  return false;
}

bool HostFile::RefuseKept(const std::string& hostPath) {
  problem_ = "the key that seals the saves' commits or a file beside it, which no game may reach";
  std::fprintf(stderr, "kvr: %s is %s: it is not opened\n", hostPath.c_str(), problem_.c_str());
  errno = EACCES;
  return false;
}

bool HostFile::Fail(int error) {
  problem_ = error == EISDIR ? "a folder" : std::strerror(error);
  errno = error;
  return false;
}

bool HostFile::OpenGamePath(std::string_view gamePath, Mode mode) {
  Close();
  PathResolver& resolver = PathResolver::Instance();
  std::optional<std::string> hostPath =
      mode == Mode::kRead ? resolver.FindExisting(gamePath) : resolver.ForCreate(gamePath);
  if (!hostPath) return Fail(ENOENT);
  return Open(*hostPath, mode);
}

void HostFile::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  // Counted again once the contents are complete, so that a cache filled from a reader while
  // the file was being written is not trusted afterwards.
  if (writing_) PathResolver::Instance().NoteChanged(hostPath_);
  writing_ = false;
  hostPath_.clear();
}

int64_t HostFile::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd_, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool HostFile::ReadToEnd(std::string* out, size_t maxBytes) {
  out->clear();
  char chunk[4096];
  for (;;) {
    const int64_t got = Read(chunk, sizeof(chunk));
    if (got < 0) return false;
    if (got == 0) return true;
    if (static_cast<uint64_t>(got) > maxBytes - out->size()) {
      out->clear();
      errno = EFBIG;
      return false;
    }
    out->append(chunk, static_cast<size_t>(got));
  }
}

int64_t HostFile::Write(const void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t put = write(fd_, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

bool HostFile::Sync() {
  return fd_ >= 0 && fdatasync(fd_) == 0;
}

int64_t HostFile::Seek(int64_t distance, Origin origin) {
  if (fd_ < 0) return -1;
  int whence = origin == Origin::kBegin     ? SEEK_SET
               : origin == Origin::kCurrent ? SEEK_CUR
                                            : SEEK_END;
  off_t result = lseek(fd_, static_cast<off_t>(distance), whence);
  return result < 0 ? -1 : static_cast<int64_t>(result);
}

int64_t HostFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat info;
  if (fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool HostFile::GetIdentity(FileIdentity* out) const {
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0) return false;
  out->device = info.st_dev;
  out->inode = info.st_ino;
  out->size = info.st_size;
  out->mtimeSec = info.st_mtim.tv_sec;
  out->mtimeNsec = info.st_mtim.tv_nsec;
  return true;
}

bool HostFile::GetTime(FileTimeKind kind, FileTimeValue* out) const {
  if (fd_ < 0) return false;
  struct statx info;
  if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return false;
  statx_timestamp stamp = info.stx_mtime;
  if (kind == FileTimeKind::kLastAccess) stamp = info.stx_atime;
  // A file system without birth times reports the last write as the creation time.
  if (kind == FileTimeKind::kCreation && (info.stx_mask & STATX_BTIME) != 0) stamp = info.stx_btime;
  return ToFileTime(stamp.tv_sec, stamp.tv_nsec, out);
}

bool HostFile::SetTime(FileTimeKind kind, FileTimeValue time) {
  if (fd_ < 0 || kind == FileTimeKind::kCreation) return false;
  if (time.ticks > static_cast<uint64_t>(INT64_MAX)) return false;
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  times[kind == FileTimeKind::kLastAccess ? 0 : 1] = ToTimespec(time);
  return futimens(fd_, times) == 0;
}

}  // namespace os
