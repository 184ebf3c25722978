#pragma once

#include <filesystem>
#include <mutex>

#include "platform/os/RegistryStore.h"

namespace os {

class HostFile;

// The registry kept in one file, shared safely by every engine process of the user:
// - each change takes an exclusive lock on a lock file beside the store, re-reads the store,
//   applies the change and writes the whole store to a temporary file that is renamed over the
//   old one, so readers see either the old or the new store, never a part of one;
// - reads re-read the file whenever another process has replaced it.
// A change that cannot be written (full disk, no permission) answers false and leaves the
// previous store in place. A store that cannot be read whole is never overwritten: one written
// by a newer version stays untouched (changes answer false), and a damaged or foreign one is
// kept under a dated backup name before the first change replaces it with what could be read.
// Either case is reported once on standard error, naming the files.
class FileRegistryStore final : public RegistryStore {
 public:
  explicit FileRegistryStore(std::filesystem::path file);

  // "$XDG_CONFIG_HOME/kvr/registry" (the config folder defaults to ~/.config).
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& Path() const { return file; }

 protected:
  bool Inspect(const std::function<bool(const RegistryTree&)>& reader) override;
  bool Modify(const std::function<bool(RegistryTree&)>& writer) override;

 private:
  // What tells one version of the store file from the next (it is replaced by each write).
  // How the file that the tree came from was read.
  enum class LoadState { kWhole, kNewer, kUnreadable };

  struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
  };

  // By name: for a file that is not opened (missing, or no regular file) and for the file just
  // written under the store's lock.
  static FileIdentity Identify(const std::filesystem::path& path);
  static FileIdentity IdentityOf(const HostFile& open);
  void ReloadIfChanged();
  // Leaves the file as it is (a store of a newer version) or moves it aside (a damaged one)
  // before it is replaced; false when it must not or cannot be replaced.
  bool MayReplace();
  // "registry.damaged-YYYYMMDD-HHMMSS", numbered on when that name is taken.
  std::filesystem::path BackupPath() const;
  bool Write(const RegistryTree& changed);
  void Warn(const std::string& message);

  std::filesystem::path file;
  std::mutex mutex;
  RegistryTree tree;
  FileIdentity loaded;
  LoadState state = LoadState::kWhole;
  std::string problem;  // why the loaded file was not read whole
  bool warned = false;  // the problem of the loaded file was reported
};

}  // namespace os
