#include "engine/shell/SlotDialog.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "engine/commands/DataMessages.h"
#include "engine/shell/SlotSave.h"
#include "platform/os/CodePage.h"
#include "pmx47/graphics/Bitmap.h"

void SlotDialog::Open(bool saveMode) {
  if (hooks_.selectedSlot != nullptr) *hooks_.selectedSlot = -1;
  saveMode_ = saveMode;
  state_ = State::kOpen;
  // Saving waits for a picture of the game to keep as the slot's thumbnail.
  buttonsEnabled_ = !saveMode;
  if (saveMode && hooks_.requestCapture) hooks_.requestCapture();
  ShowPage(0);
}

void SlotDialog::ShowPage(int32_t page) {
  if (page < 0 || page >= kPageCount) return;
  page_ = page;
  for (int32_t r = 0; r < kRowCount; ++r) {
    const int32_t slot = page * kRowCount + r;
    Row& row = rows_[static_cast<size_t>(r)];
    row.label = files_.Label(slot);
    row.thumbnailPath = files_.HasThumbnail(slot) ? files_.ThumbnailPath(slot) : std::string();
    row.comment = files_.ReadComment(slot).value_or(SlotFiles::CommentHint());
  }
}

bool SlotDialog::Tick() {
  if (state_ == State::kOpen && GameEnding()) {
    Cancel();
    return true;
  }
  if (state_ == State::kOpen && !buttonsEnabled_ && hooks_.capturePending &&
      !hooks_.capturePending()) {
    buttonsEnabled_ = true;
    return true;
  }
  return state_ == State::kRunningFunction && FinishChoice();
}

void SlotDialog::Choose(int32_t row, const std::vector<std::string>& commentLines) {
  if (state_ != State::kOpen || !buttonsEnabled_ || row < 0 || row >= kRowCount) return;
  // A quit under way: nothing is saved or loaded any more.
  if (GameEnding()) {
    Cancel();
    return;
  }
  const int32_t slot = page_ * kRowCount + row;
  if (hooks_.selectedSlot != nullptr) *hooks_.selectedSlot = slot;
  state_ = State::kRunningFunction;
  if (hooks_.handFunction)
    hooks_.handFunction(saveMode_, saveMode_ ? SaveAround(slot, commentLines) : LoadAround(slot));
  (void)FinishChoice();
}

bool SlotDialog::FinishChoice() {
  using Outcome = HandedFunction::Outcome;
  const Outcome outcome = hooks_.functionOutcome ? hooks_.functionOutcome() : Outcome::kNotRun;
  if (outcome == Outcome::kWaiting) return false;
  state_ = State::kClosed;
  if (saveMode_) ShowPage(page_);
  return true;
}

// A save is all or nothing: the slot is one commit of the save function's files, the thumbnail
// and the comment, made once the function has returned, or when the game has none (it may save
// its data itself once the dialog has closed), never when the scripts ended first.
HandedFunction::Around SlotDialog::SaveAround(int32_t slot,
                                              const std::vector<std::string>& commentLines) {
  auto save = std::make_shared<SlotSave>(files_, slot, SlotFiles::CommentText(commentLines),
                                         hooks_.tellPlayer);
  Bitmap* thumbnail = hooks_.thumbnail ? hooks_.thumbnail() : nullptr;
  if (thumbnail != nullptr && thumbnail->HasPixels()) (void)save->Thumbnail().Clone(*thumbnail);
  return SlotSave::Around(std::move(save));
}

// The slot is put in order before the game's load function reads it; one that cannot be is not
// read, lest the function take in a mix of two saves.
HandedFunction::Around SlotDialog::LoadAround(int32_t slot) const {
  return {[files = files_, slot, tellPlayer = hooks_.tellPlayer] {
            const std::optional<SlotFiles::Fault> fault = files.Recover(slot);
            if (!fault) return true;
            const std::string text = WriteFailureText(
                DataMessage::FileLoadFailed, os::Utf8ToCp932Escaped(fault->path), fault->reason);
            std::fprintf(stderr, "kvr: slot %d was not loaded\n", slot + 1);
            if (tellPlayer) tellPlayer(text);
            return false;
          },
          nullptr};
}
