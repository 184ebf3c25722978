#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/ReplacementScope.h"

class GameSystem;
namespace os {
class ReplacementGroup;
}

// The files of the save and load slots, in the folder "Thumbs" under the user folder: slot n's
// thumbnail "spdNN.sav" (a BMP of the 80 by 60 capture) and its comment "stdNN.sav"
// (Shift-JIS text). The engine keeps only these two; the game saves its own data through its
// save function. A slot is saved as one commit (SlotSave): beside these files, "slotNN.commit"
// and "slotNN.staging" are the manifest and journal of a save under way (os::ReplacementGroup),
// and stay only when a save was cut short, until the slot is put in order. A save, and so the
// putting in order of one, acts only on the files a save of the slot can have: below the folders
// the game's statements write in, never another slot's files (its thumbnail and comment, and the
// "<file>.slotNN" files a save of it stages anywhere), the manifests and journals, or the game's
// own files ("kvr.agi", "global.dat", "skip.map").
class SlotFiles {
 public:
  static constexpr int32_t kSlotCount = 50;
  static constexpr int64_t kMaxCommentBytes = 64 * 1024;

  // What keeps a slot from being saved or loaded: the file (host path) and why (UTF-8).
  struct Fault {
    std::string path;
    std::string reason;
  };

  // The slots in "Thumbs" under the user folder (a game path), where a save function's files lie
  // too.
  explicit SlotFiles(std::string userFolder);
  // The slots of a game: in its user folder, or in its program folder when it has none (never in
  // whatever folder happens to be current); its save function writes where its statements do.
  static SlotFiles ForGame(const GameSystem& game);

  std::string Folder() const;
  std::string ThumbnailPath(int32_t slot) const;
  std::string CommentPath(int32_t slot) const;
  // The host path of "Thumbs", where the slots' manifests and journals are kept.
  std::optional<std::string> HostFolder() const;
  // What names a slot's manifest and journal, and its files staged for a commit: "slotNN".
  static std::string GroupTag(int32_t slot);

  // The group that commits a save of the slot, in the slot folder's host path. It holds the
  // game's folders from here on: the folder above the game's, or the game folder, opened as its
  // path names it now, and every folder of the save (the game, user and slot folders) reached
  // from it, whatever their paths name later. With `whyNotMade`, the slot folder (and the user
  // folder) is made through them where it is missing; null, with why, when it cannot be.
  std::unique_ptr<os::ReplacementGroup> Group(const std::string& hostFolder, int32_t slot,
                                              std::string* whyNotMade = nullptr) const;
  // Puts a slot that a cut-short save left unfinished in order: a committed save is finished,
  // one cut before its commit is dropped, so the slot holds its last whole save. Says on stderr
  // what was found and what was done. Nothing when the slot is in order; what keeps it from it
  // otherwise (a step that failed, a manifest or journal refused, a save under way in another
  // process), with everything left as it was.
  [[nodiscard]] std::optional<Fault> Recover(int32_t slot) const;
  // The same with the slot's group.
  [[nodiscard]] static std::optional<Fault> PutInOrder(os::ReplacementGroup& group, int32_t slot);
  // The same for every slot, at start.
  void RecoverAll() const;

  // "No NN Time YY/MM/DD/hh:mm" from the thumbnail's last-write time (local), or with dashes
  // for the time when the slot has no thumbnail.
  std::string Label(int32_t slot) const;
  bool HasThumbnail(int32_t slot) const;
  // The comment file's bytes, or nothing when it cannot be read or is longer than any comment
  // the dialog writes (kMaxCommentBytes; standard error says so).
  std::optional<std::string> ReadComment(int32_t slot) const;

  // What the comment field shows for a slot without a comment: "ここにコメントを追加できます"
  // (Shift-JIS).
  static const std::string& CommentHint();
  // The comment file's text from the lines of the comment field: the non-empty lines, each
  // followed by CR LF except the third line of the field (index 2), which games have always
  // written without one, so that it runs on into the fourth when the file is read back. A field
  // left holding the hint alone gives an empty comment: the hint is no comment of the player's.
  static std::string CommentText(const std::vector<std::string>& lines);

 private:
  // A folder (game path) whose files a save function writes: the names inside it, or with
  // `direct` every name that follows its text.
  struct WritePlace {
    std::string label;
    std::string folder;
    bool direct = false;
  };

  std::string SlotPath(const char* prefix, int32_t slot) const;
  // Where the group of a save may act (the slot's own refusals are added per slot).
  os::ReplacementScope Scope(const std::string& hostFolder) const;
  // `slots` is the identity of the slot folder the group holds.
  os::ReplacementScope::Refusal Refusal(const std::optional<os::ReplacementScope::FolderId>& slots,
                                        int32_t slot) const;

  std::string userFolder_;
  // The folder (game path) whose way down to the save's folders is walked without following a
  // link; empty for each root's own folder.
  std::string anchor_;
  std::vector<WritePlace> places_;
  // The game's own files (game paths), which no save touches.
  std::vector<std::string> gameFiles_;
};
