/*
 * Keeps a registry tree in memory in step with one file that several processes may change. Inspect
 * and Modify both take the mutex and call ReloadIfChanged first, which parses the file again only
 * when its identity differs from the one last loaded. Modify also holds a lock on a separate file
 * from before that reload until after the write, so no other process using the same lock can slip
 * a change in between. The outcome of the last load, kept in the state, decides in MayReplace
 * whether the file may be replaced at all, and whether it first needs a backup name.
 */
#include "platform/os/FileRegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "platform/os/FileDoor.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/UserFolders.h"

namespace os {
namespace {

// A store larger than this is not the engine's: it is not loaded, and so never replaced.
constexpr int64_t kMaxStoreSize = 64 << 20;

// Closes a descriptor on every path out of a scope; closing a lock file's descriptor also
// releases its lock.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  // A copy would close the same descriptor number a second time, by when it may belong to another
  // file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int Get() const { return fd; }

 private:
  int fd;
};

}  // namespace

FileRegistryStore::FileRegistryStore(std::filesystem::path file) : file(std::move(file)) {}

std::filesystem::path FileRegistryStore::DefaultPath() {
  return UserFolders::ConfigHome() / "kvr" / "registry";
}

// Any failure of stat yields the default identity, the same value a new store object starts with,
// so a store that was never there counts as unchanged and keeps its empty tree.
FileRegistryStore::FileIdentity FileRegistryStore::Identify(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  // Seconds and nanoseconds are joined into one number: 5 s and 7 ns become 5000000007.
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FileRegistryStore::FileIdentity FileRegistryStore::IdentityOf(const HostFile& open) {
  os::FileIdentity identity;
  if (!open.GetIdentity(&identity)) return {};
  return {true, identity.device, identity.inode, identity.size,
          identity.mtimeSec * 1000000000 + identity.mtimeNsec};
}

void FileRegistryStore::ReloadIfChanged() {
  // The name tells cheaply whether anything changed; what is read then, and the identity it is
  // kept under, come from one open file: a store another process renames into place meanwhile
  // is read whole, under its own identity.
  const FileIdentity named = Identify(file);
  if (named == loaded) return;
  HostFile in;
  const bool opened = named.exists && in.Open(file.string(), HostFile::Mode::kRead);
  const FileIdentity current = opened ? IdentityOf(in) : named;
  if (current == loaded) return;
  // Recorded before the content is judged, so a damaged or oversized file is not read again on
  // each call, only once its identity changes.
  loaded = current;
  tree = RegistryTree();
  state = LoadState::kWhole;
  problem.clear();
  warned = false;
  if (!current.exists) return;
  // The tree is already empty here, so an oversized store contributes no keys.
  if (current.size > kMaxStoreSize) {
    state = LoadState::kUnreadable;
    problem = "larger than 64 MiB, not read";
    return;
  }
  std::string text(static_cast<size_t>(current.size), '\0');
  const int64_t got = opened ? in.Read(text.data(), text.size()) : -1;
  if (got < 0) {
    state = LoadState::kUnreadable;
    problem = "cannot be read";
    return;
  }
  // A read shorter than the reported size must not leave trailing zero bytes for the parser.
  text.resize(static_cast<size_t>(got));
  RegistryTree::ParseReport report;
  // The tree is kept even when the report is not whole: it is what Inspect shows and what a later
  // change builds on.
  tree = RegistryTree::Parse(text, &report);
  using Kind = RegistryTree::ParseReport::Kind;
  if (report.kind == Kind::kWhole) return;
  state = report.kind == Kind::kNewerVersion ? LoadState::kNewer : LoadState::kUnreadable;
  problem = report.kind == Kind::kNewerVersion
                ? "written by a newer version (" + report.detail + ")"
            : report.kind == Kind::kForeign
                ? "not a registry store (" + report.detail + ")"
                : "damaged at line " + std::to_string(report.line) + " (" + report.detail + ")";
}

// One message per loaded file: ReloadIfChanged clears the flag when it takes in another version.
void FileRegistryStore::Warn(const std::string& message) {
  if (warned) return;
  warned = true;
  std::fprintf(stderr, "kvr: registry store %s: %s\n", file.c_str(), message.c_str());
}

std::filesystem::path FileRegistryStore::BackupPath() const {
  char stamp[32] = "undated";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  }
  const std::string base = file.string() + ".damaged-" + stamp;
  std::string candidate = base;
  std::error_code error;
  // If the base name is taken, "-2" is tried, then "-3" and so on; an error while checking counts
  // as not existing and ends the search.
  for (int n = 2; std::filesystem::exists(candidate, error); ++n) {
    candidate = base + "-" + std::to_string(n);
  }
  return candidate;
}

