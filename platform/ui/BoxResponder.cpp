#include "platform/ui/BoxResponder.h"

namespace kvr::ui {

bool BoxResponder::ParseAnswer(const std::string& word, Answer& answer) {
  if (word == "yes")
    answer = Answer::kYes;
  else if (word == "no")
    answer = Answer::kNo;
  else if (word == "ok")
    answer = Answer::kOk;
  else if (word == "cancel")
    answer = Answer::kCancel;
  else
    return false;
  return true;
}

int32_t BoxResponder::ResultFor(Answer answer, uint32_t type) {
  const uint32_t buttons = type & 0xF;
  const bool hasYesNo = buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
  const bool hasCancel =
      buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL || buttons == MB_RETRYCANCEL;
  switch (answer) {
    case Answer::kYes:
      if (hasYesNo) return IDYES;
      if (buttons == MB_RETRYCANCEL || buttons == MB_ABORTRETRYIGNORE) return IDRETRY;
      return IDOK;
    case Answer::kNo:
      if (hasYesNo) return IDNO;
      if (hasCancel) return IDCANCEL;
      if (buttons == MB_ABORTRETRYIGNORE) return IDABORT;
      return IDOK;
    case Answer::kOk:
      if (hasYesNo) return IDYES;
      return buttons == MB_RETRYCANCEL ? IDRETRY : IDOK;
    case Answer::kCancel:
      if (hasCancel) return IDCANCEL;
      if (hasYesNo) return IDNO;
      return buttons == MB_ABORTRETRYIGNORE ? IDABORT : IDOK;
  }
  return IDOK;
}

void BoxResponder::Script(Answer answer) {
  std::lock_guard lock(mutex_);
  scripted_.push_back(answer);
}

int32_t BoxResponder::Respond(const BoxRequest& box) {
  std::lock_guard lock(mutex_);
  boxes_.push_back(box);
  Answer answer = fallback_;
  if (!scripted_.empty()) {
    answer = scripted_.front();
    scripted_.pop_front();
  }
  return ResultFor(answer, box.type);
}

std::vector<BoxRequest> BoxResponder::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

}  // namespace kvr::ui
