#include "engine/script/ScriptMessageBoxHost.h"

#include <charconv>

#include "platform/os/CodePage.h"

namespace {

int DefaultAnswer(uint32_t type) {
  switch (type & 0xF) {
    case box::kAbortRetryIgnore:
      return box::kIdAbort;
    case box::kYesNoCancel:
    case box::kYesNo:
      return box::kIdYes;
    case box::kRetryCancel:
      return box::kIdRetry;
    default:
      return box::kIdOk;
  }
}

bool ParseAnswer(std::string_view word, int& answer) {
  static constexpr struct {
    std::string_view name;
    int id;
  } kNames[] = {{"ok", box::kIdOk},       {"cancel", box::kIdCancel}, {"abort", box::kIdAbort},
                {"retry", box::kIdRetry}, {"ignore", box::kIdIgnore}, {"yes", box::kIdYes},
                {"no", box::kIdNo},       {"none", box::kNoBox}};
  for (const auto& n : kNames) {
    if (n.name == word) {
      answer = n.id;
      return true;
    }
  }
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), answer);
  return ec == std::errc() && end == word.data() + word.size();
}

}  // namespace

void ScriptedMessageBoxHost::AddRule(Rule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

bool ScriptedMessageBoxHost::AddRuleText(std::string_view ruleText) {
  Rule rule;
  size_t colon = ruleText.find(':');
  if (!ParseAnswer(ruleText.substr(0, colon), rule.answer)) return false;
  if (colon != std::string_view::npos) {
    std::string_view rest = ruleText.substr(colon + 1);
    size_t second = rest.find(':');
    rule.caption = os::Utf8ToCp932Lossy(rest.substr(0, second));
    if (second != std::string_view::npos) rule.text = os::Utf8ToCp932Lossy(rest.substr(second + 1));
  }
  AddRule(std::move(rule));
  return true;
}

int ScriptedMessageBoxHost::ShowMessageBox(std::string_view text, std::string_view caption,
                                           uint32_t type) {
  std::lock_guard lock(mutex_);
  int answer = DefaultAnswer(type);
  for (const auto& r : rules_) {
    if (caption.find(r.caption) != std::string_view::npos &&
        text.find(r.text) != std::string_view::npos) {
      answer = r.answer;
      break;
    }
  }
  history_.push_back({std::string(text), std::string(caption), type, answer});
  return answer;
}

std::vector<ScriptedMessageBoxHost::Shown> ScriptedMessageBoxHost::History() const {
  std::lock_guard lock(mutex_);
  return history_;
}
