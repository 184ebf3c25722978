#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Bitmap;

// The files of the save and load slots, in the folder "Thumbs" under the user folder: slot n's
// thumbnail "spdNN.sav" (a BMP of the 80 by 60 capture) and its comment "stdNN.sav"
// (Shift-JIS text). The engine keeps only these two; the game saves its own data through its
// save function. Both are written through a temporary file renamed into place.
class SlotFiles {
 public:
  static constexpr int32_t kSlotCount = 50;

  explicit SlotFiles(std::string userFolder) : userFolder_(std::move(userFolder)) {}

  std::string Folder() const;
  std::string ThumbnailPath(int32_t slot) const;
  std::string CommentPath(int32_t slot) const;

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
  [[nodiscard]] bool WriteThumbnail(int32_t slot, Bitmap& thumbnail) const;
  [[nodiscard]] bool WriteComment(int32_t slot, const std::string& text) const;

 private:
  std::string SlotPath(const char* prefix, int32_t slot) const;
  std::string userFolder_;
};
