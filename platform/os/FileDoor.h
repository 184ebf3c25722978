#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace os {

// An open folder descriptor (O_PATH will do), closed with its owner.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle() { Reset(); }
  FolderHandle(FolderHandle&& other) noexcept : fd_(other.Release()) {}
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  void Reset();

 private:
  int fd_ = -1;
};

// What lets the owner of the kept files (the key that seals the saves' commits and the list of
// their generations, CommitKey and CommitGenerations) change them in their folder, where the
// door refuses every other change.
class KeptFolderPass {
 private:
  KeptFolderPass() = default;
  friend class CommitKey;
  friend class CommitGenerations;
};

// The one door for every change the engine makes to files on the player's behalf: a folder
// made, a file created, opened for writing or truncated, a file renamed, linked or removed, and
// a new file placed whole. Every change is made at a spot, a name in a folder held open, so that
// what was checked is what is changed whatever the path names meanwhile; the name is the last
// part only, never followed when it is a symbolic link (a link there is replaced or refused,
// never written through).
//
// The door refuses, in this one place and by identity (device and inode, so whatever link or
// second name leads there), any change in the folder of the key that seals the saves' commits,
// and any change to the key or its list of generations; and, while that folder does not exist
// yet, any change that would make something on the way to it: the folder is then made first,
// the user's alone (standard error says what was refused, errno is EACCES). Only its owner,
// with the pass, changes the files there.
class FileDoor {
 public:
  // A name in an open folder: where a change is made, and its host path for messages.
  struct Spot {
    FolderHandle folder;
    std::string name;
    std::string path;
  };
  // How a new file takes its name: linked, never over what stands there (EEXIST then); or
  // renamed over it.
  enum class Placement { kLink, kRename };

  // ---- Where a change is made
  // The spot of a host path: its last part, in its folder opened as the path names it. Nothing,
  // errno set (ENOENT when the folder is missing), otherwise.
  static std::optional<Spot> Find(const std::string& hostPath);
  // The spot of `name` below an open folder whose host path is `folderPath`: each folder on the
  // way opened from the one before (a link on the way is followed, as the folders the player set
  // up may be links), the last part in the last. A name with an empty, "." or ".." part, or an
  // absolute one, is refused (EINVAL): it could leave the folder.
  static std::optional<Spot> FindBelow(int folder, const std::string& folderPath,
                                       const std::string& name);

  // ---- Changes. `folder` is an open folder (O_PATH will do), `name` one part in it, `path` the
  // host path of the name for messages and for the path cache (PathResolver), which each change
  // is reported to.
  // Makes the folder; true when it was made, false with errno otherwise (EEXIST when anything
  // stands at the name).
  [[nodiscard]] static bool MakeFolder(int folder, const std::string& name, const std::string& path,
                                       mode_t mode = 0755, const KeptFolderPass* pass = nullptr);
  // Makes a folder (host path) and every missing one above it; true when a folder stands there
  // afterwards.
  [[nodiscard]] static bool MakeFolders(const std::string& hostPath, mode_t mode = 0755,
                                        const KeptFolderPass* pass = nullptr);
  // Opens the name for a change: `flags` as open(2)'s (O_WRONLY or O_RDWR, with O_CREAT, O_EXCL,
  // O_TRUNC as the caller asks; O_NOFOLLOW and O_CLOEXEC are always added). With O_TRUNC a
  // regular file is emptied once it is known to be one the door lets change; anything else is
  // opened as it is, for the caller to refuse. The descriptor, or -1 with errno.
  static int Open(int folder, const std::string& name, const std::string& path, int flags,
                  mode_t mode = 0644, const KeptFolderPass* pass = nullptr);
  // Renames a name of one folder to a name of another (or the same), replacing what stands there
  // (a link there is replaced, not followed).
  [[nodiscard]] static bool Rename(int from, const std::string& fromName, int to,
                                   const std::string& toName, const std::string& toPath,
                                   const KeptFolderPass* pass = nullptr);
  // A second name of a file, never over what stands there (EEXIST).
  [[nodiscard]] static bool Link(int from, const std::string& fromName, int to,
                                 const std::string& toName, const std::string& toPath,
                                 const KeptFolderPass* pass = nullptr);
  // Removes a name that is no folder (a folder is left, EISDIR).
  [[nodiscard]] static bool Remove(int folder, const std::string& name, const std::string& path,
                                   const KeptFolderPass* pass = nullptr);
  // Removes an empty folder.
  [[nodiscard]] static bool RemoveEmptyFolder(int folder, const std::string& name,
                                              const std::string& path,
                                              const KeptFolderPass* pass = nullptr);
  // Writes the bytes whole into a new file made for them alone beside the name (a temporary name
  // "<name>.tmp<process id>.<random>"; whatever stands at a name tried is never opened), syncs
  // it, places it at the name as `placement` says, and syncs the folder. False, errno set, when a
  // step fails: the name is then as it was and nothing is left.
  [[nodiscard]] static bool PlaceNew(int folder, const std::string& name, const std::string& path,
                                     std::span<const uint8_t> bytes, mode_t mode,
                                     Placement placement, const KeptFolderPass* pass = nullptr);
  // The name of a new temporary file beside `name`: "<name>.tmp<process id>.<random>".
  static std::string TemporaryName(const std::string& name);
  // Removes the temporary files beside `name` (of that naming, or "<name>.tmp<process id>")
  // that processes no longer running left behind; those of running processes stay. Answers how
  // many.
  static int RemoveLeftovers(int folder, const std::string& name, const std::string& folderPath,
                             const KeptFolderPass* pass = nullptr);

  // The folder part of a host path ("." for a bare name, "/" at the root), and a name joined to a
  // folder's host path.
  static std::string FolderOf(const std::string& hostPath);
  static std::string Join(const std::string& folder, const std::string& name);

  // ---- What no game may reach
  // Whether a file (device and inode) is the key or its list of generations.
  static bool IsKeptFile(uint64_t device, uint64_t inode);
  // Whether a folder is the one they are kept in.
  static bool IsKeptFolder(uint64_t device, uint64_t inode);

 private:
  // A rename, or with `link` a link, of a name in one folder to a name in another.
  static bool SecondName(int from, const std::string& fromName, int to, const std::string& toName,
                         const std::string& toPath, bool link, const KeptFolderPass* pass);
  static bool RemoveName(int folder, const std::string& name, const std::string& path, int flags,
                         const KeptFolderPass* pass);
};

}  // namespace os
