#pragma once

#include <filesystem>
#include <mutex>

#include "platform/os/RegistryStore.h"

namespace os {

// The registry kept in one file, shared safely by every engine process of the user:
// - each change takes an exclusive lock on a lock file beside the store, re-reads the store,
//   applies the change and writes the whole store to a temporary file that is renamed over the
//   old one, so readers see either the old or the new store, never a part of one;
// - reads re-read the file whenever another process has replaced it.
// A change that cannot be written (full disk, no permission) answers false and leaves the
// previous store in place.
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
  struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
  };

  static FileIdentity Identify(const std::filesystem::path& path);
  void ReloadIfChanged();
  bool Write(const RegistryTree& changed);

  std::filesystem::path file;
  std::mutex mutex;
  RegistryTree tree;
  FileIdentity loaded;
};

}  // namespace os
