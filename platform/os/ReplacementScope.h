#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace os {

// Where a replacement group may act, and so everything its manifest and journal may name: files
// below a few root folders, each named by its root's label and a path below it without "." or
// ".." parts, reached through real folders (no symbolic link on the way), that are regular files
// or missing, and that the owner does not keep out of the group's reach. A manifest or journal
// is a file on disk that anyone may have put there, so every name read from one passes here
// before anything is done to its file, as every name does before it is written into one.
class ReplacementScope {
 public:
  // Why the owner keeps a file (its folder's host path and its name) out of the group's reach;
  // empty when it does not.
  using Refusal = std::function<std::string(const std::string& folder, const std::string& name)>;

  struct Place {
    std::string root;  // the root's label
    std::string name;  // below the root, parts joined with '/'
  };

  // A folder (host path) whose files the group may replace or remove. With a prefix, only the
  // names whose first part starts with it (ASCII letters in either case): what a name written
  // directly after the text of a folder (the prefix) can reach, inside that folder or beside it.
  // Labels are letters; a second root of a label is not added. Of two roots that hold a path
  // equally deep, the first added names it.
  void AddRoot(std::string label, std::string folder, std::string prefix = {});
  void SetRefusal(Refusal refusal) { refusal_ = std::move(refusal); }

  // The place of a host path below the innermost root that holds it; nothing, with why (UTF-8),
  // when no root holds it or the group may not act on its file.
  std::optional<Place> Locate(const std::string& hostPath, std::string* why) const;
  // The host path of a place, when the group may act on its file; nothing, with why, otherwise.
  std::optional<std::string> Resolve(const Place& place, std::string* why) const;

  // Whether a host path is a regular file or nothing at all (not a folder, a symbolic link or
  // a special file), without following a link at its end; why not otherwise.
  static bool IsFileOrMissing(const std::string& hostPath, std::string* why);

 private:
  struct Root {
    std::string label;
    std::string folder;
    std::string prefix;
  };

  const Root* FindRoot(const std::string& label) const;
  // The folders on the way to the place's file are real folders (or missing).
  static bool CheckWay(const std::string& folder, const std::vector<std::string>& parts,
                       std::string* why);

  std::vector<Root> roots_;
  Refusal refusal_;
};

}  // namespace os
