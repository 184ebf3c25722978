#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/WindowHost.h"

namespace kvr::ui {

// Answers boxes without showing them, for headless runs and tests: scripted answers first, in
// order, then the default answer. Every box is recorded. Thread-safe.
class BoxResponder {
 public:
  enum class Answer { kYes, kNo, kOk, kCancel };

  explicit BoxResponder(Answer fallback = Answer::kYes) : fallback_(fallback) {}

  // "yes", "no", "ok" or "cancel"; false for anything else.
  [[nodiscard]] static bool ParseAnswer(const std::string& word, Answer& answer);
  // The box result that an answer gives for a box type: an answer the box has no button for
  // falls back to the nearest button it has (yes → ok, no → cancel → ok...).
  static int32_t ResultFor(Answer answer, uint32_t type);

  void Script(Answer answer);
  int32_t Respond(const BoxRequest& box);
  std::vector<BoxRequest> Boxes() const;

 private:
  mutable std::mutex mutex_;
  Answer fallback_;
  std::deque<Answer> scripted_;
  std::vector<BoxRequest> boxes_;
};

}  // namespace kvr::ui
