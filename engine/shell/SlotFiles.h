#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class GameSystem;

// The files of the save and load slots, in the folder "Thumbs" under the user folder: slot n's
// thumbnail "spdNN.sav" (a BMP of the 80 by 60 capture) and its comment "stdNN.sav"
// (Shift-JIS text). The engine keeps only these two; the game saves its own data through its
// save function. A slot is saved as one commit (SlotSave): beside these files, "slotNN.commit"
// and "slotNN.staging" are the manifest and journal of a save under way (os::ReplacementGroup),
// and stay only when a save was cut short, until the slot is put in order.
class SlotFiles {
 public:
  static constexpr int32_t kSlotCount = 50;

  explicit SlotFiles(std::string userFolder) : userFolder_(std::move(userFolder)) {}
  // The slots of a game: in its user folder, or in its program folder when it has none (never in
  // whatever folder happens to be current).
  static SlotFiles ForGame(const GameSystem& game);

  std::string Folder() const;
  std::string ThumbnailPath(int32_t slot) const;
  std::string CommentPath(int32_t slot) const;
  // The host path of "Thumbs", where the slots' manifests and journals are kept.
  std::optional<std::string> HostFolder() const;
  // What names a slot's manifest and journal, and its files staged for a commit: "slotNN".
  static std::string GroupTag(int32_t slot);

  // Puts a slot that a cut-short save left unfinished in order: a committed save is finished,
  // one cut before its commit is dropped, so the slot holds its last whole save. Says on stderr
  // what was done. False, errno set, when that fails.
  [[nodiscard]] bool Recover(int32_t slot) const;
  // The same in the slot folder's host path `hostFolder`, found already.
  [[nodiscard]] static bool RecoverIn(const std::string& hostFolder, int32_t slot);
  // The same for every slot, at start.
  void RecoverAll() const;

  // "No NN Time YY/MM/DD/hh:mm" from the thumbnail's last-write time (local), or with dashes
  // for the time when the slot has no thumbnail.
  std::string Label(int32_t slot) const;
  bool HasThumbnail(int32_t slot) const;
  // The comment file's bytes, or nothing when it cannot be read.
  std::optional<std::string> ReadComment(int32_t slot) const;

  // What the comment field shows for a slot without a comment: "ここにコメントを追加できます"
  // (Shift-JIS).
  static const std::string& CommentHint();
  // The comment file's text from the lines of the comment field: the non-empty lines, each
  // followed by CR LF except the third line of the field (index 2), which games have always
  // written without one, so that it runs on into the fourth when the file is read back. A field
  // left holding the hint alone gives an empty comment: the hint is no comment of the player's.
  static std::string CommentText(const std::vector<std::string>& lines);

  // Makes "Thumbs" (and the user folder) when missing.
  [[nodiscard]] bool MakeFolder() const;

 private:
  std::string SlotPath(const char* prefix, int32_t slot) const;
  std::string userFolder_;
};
