#include "engine/shell/SlotDialog.h"


const std::string& SlotDialog::CommentHint() {
  return SlotFiles::CommentHint();
}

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
    row.comment = files_.ReadComment(slot).value_or(CommentHint());
  }
}

bool SlotDialog::Tick() {
  if (state_ == State::kOpen && !buttonsEnabled_ && hooks_.capturePending &&
      !hooks_.capturePending()) {
    buttonsEnabled_ = true;
    return true;
  }
  if (state_ == State::kRunningFunction && (!hooks_.functionRunning || !hooks_.functionRunning())) {
    state_ = State::kClosed;
    return true;
  }
  return false;
}

void SlotDialog::Choose(int32_t row, const std::vector<std::string>& commentLines) {
  if (state_ != State::kOpen || !buttonsEnabled_ || row < 0 || row >= kRowCount) return;
  const int32_t slot = page_ * kRowCount + row;
  if (hooks_.selectedSlot != nullptr) *hooks_.selectedSlot = slot;
  if (saveMode_) Save(slot, commentLines);
  RunFunction();
}

// A failed write loses only the slot's picture or comment; the save function still runs.
void SlotDialog::Save(int32_t slot, const std::vector<std::string>& commentLines) {
  const bool folder = files_.MakeFolder();
  Bitmap* thumbnail = hooks_.thumbnail ? hooks_.thumbnail() : nullptr;
  if (folder && thumbnail != nullptr) (void)files_.WriteThumbnail(slot, *thumbnail);
  if (folder) (void)files_.WriteComment(slot, SlotFiles::CommentText(commentLines));
  ShowPage(page_);
}

void SlotDialog::RunFunction() {
  const bool handed = hooks_.handFunction && hooks_.handFunction(saveMode_);
  state_ = handed ? State::kRunningFunction : State::kClosed;
}