bool FileRegistryStore::MayReplace() {
  // A missing file also counts as whole, so the first store is written without a backup.
  if (state == LoadState::kWhole) return true;
  if (state == LoadState::kNewer) {
    Warn(problem + "; left as it is, changes are not kept");
    return false;
  }
  // A second name keeps the old store in place until the new one is renamed over it.
  const std::filesystem::path backup = BackupPath();
  const std::optional<FileDoor::Spot> from = FileDoor::Find(file.string());
  const std::optional<FileDoor::Spot> to = FileDoor::Find(backup.string());
  const bool kept =
      from && to &&
      (FileDoor::Link(from->folder.Get(), from->name, to->folder.Get(), to->name, to->path) ||
       FileDoor::Rename(from->folder.Get(), from->name, to->folder.Get(), to->name, to->path));
  if (!kept) {
    Warn(problem + "; cannot be kept as " + backup.string() + " (" + std::strerror(errno) +
         "), changes are not kept");
    return false;
  }
  // An earlier warning about this file must not swallow the notice that names the backup.
  warned = false;
  Warn(problem + "; kept as " + backup.string() +
       ", a new store keeps the keys that could be read");
  // Later changes to this loaded store then skip the backup.
  state = LoadState::kWhole;
  return true;
}

bool FileRegistryStore::Write(const RegistryTree& changed) {
  const std::string text = changed.Serialize();
  return FileSystem::WriteFileAtomically(
      file.string(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Takes no file lock, since writers replace the file by renaming. The reader runs with the mutex
// held, so it must not call back into this store.
bool FileRegistryStore::Inspect(const std::function<bool(const RegistryTree&)>& reader) {
  std::lock_guard lock(mutex);
  ReloadIfChanged();
  return reader(tree);
}

bool FileRegistryStore::Modify(const std::function<bool(RegistryTree&)>& writer) {
  std::lock_guard lock(mutex);
  (void)FileSystem::MakeDirectories(file.parent_path().string());
  // The lock needs a file of its own: each write renames a new file over the store, and a lock on
  // the replaced one would no longer keep out processes that open the new one.
  const std::filesystem::path lockPath = file.string() + ".lock";
  const std::optional<FileDoor::Spot> lockSpot = FileDoor::Find(lockPath.string());
  Descriptor lockFd(lockSpot
                        ? FileDoor::Open(lockSpot->folder.Get(), lockSpot->name, lockPath.string(),
                                         O_RDWR | O_CREAT, S_IRUSR | S_IWUSR)
                        : -1);
  if (lockFd.Get() < 0) {
    // Saved because building and printing the warning may change errno, which the caller gets to
    // see.
    const int failed = errno;
    Warn("cannot be changed: its lock file " + lockPath.string() + " cannot be opened (" +
         std::strerror(failed) + ")");
    errno = failed;
    return false;
  }
  while (::flock(lockFd.Get(), LOCK_EX) != 0) {
    // A signal can interrupt the wait without anything being wrong, so the lock is asked for
    // again.
    if (errno == EINTR) continue;
    const int failed = errno;
    Warn("cannot be changed: its lock file " + lockPath.string() + " cannot be locked (" +
         std::strerror(failed) + ")");
    errno = failed;
    return false;
  }
  ReloadIfChanged();
  // The writer works on a copy, so when it declines or the write fails, the tree in memory stays
  // as loaded.
  RegistryTree changed = tree;
  if (!writer(changed)) return false;
  // Success without a write, even for a store of a newer version, as nothing would be lost.
  if (changed == tree) return true;
  if (!MayReplace()) return false;
  if (!Write(changed)) {
    const int failed = errno;
    Warn(std::string("cannot be written (") + std::strerror(failed) + "), changes are not kept");
    errno = failed;
    return false;
  }
  tree = std::move(changed);
  // Taken while the lock is still held, so it describes the file just written, and the next reload
  // need not parse it again.
  loaded = Identify(file);
  return true;
}

}  // namespace os
