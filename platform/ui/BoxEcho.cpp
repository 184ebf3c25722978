/*
 * Prints an answered box at once and holds it in last_ to count repeats; a different box or Flush
 * then prints the total. The functions ending in Locked expect mutex_ to be held.
 */
#include "platform/ui/BoxEcho.h"

#include <cinttypes>

#include "platform/os/CodePage.h"

namespace kvr::ui {

void BoxEcho::Answered(const BoxRequest& box, int32_t answer) {
  std::lock_guard lock(mutex_);
  if (last_ && last_->answer == answer && last_->box.type == box.type &&
      last_->box.caption == box.caption && last_->box.text == box.text) {
    ++last_->times;
    return;
  }
  // Comes before last_ is replaced, so the old box's count precedes the new box's line.
  FlushLocked();
  last_ = Last{box, answer, 1};
  PrintLocked(*last_, /*withCount=*/false);
}

void BoxEcho::Flush() {
  std::lock_guard lock(mutex_);
  FlushLocked();
}

void BoxEcho::FlushLocked() {
  if (last_ && last_->times > 1) PrintLocked(*last_, /*withCount=*/true);
  // Forgotten even without a count line, so the same box after a Flush prints as new.
  last_.reset();
}

void BoxEcho::PrintLocked(const Last& last, bool withCount) {
  if (stream_ == nullptr) return;
  const std::string caption = os::Cp932ToUtf8Lossy(last.box.caption);
  const std::string text = os::Cp932ToUtf8Lossy(last.box.text);
  if (withCount) {
    std::fprintf(stream_, "box [%s] %s -> %d (answered %" PRIu64 " times)\n", caption.c_str(),
                 text.c_str(), last.answer, last.times);
  } else {
    std::fprintf(stream_, "box [%s] %s -> %d\n", caption.c_str(), text.c_str(), last.answer);
  }
  std::fflush(stream_);
}

}  // namespace kvr::ui
