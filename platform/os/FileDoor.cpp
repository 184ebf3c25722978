/*
 * Changes files and folders through an open folder descriptor and a single name, so that the
 * permission check and the change meet the same folder even when its path is renamed in between.
 * Find or FindBelow turns a path into such a pair; the operations then validate the name, ask
 * Allowed, make the system call and tell PathResolver about the changed path. PlaceNew builds on
 * Open to write a complete temporary file before giving it its final name. Failures are reported
 * through errno, so cleanup after a failed call must not overwrite it.
 */
#include "platform/os/FileDoor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/CommitGenerations.h"
#include "platform/os/CommitKey.h"
#include "platform/os/PathResolver.h"
#include "platform/os/RandomBytes.h"

namespace os {
namespace {

// Names tried for a temporary file before a placement gives up.
constexpr int kTemporaryTries = 16;

// What a change does at its name: makes a folder, makes a new name (a file created, renamed or
// linked there), changes the file that stands there, or removes it.
enum class Change { kMakeFolder, kMakeName, kChangeFile, kRemove };

// Gives an empty name for a path that ends in a slash: "/a/b" gives "b", "/a/" gives "". Find
// strips trailing slashes first for that reason.
std::string NameOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The name goes to calls that resolve it relative to a folder descriptor, where a slash or ".."
// would lead to another folder. An embedded NUL is refused because c_str() would end there: the
// system would act on a shorter name than the one checked.
bool IsOnePart(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Compares identity, not spelling, so hard links and other paths to the same file match. Both
// numbers are needed, as an inode number is unique only within its device. A path that does not
// exist matches nothing.
bool IsFile(const std::filesystem::path& path, uint64_t device, uint64_t inode) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

// The path an open folder has now, as the system knows it; empty when it cannot be told.
std::string RealPathOf(int folder) {
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", folder);
  std::string path(4096, '\0');
  const ssize_t length = readlink(link, path.data(), path.size());
  // readlink does not terminate its result and cuts it silently at the buffer's size, so a
  // completely filled buffer counts as unknown.
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  return path.starts_with('/') ? path : std::string();
}

// Whether making the name in the folder would make the kept folder, or a folder on the way to
// it, which does not exist yet.
bool LeadsToKeptFolder(int folder, const std::string& name) {
  // The folder's current path comes from its descriptor, since the path the caller used may
  // contain links or be out of date.
  const std::string real = RealPathOf(folder);
  if (real.empty()) return false;
  const std::string made = FileDoor::Join(real, name);
  std::error_code error;
  const std::filesystem::path kept = CommitKey::Folder();
  // The kept folder is compared as it is written and with its links resolved, because either form
  // may be the one that matches the real path.
  for (const std::filesystem::path& form :
       {kept.lexically_normal(), std::filesystem::weakly_canonical(kept, error)}) {
    std::string text = form.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The added slash keeps siblings apart: with a kept folder "/h/data/keys", making "/h/data"
    // matches, but making "/h/dat" does not.
    if (text == made || text.starts_with(made + "/")) return true;
  }
  return false;
}

bool RefuseInKeptFolder(const std::string& path, Change change) {
  const char* what = change == Change::kRemove       ? "nothing is removed there"
                     : change == Change::kMakeFolder ? "no folder is made there"
                     : change == Change::kChangeFile ? "no file is changed there"
                                                     : "no file is made there";
  std::fprintf(stderr, "kvr: %s: the folder the key that seals the saves' commits is kept in: %s\n",
               path.c_str(), what);
  // Set after the message, because printing may change errno.
  errno = EACCES;
  return false;
}

bool RefuseKeptFile(const std::string& path) {
  std::fprintf(stderr,
               "kvr: %s is the key that seals the saves' commits or a file beside it, which no "
               "game may reach: it is not changed\n",
               path.c_str());
  errno = EACCES;
  return false;
}

// Whether the change may be made at the name; false, errno EACCES and said on standard error,
// when the door refuses it (see the class). Without the kept folder, a change that would make it
// or a folder on the way to it makes the kept folder first, so that the change meets it there.
bool Allowed(int folder, const std::string& name, const std::string& path, Change change,
             const KeptFolderPass* pass) {
  // A pass skips the checks below altogether, including the creation of the kept folder.
  if (pass != nullptr) return true;
  struct stat here {};
  if (fstat(folder, &here) != 0) return false;
  const std::filesystem::path keptFolder = CommitKey::Folder();
  struct stat kept {};
  bool keptThere = stat(keptFolder.c_str(), &kept) == 0;
  const bool makes = change == Change::kMakeFolder || change == Change::kMakeName;
  // This has to come before the identity comparison, which can only recognise a folder that
  // exists. When the name asked for is a folder on the way, it exists afterwards too, and the
  // caller's mkdirat then fails with EEXIST, which MakeFolders accepts.
  if (!keptThere && makes && LeadsToKeptFolder(folder, name)) {
    CommitKey::MakeFolder();
    keptThere = stat(keptFolder.c_str(), &kept) == 0;
  }
  if (keptThere && here.st_dev == kept.st_dev && here.st_ino == kept.st_ino) {
    return RefuseInKeptFolder(path, change);
  }
  struct stat target {};
  // The link itself is examined, not its target, as the operations act on the name that stands
  // here. A name that does not exist yet passes.
  if (fstatat(folder, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(target.st_mode) &&
      FileDoor::IsKeptFile(target.st_dev, target.st_ino)) {
    return RefuseKeptFile(path);
  }
  return true;
}

// Keeps errno across the calls of a scope.
class SavedErrno {
 public:
  SavedErrno() : error_(errno) {}
  ~SavedErrno() { errno = error_; }
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;

 private:
  int error_;
};

// The process id in a temporary file name of ours ("<name>.tmp<pid>" or
// "<name>.tmp<pid>.<random>"), or 0 for another name.
pid_t TemporaryOwner(std::string_view entry, std::string_view prefix) {
  // For the prefix "a.sav.tmp", the entry "a.sav.tmp1234.00ff" leaves "1234.00ff" and gives 1234.
  // A tail that is not 1 to 16 lowercase hexadecimal digits marks a name that is not ours, which
  // must not be deleted.
  if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return 0;
  entry.remove_prefix(prefix.size());
  if (const size_t dot = entry.find('.'); dot != std::string_view::npos) {
    const std::string_view tail = entry.substr(dot + 1);
    if (tail.empty() || tail.size() > 16 ||
        tail.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
      return 0;
    }
    entry = entry.substr(0, dot);
  }
  // Nine digits give at most 999999999, which fits a 32-bit pid_t, so the sum below cannot
  // overflow.
  if (entry.empty() || entry.size() > 9) return 0;
  pid_t pid = 0;
  for (const char c : entry) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string RandomSuffix() {
  uint64_t value = 0;
  if (!RandomBytes(std::span(reinterpret_cast<uint8_t*>(&value), sizeof(value)), RandomWait::kNo)) {
    static std::atomic<uint64_t> counter{0};
    // Without random bytes, the clock alone could give two threads the same value; the counter in
    // the top 16 bits separates calls made at the same tick. A collision that still happens is
    // caught by O_EXCL in PlaceNew.
    value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter.fetch_add(1) << 48);
  }
  char text[24];
  // Padded to 16 digits, the longest tail TemporaryOwner accepts; a longer suffix would keep
  // leftovers from being recognised.
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Continues after short writes and interruptions until the whole span is written. An empty span
// succeeds without a write.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so one is supplied for the caller to report.
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Makes what was placed in the folder durable; a file system that cannot sync a folder (EINVAL)
// has nothing more to offer.
bool SyncFolder(int folder) {
  // The folder is opened again because the given descriptor may be one from Find, opened with
  // O_PATH, and fsync refuses those.
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  // Declared after the sync so that it holds the error of fsync, which close could replace.
  const SavedErrno keep;
  close(fd);
  return synced;
}

}  // namespace

// Closes the descriptor held so far and takes over the other's, leaving that one empty. Without
// the self-check, Reset would close the very descriptor that is to be kept.
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

// The caller owns the returned descriptor and has to close it; the destructor no longer will.
int FolderHandle::Release() {
  return std::exchange(fd_, -1);
}

void FolderHandle::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Splits "/saves/a/" into the open folder "/saves" and the name "a", which need not exist. The
// root has no name of its own and fails with EINVAL.
std::optional<FileDoor::Spot> FileDoor::Find(const std::string& hostPath) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string name = NameOf(path);
  if (!IsOnePart(name)) {
    errno = EINVAL;
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  // O_PATH is enough for the calls relative to this folder and needs no read permission on it.
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Spot{FolderHandle(fd), name, path};
}

std::optional<FileDoor::Spot> FileDoor::FindBelow(int folder, const std::string& folderPath,
                                                  const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The comparison includes the end, so "a/" yields "a" and an empty part, and an empty name
  // yields one empty part; both are refused below.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& part : parts) {
    if (!IsOnePart(part)) {
      errno = EINVAL;
      return std::nullopt;
    }
  }
  // Works on a duplicate, so the caller keeps its own descriptor and the returned Spot owns a
  // separate one.
  FolderHandle at(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!at.IsOpen()) return std::nullopt;
  std::string path = folderPath;
  // Opens all parts but the last: for "a/b/c" it steps through "a" and "b" and leaves "c" as the
  // name. Each move assignment closes the level above.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    FolderHandle next(openat(at.Get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.IsOpen()) return std::nullopt;
    at = std::move(next);
    path = FileDoor::Join(path, parts[i]);
  }
  return Spot{std::move(at), parts.back(), FileDoor::Join(path, parts.back())};
}

bool FileDoor::MakeFolder(int folder, const std::string& name, const std::string& path, mode_t mode,
                          const KeptFolderPass* pass) {
  if (!IsOnePart(name)) {
    errno = EINVAL;
    return false;
  }
  if (!Allowed(folder, name, path, Change::kMakeFolder, pass)) return false;
  if (mkdirat(folder, name.c_str(), mode) != 0) return false;
  PathResolver::Instance().NoteChanged(path);
  return true;
}

// Works from the top down by recursion: the folder above is made first, and the recursion ends at
// a folder that exists or at the start of a relative path.
bool FileDoor::MakeFolders(const std::string& hostPath, mode_t mode, const KeptFolderPass* pass) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::string above = FolderOf(path);
  if (above != path && above != "." && !MakeFolders(above, mode, pass)) return false;
  const std::optional<Spot> spot = Find(path);
  if (!spot) return false;
  // EEXIST is no failure, since another process, or Allowed itself, may have made the folder since
  // the stat above. What stands there is then checked to be a folder.
  if (!MakeFolder(spot->folder.Get(), spot->name, path, mode, pass) && errno != EEXIST) {
    return false;
  }
  if (fstatat(spot->folder.Get(), spot->name.c_str(), &info, 0) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

int FileDoor::Open(int folder, const std::string& name, const std::string& path, int flags,
                   mode_t mode, const KeptFolderPass* pass) {
  if (!IsOnePart(name)) {
    errno = EINVAL;
    return -1;
  }
  const Change change = (flags & O_CREAT) != 0 ? Change::kMakeName : Change::kChangeFile;
  if (!Allowed(folder, name, path, change, pass)) return -1;
  int fd;
  do {
    // O_TRUNC is held back so that opening cannot destroy contents before the file is identified.
    // O_NOFOLLOW makes a symbolic link at the name fail instead of opening its target.
    fd = openat(folder, name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // Whatever stood at the name by the time it was opened; it is emptied only once it is known to
  // be a regular file that may be (a FIFO or a device is the caller's to refuse).
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const SavedErrno keep;
    close(fd);
    return -1;
  }
  // Repeats the check of Allowed on the opened file, because the name may have come to mean
  // another file in between.
  if (pass == nullptr && S_ISREG(info.st_mode) && IsKeptFile(info.st_dev, info.st_ino)) {
    // Closed first, so that the EACCES set by the refusal is what the caller sees.
    close(fd);
    RefuseKeptFile(path);
    return -1;
  }
  if ((flags & O_TRUNC) != 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    const SavedErrno keep;
    close(fd);
    return -1;
  }
  if ((flags & (O_CREAT | O_TRUNC)) != 0) PathResolver::Instance().NoteChanged(path);
  return fd;
}

bool FileDoor::Rename(int from, const std::string& fromName, int to, const std::string& toName,
                      const std::string& toPath, const KeptFolderPass* pass) {
  return SecondName(from, fromName, to, toName, toPath, /*link=*/false, pass);
}

bool FileDoor::Link(int from, const std::string& fromName, int to, const std::string& toName,
                    const std::string& toPath, const KeptFolderPass* pass) {
  return SecondName(from, fromName, to, toName, toPath, /*link=*/true, pass);
}

bool FileDoor::SecondName(int from, const std::string& fromName, int to, const std::string& toName,
                          const std::string& toPath, bool link, const KeptFolderPass* pass) {
  if (!IsOnePart(fromName) || !IsOnePart(toName)) {
    errno = EINVAL;
    return false;
  }
  // A rename takes the name away from its folder; a link leaves it, but gives its file a name
  // more.
  const Change fromChange = link ? Change::kChangeFile : Change::kRemove;
  // Both ends are checked before anything changes, so a refusal at the target leaves the source as
  // it was.
  if (!Allowed(from, fromName, toPath, fromChange, pass) ||
      !Allowed(to, toName, toPath, Change::kMakeName, pass)) {
    return false;
  }
  // The two differ when the target exists: linkat fails with EEXIST, renameat replaces it in one
  // step.
  const int done = link ? linkat(from, fromName.c_str(), to, toName.c_str(), 0)
                        : renameat(from, fromName.c_str(), to, toName.c_str());
  if (done != 0) return false;
  PathResolver::Instance().NoteChanged(toPath);
  return true;
}

bool FileDoor::Remove(int folder, const std::string& name, const std::string& path,
                      const KeptFolderPass* pass) {
  return RemoveName(folder, name, path, /*flags=*/0, pass);
}

bool FileDoor::RemoveEmptyFolder(int folder, const std::string& name, const std::string& path,
                                 const KeptFolderPass* pass) {
  return RemoveName(folder, name, path, AT_REMOVEDIR, pass);
}

bool FileDoor::RemoveName(int folder, const std::string& name, const std::string& path, int flags,
                          const KeptFolderPass* pass) {
  if (!IsOnePart(name)) {
    errno = EINVAL;
    return false;
  }
  if (!Allowed(folder, name, path, Change::kRemove, pass)) return false;
  // With flags 0 the call refuses folders; with AT_REMOVEDIR it removes only an empty one.
  if (unlinkat(folder, name.c_str(), flags) != 0) return false;
  PathResolver::Instance().NoteChanged(path);
  return true;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the result can always be opened as a
// folder path.
std::string FileDoor::FolderOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string FileDoor::Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The name appears only after the contents are complete: write a temporary file, sync it, link or
// rename it, then sync the folder. Syncing the file later could leave the name with missing
// contents after a crash. Placement::kLink fails when the name is taken; otherwise an existing
// file is replaced.
bool FileDoor::PlaceNew(int folder, const std::string& name, const std::string& path,
                        std::span<const uint8_t> bytes, mode_t mode, Placement placement,
                        const KeptFolderPass* pass) {
  if (!IsOnePart(name)) {
    errno = EINVAL;
    return false;
  }
  if (!Allowed(folder, name, path, Change::kMakeName, pass)) return false;
  const std::string folderPath = FolderOf(path);
  (void)RemoveLeftovers(folder, name, folderPath, pass);
  std::string temporary;
  int fd = -1;
  for (int tries = 0; tries < kTemporaryTries && fd < 0; ++tries) {
    temporary = TemporaryName(name);
    fd = Open(folder, temporary, FileDoor::Join(folderPath, temporary), O_WRONLY | O_CREAT | O_EXCL,
              mode, pass);
    // Only a taken temporary name is worth another try; other errors would repeat.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool placed = WriteAll(fd, bytes) && fsync(fd) == 0;
  {
    const SavedErrno keep;
    close(fd);
  }
  if (placed) {
    placed = placement == Placement::kLink
                 ? linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0
                 : renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  }
  {
    const SavedErrno keep;
    // After a link the temporary name goes; after a rename it is gone already.
    if (placement == Placement::kLink || !placed) (void)unlinkat(folder, temporary.c_str(), 0);
    PathResolver::Instance().NoteChanged(path);
  }
  // False here can also mean that the file stands at its name but the folder could not be synced.
  return placed && SyncFolder(folder);
}

std::string FileDoor::TemporaryName(const std::string& name) {
  return name + ".tmp" + std::to_string(getpid()) + "." + RandomSuffix();
}

// Deletes the temporary files that processes now gone left for this name, and returns how many. It
// is a best effort: a folder that cannot be read counts as zero.
int FileDoor::RemoveLeftovers(int folder, const std::string& name, const std::string& folderPath,
                              const KeptFolderPass* pass) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // On success the stream owns the descriptor and closedir closes it; only on failure is it closed
  // by hand.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return 0;
  }
  const std::string prefix = name + ".tmp";
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, prefix);
    // Signal 0 only tests whether the process exists. Just ESRCH proves it gone; EPERM means it
    // runs under another user. Files of this process are skipped, as another thread may be writing
    // one.
    if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (Remove(folder, entry->d_name, FileDoor::Join(folderPath, entry->d_name), pass)) ++removed;
  }
  closedir(dir);
  return removed;
}

// Looks the paths up anew on each call, so a key file that has been replaced is recognised by its
// new inode.
bool FileDoor::IsKeptFile(uint64_t device, uint64_t inode) {
  return IsFile(CommitKey::KeyPath(), device, inode) ||
         IsFile(CommitKey::Folder() / CommitGenerations::kFileName, device, inode);
}

bool FileDoor::IsKeptFolder(uint64_t device, uint64_t inode) {
  return IsFile(CommitKey::Folder(), device, inode);
}

}  // namespace os
