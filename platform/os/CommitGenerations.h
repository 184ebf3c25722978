#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace os {

// The generation of each replacement group's save, kept beside the user's CommitKey where no
// game's statement reaches: a random number drawn when a save begins, which every seal of that
// save is bound to, so that a sealed commit of an earlier save put back in its folder (or one of
// another folder's) opens no more. A group is known by its folder's identity (device, inode and
// birth time, so that a later folder that reuses the inode is another) and its tag; it has at
// most one generation, live while its save is under way or cut short, then carried out once its
// steps are all taken, and forgotten when its commit files are gone.
//
// The list is the text file "generations" in the key's folder: a head line, then one line a
// group, "<device> <inode> <birth> <tag> <generation> live|done <folder>". It holds only what is
// true: each time it is read, a line whose folder no longer stands at its path with its identity,
// or holds neither of its group's commit files ("<tag>.commit", "<tag>.staging"), is dropped (but
// the line of the group a call is about, which that call decides), so it is bounded by the slots
// that exist and hold a save under way or cut short, not by the saves of the past. It is replaced
// whole (written under a name of this process's, synced, renamed into place, the folder synced)
// under a lock on the folder, so that engines of several games change it one at a time. Without
// a folder (a key of the process's own) it lives in this process's memory.
class CommitGenerations {
 public:
  struct Group {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string tag;     // letters and digits
    std::string folder;  // the host path of the group's folder, where its commit files lie
    uint64_t birth = 0;  // the folder's birth time in nanoseconds; 0 where the system keeps none
  };
  struct State {
    std::string generation;  // 32 hexadecimal digits
    bool carriedOut = false;
    bool operator==(const State&) const = default;
  };

  // The list in `folder`, which the key's owner made; in memory when it is empty.
  explicit CommitGenerations(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The group of an open folder (its identity) at `folderPath` with the tag; nothing, errno set,
  // when the folder cannot be looked at.
  static std::optional<Group> GroupOf(int folder, const std::string& folderPath,
                                      const std::string& tag);

  // A new generation for the group, recorded as live before it is handed out; nothing, with why
  // (UTF-8), when no random number can be drawn or the list cannot be written.
  [[nodiscard]] std::optional<std::string> Begin(const Group& group, std::string* why) const;
  // The group's generation; nothing when it has none, or, with why, when the list cannot be read.
  std::optional<State> Of(const Group& group, std::string* why) const;
  // Records that every step of the generation's commit was taken (nothing when the group's
  // generation is another by now); false, with why, when that cannot be written.
  [[nodiscard]] bool MarkCarriedOut(const Group& group, const std::string& generation,
                                    std::string* why) const;
  // Forgets the generation (nothing when the group's is another by now): what was sealed with it
  // opens no more. A failure is only told on standard error: the state it leaves is one a cut
  // leaves too.
  void End(const Group& group, const std::string& generation) const;
  // Drops every line that is no longer true (see the class), also of the group whose commit files
  // were just found gone; a list that cannot be read or written is left as it is.
  void Tidy() const;

  static constexpr const char* kFileName = "generations";
  // The names of a group's commit files in its folder: "<tag>.commit", "<tag>.staging".
  static constexpr const char* kCommitSuffix = ".commit";
  static constexpr const char* kJournalSuffix = ".staging";

 private:
  // Reads the list, drops what is no longer true (but the line of `exempt`, the group the call is
  // about), lets `change` change it, and writes it back when it changed.
  template <typename Change>
  bool Update(std::string* why, const std::optional<Group>& exempt, Change change) const;

  std::filesystem::path folder_;
};

}  // namespace os
