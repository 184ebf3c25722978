#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/FileDoor.h"

namespace os {

// Where a replacement group may act, and so everything its manifest and journal may name: files
// below a few root folders, each named by its root's label and a path below it without "." or
// ".." parts, reached through real folders (no symbolic link on the way, from the root's anchor
// down), that are regular files or missing, and that the owner does not keep out of the group's
// reach. A file is handed out as its folder's descriptor, opened folder by folder without
// following a link, and its name in it: what is done to it is done there, so that a folder
// swapped for a link after the check is never followed. Each folder is opened once and held for
// as long as the scope lives, whichever root it was reached for (the folder a root's way starts
// at, its anchor, is opened when the root is added): every later file in it, and every root
// below it, is reached through that same folder, whatever its path names meanwhile (a folder
// another process exchanges for another under a save, the game folder, the folder above it or
// the user folder as well as the slot folder, sends none of the save's files into the other
// one). A manifest or journal is a file on disk, so every
// name read from one passes here before anything is done to its file, as every name does before
// it is written into one. Nothing is handed out in the folder the commit key is kept in.
// Move-only; not thread-safe: one user at a time.
class ReplacementScope {
 public:
  ReplacementScope() = default;
  ReplacementScope(ReplacementScope&&) = default;
  ReplacementScope& operator=(ReplacementScope&&) = default;

  // The identity of a folder.
  struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
  };
  // Why the owner keeps a file (its folder's host path and identity, and its name) out of the
  // group's reach; empty when it does not.
  using Refusal = std::function<std::string(const std::string& folder, const FolderId& id,
                                            const std::string& name)>;

  struct Place {
    std::string root;  // the root's label
    std::string name;  // below the root, parts joined with '/'
  };
  // A file of the scope as it was checked: its folder, open, and its name there. The folder is
  // not open when a folder on the way is missing (nothing lies below it).
  struct Spot {
    FolderHandle folder;
    std::string name;
    std::string path;  // the host path, for messages
  };

  // A folder (host path) whose files the group may replace or remove. With a prefix, the names
  // inside the folder of that name below it ("<prefix>/...") and the files beside it whose names
  // start with it ("<prefix>..." without a folder): what a name written directly after the text
  // of a folder can reach, never into another folder whose name starts the same way. The way to
  // the folder is walked without following links from `anchor` (a host path the folder lies in;
  // the folder itself when empty), which is opened as it stands. Labels are letters; a second
  // root of a label is not added. Of two roots that hold a path equally deep, the first added
  // names it.
  void AddRoot(std::string label, std::string folder, std::string prefix = {},
               std::string anchor = {});
  void SetRefusal(Refusal refusal) { refusal_ = std::move(refusal); }

  // The place of a host path below the innermost root that holds it; nothing, with why (UTF-8),
  // when no root holds it or the group may not act on its file.
  std::optional<Place> Locate(const std::string& hostPath, std::string* why) const;
  // The place's file where the group may act on it; nothing, with why, otherwise.
  std::optional<Spot> Open(const Place& place, std::string* why) const;
  // The folder (host path) of a root without a prefix, walked from its anchor as its files are
  // (the root's held folder); any other folder opened as it stands, its last part no symbolic
  // link. Not open when it is missing; nothing, with why, when the way holds a link or a file.
  std::optional<FolderHandle> OpenFolder(const std::string& hostFolder, std::string* why) const;
  // The same for a root's folder, made (with the folders on its way from its anchor) where it is
  // missing, through the folders the scope holds.
  std::optional<FolderHandle> MakeFolder(const std::string& hostFolder, std::string* why) const;

  // Whether the name in the folder is a regular file or nothing at all (not a folder, a
  // symbolic link or a special file), without following a link; why not otherwise.
  static bool IsFileOrMissing(int folder, const std::string& name, std::string* why);
  // The folder's identity; nothing when it cannot be looked at.
  static std::optional<FolderId> IdOf(int folder);

 private:
  struct Root {
    std::string label;
    std::string folder;
    std::string prefix;
    std::string anchor;
  };

  const Root* FindRoot(const std::string& label) const;
  // The root without a prefix whose folder is the host folder; null when there is none.
  const Root* RootAt(std::string hostFolder) const;
  // The root's folder, walked from its anchor the first time (making the missing folders on the
  // way with `make`); not open when it is missing; nothing, with why, when the way holds a link
  // or a file.
  std::optional<FolderHandle> OpenRoot(const Root& root, bool make, std::string* why) const;
  // The anchor, opened as its path names it the first time and held (made first with `make` when
  // it is missing).
  std::optional<FolderHandle> Anchor(const std::string& anchor, bool make, std::string* why) const;
  // One folder further on the way, at host path `path` (held from the first time); not open when
  // it is missing; nothing, with why, otherwise.
  std::optional<FolderHandle> Step(const FolderHandle& from, const std::string& part,
                                   const std::string& path, std::string* why) const;
  static std::optional<FolderHandle> StepFrom(const FolderHandle& from, const std::string& part,
                                              const std::string& path, std::string* why);
  // A new descriptor of a held folder (the caller keeps its own); `why` when none can be had.
  std::optional<FolderHandle> Held(const std::string& path, std::string* why) const;
  // Holds an open folder under its host path; hands out a descriptor of it.
  std::optional<FolderHandle> Hold(const std::string& path, FolderHandle folder,
                                   std::string* why) const;

  std::vector<Root> roots_;
  Refusal refusal_;
  // The folders opened so far, by host path, whichever root they were reached for: looked up,
  // and filled, by the const lookups that hand out folders.
  mutable std::map<std::string, FolderHandle> held_;
};

// Test hook: called with a step's name ("rename", "remove") and the file's host path right
// before the step acts on a checked folder; null in the engine.
using ReplacementStepHook = void (*)(const char* step, const std::string& path);
void SetReplacementStepHook(ReplacementStepHook hook);
void RunReplacementStepHook(const char* step, const std::string& path);

}  // namespace os
