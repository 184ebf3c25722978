#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/CommitKey.h"
#include "platform/os/HostFile.h"
#include "platform/os/ReplacementScope.h"

namespace os {

class ReplacementFile;

// Files that replace (or remove) others together, as one commit: after a crash, a kill, a full
// disk or a power cut, once Recover has run, either every one of them is new or every one is as
// it was.
//
// Each file is written whole and synced under a staged name beside its destination
// ("<destination>.<tag>"). Commit checks every step it will take, syncs the staged files'
// folders, then writes the manifest "<folder>/<tag>.commit", which names every destination with
// the size and SHA-256 of its new file: the moment it lands the group is committed. The staged
// files are then renamed into place, the removals made, the destinations' folders synced, and
// the manifest removed. Before anything is staged for a destination, the journal
// "<folder>/<tag>.staging" names it, so that what a group cut short leaves behind can be found
// again; the journal is the group's lock, held by its owner from the first file staged until the
// group is over, so that no other process puts a live group "in order".
//
// Every file is acted on where it was checked: in its folder's descriptor, opened folder by
// folder from its root without following a link (ReplacementScope::Spot), and the same one for
// every file of the folder, so that a folder swapped for a link or exchanged for another
// meanwhile sends nothing outside the scope and splits no save between two folders; each file is
// made, staged and renamed in that descriptor, the manifest and journal in the group's own
// folder's. A staged file's hash is checked on the descriptor that is then renamed into place,
// and its identity after the rename. The manifest and each journal line carry a seal
// (HMAC-SHA-256 under the user's CommitKey) bound to the group's folder (its identity), its tag
// and the generation drawn for its save (CommitGenerations), which is live from before the
// first line is sealed until the group is over: only what this engine wrote for this user, in
// this folder, for the save under way or cut short, is ever acted on; a sealed file of an
// earlier save put back, or one of another folder, is refused.
//
// Recover puts things in order after a cut: a manifest is carried out to its end (a staged file
// that is gone counts as renamed only when its destination holds the new file; one whose
// generation is marked carried out already is only removed), so a committed group ends all new;
// then every staged file and dead process's temporary file of a destination
// the journal names is removed, so a group cut before its commit ends all old. A manifest or
// journal is a file anyone may have put there: one that cannot be read, is no regular file, is
// longer than this class writes, is not sealed with the user's key, or names anything the scope
// does not allow is refused, reported and left as it is, with every file it names.
//
// Paths are host paths; the manifest and journal name each file by its scope's root and the
// path below it, so a game folder moved as a whole still recovers. Not thread-safe: one user at
// a time.
class ReplacementGroup {
 public:
  enum class Recovery {
    kNothing,   // nothing was left over
    kFinished,  // a committed group was carried out to its end: all new
    kDropped,   // what a group cut before its commit had staged was removed: all old
    kCleared,   // only a journal was left, naming nothing staged any more: it was removed
    kBusy,      // a live process holds the group's journal: left alone
    kFailed,    // a step failed, or a manifest or journal was refused (FailedPath and
                // FailedReason say which and why); what is left stays as it is
  };
  // What Recover did.
  struct Counts {
    int placed = 0;   // new files renamed into place
    int removed = 0;  // files removed as the manifest said
    int dropped = 0;  // staged files and dead processes' temporary files removed
  };

  ReplacementGroup(std::string folder, std::string tag, ReplacementScope scope);
  // Abandons what was staged and not committed.
  ~ReplacementGroup();
  ReplacementGroup(const ReplacementGroup&) = delete;
  ReplacementGroup& operator=(const ReplacementGroup&) = delete;

  // The group that the player-data writes of the calling thread join instead of replacing their
  // files at once; null when there is none.
  static ReplacementGroup* Staging();
  static void SetStaging(ReplacementGroup* group);
  // Whether a file name is one that groups keep their manifests or journals under (any case).
  static bool IsOwnFileName(std::string_view name);

  const std::string& ManifestPath() const { return manifest_; }
  const std::string& JournalPath() const { return journal_; }
  std::string StagedPath(const std::string& destination) const;
  // True when something stands where the manifest or the journal would.
  bool HasLeftovers() const;
  [[nodiscard]] Recovery Recover();
  const Counts& Done() const { return done_; }

  // Makes the group's folder where it is missing (walked from its scope's held folders, as its
  // files will be) and begins its journal and the save's generation, before any file: false, the
  // group failed (the key, the list of generations or the journal cannot be had), otherwise.
  [[nodiscard]] bool Start();
  // Names a destination in the journal before a file is made for it (done by the Stage calls
  // too): a temporary file the process leaves there when it dies is then found by Recover. A
  // destination outside the scope fails the group.
  [[nodiscard]] bool Expect(const std::string& destination);
  // Names the destination (Expect) and begins its replacement in the folder the group holds for
  // it, so that the file is made where it will be staged. A group that has failed (or fails
  // here) fails the file when it is staged: the replacement is then begun beside the destination
  // as its path names it, and false only when it cannot be made.
  [[nodiscard]] bool Begin(ReplacementFile& file, const std::string& destination);
  // The bytes, written into a begun replacement, become its destination's staged file (the
  // replacement is over either way). False, errno set, when that fails or the group has failed
  // before; a failure fails the group, so that it commits nothing.
  [[nodiscard]] bool Stage(ReplacementFile& file, std::span<const uint8_t> bytes);
  [[nodiscard]] bool Stage(const std::string& destination, std::span<const uint8_t> bytes);
  // The destination is removed when the group commits (a file staged for it is dropped).
  [[nodiscard]] bool StageRemoval(const std::string& destination);

