#include "engine/shell/SlotDialog.h"

#include <cerrno>
#include <cstdio>

#include "engine/commands/DataMessages.h"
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
    hooks_.handFunction(saveMode_, saveMode_ ? SaveAfterwards(slot, commentLines) : nullptr);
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

namespace {

// One save's slot files: written once the save function is over, on the script thread.
struct SlotSave {
  SlotSave(SlotFiles slotFiles, int32_t chosen, std::string text)
      : files(std::move(slotFiles)), slot(chosen), comment(std::move(text)) {}

  SlotFiles files;
  int32_t slot;
  std::string comment;
  // The picture as it was when the slot was chosen: the capture may be taken again meanwhile.
  Bitmap thumbnail;
  std::function<void(const std::string&)> tellPlayer;

  void Write() {
    errno = 0;
    if (!files.MakeFolder()) return ReportFailure(files.Folder());
    if (thumbnail.HasPixels()) {
      errno = 0;
      if (!files.WriteThumbnail(slot, thumbnail)) ReportFailure(files.ThumbnailPath(slot));
    }
    errno = 0;
    if (!files.WriteComment(slot, comment)) ReportFailure(files.CommentPath(slot));
  }
  void ReportFailure(const std::string& path) const {
    const std::string text = WriteFailureText(DataMessage::WriteFailed, path, ErrnoReason(errno));
    if (tellPlayer) tellPlayer(text);
  }
};

}  // namespace

// A save is all or nothing: the slot is written once the save function has returned, or when
// the game has none (it may save its data itself once the dialog has closed), never when the
// scripts ended first.
HandedFunction::Afterwards SlotDialog::SaveAfterwards(
    int32_t slot, const std::vector<std::string>& commentLines) {
  auto save = std::make_shared<SlotSave>(files_, slot, SlotFiles::CommentText(commentLines));
  save->tellPlayer = hooks_.tellPlayer;
  Bitmap* thumbnail = hooks_.thumbnail ? hooks_.thumbnail() : nullptr;
  if (thumbnail != nullptr && thumbnail->HasPixels()) (void)save->thumbnail.Clone(*thumbnail);
  return [save](HandedFunction::Outcome outcome) {
    using Outcome = HandedFunction::Outcome;
    if (outcome == Outcome::kReturned || outcome == Outcome::kSkipped) {
      save->Write();
      return;
    }
    std::fprintf(stderr,
                 "kvr: slot %d was not saved: the game ended before its save function returned\n",
                 save->slot + 1);
  };
}