  // Fails the group for a file of it that could not be opened or written (errno value), so that
  // it commits nothing.
  void FailFor(const std::string& path, int error) { (void)Fail(path, error); }

  // Commits and carries out what was staged. False, errno set, when the group has failed or a
  // step fails: before the manifest landed (Committed() false) nothing changed and what was
  // staged is removed; after it, what is left is for Recover.
  [[nodiscard]] bool Commit();
  // Removes what was staged and not committed, and the journal.
  void Abandon();

  bool Committed() const { return committed_; }
  bool Failed() const { return failedError_ != 0; }
  // The file of the first failure, its errno value, and why for a person (UTF-8): the system's
  // text of the errno value, or what makes a file one the group may not act on.
  const std::string& FailedPath() const { return failedPath_; }
  int FailedError() const { return failedError_; }
  std::string FailedReason() const;

 private:
  enum class Action { kReplace, kRemove };
  struct Entry {
    Action action;
    std::string destination;
    ReplacementScope::Spot spot;
    // Of the new file, so that a destination that holds it is known to be renamed already.
    uint64_t size = 0;
    std::string hash;  // SHA-256, hexadecimal
  };
  enum class Lock { kNone, kHeld, kBusy, kFailed };

  // The scope's answers, refusing too a name the group's own staged files take, "<file>.<tag>".
  bool IsStagedName(const std::string& path, std::string* why) const;
  std::optional<ReplacementScope::Place> Locate(const std::string& hostPath,
                                                std::string* why) const;
  std::optional<ReplacementScope::Spot> Open(const ReplacementScope::Place& place,
                                             std::string* why) const;
  // The destination's file, located and opened; nothing, the group failed, when it may not be.
  std::optional<ReplacementScope::Spot> OpenDestination(const std::string& destination);
  std::string StagedName(const ReplacementScope::Spot& spot) const;
  // The user's key; null, the group failed, when none can be had.
  const CommitKey* Key();
  // The group as its generations know it: its folder's identity and its tag.
  CommitGenerations::Group GenerationGroup() const;
  // The seal of a text of the purpose ("commit", "journal") for this group and its generation,
  // and whether a seal is that one (never when the group has no generation).
  std::string Seal(std::string_view purpose, std::string_view text);
  bool Opens(std::string_view purpose, std::string_view text, std::string_view seal);
  // The journal, made and locked, and a new generation for the save; false, the group failed,
  // when either cannot be had (nothing is left then).
  bool StartJournal();
  // Marks the generation carried out, then forgets it, around the removal of the commit files.
  void MarkCarriedOut();
  void EndGeneration();

  bool Fail(const std::string& path, int error);
  // A file the group may not act on, or a list of ours that is not whole.
  bool Refuse(const std::string& path, const std::string& why, int error = EPERM);
  void Forget(const std::string& destination);

  // The group's folder, where its manifest and journal lie, opened once and walked as its
  // scope walks a root: every read, write, link and removal of the manifest and the journal
  // happens in the folder that was checked. Its descriptor; -1 when the folder is missing;
  // nothing, the group failed, when it cannot be opened (a link or a file on its way). With
  // `make`, a missing folder is made.
  std::optional<int> Home(bool make = false);
  // The journal, created whole under a temporary name and locked before it takes its place.
  bool OpenJournal();
  // The journal's first line in a new file `name` in the folder, locked; false, errno set, when
  // that fails.
  static bool CreateLockedJournal(int folder, const std::string& name, const std::string& shown,
                                  HostFile* file);
  void CloseJournal();
  Lock LockForRecovery();
  Recovery RecoverLocked();
  std::optional<std::vector<ReplacementScope::Spot>> ReadJournal();
  std::optional<std::vector<Entry>> ReadManifest();
  std::optional<Entry> ParseStep(std::string_view line, size_t number);

  std::optional<std::string> ManifestText();
  bool CheckSteps();
  bool SyncFolders(const std::vector<Entry>& entries);
  bool WriteManifest(const std::string& text);
  bool CarryOut(const std::vector<Entry>& entries);
  bool PlaceStaged(const Entry& entry);
  bool RemoveDestination(const Entry& entry);

  std::string folder_;
  std::string tag_;
  ReplacementScope scope_;
  std::string manifest_;
  std::string journal_;
  std::string manifestName_;
  std::string journalName_;
  FolderHandle home_;
  ReplacementScope::FolderId homeId_;
  HostFile journalFile_;
  std::optional<CommitKey> key_;
  // The save's generation while the group holds one (drawn by its journal, or found by Recover),
  // and whether Recover found it carried out.
  std::string generation_;
  bool carriedOut_ = false;
  int64_t journalBytes_ = 0;
  bool journalMadeHere_ = false;  // by Recover, for a manifest without one
  std::vector<Entry> entries_;
  std::vector<std::string> expected_;
  bool committed_ = false;
  Counts done_;
  std::string failedPath_;
  int failedError_ = 0;
  std::string failedWhy_;
};

}  // namespace os
