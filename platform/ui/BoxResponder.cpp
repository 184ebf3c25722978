/*
 * Answers message boxes from a table of rules and keeps a record of the answers. Respond works out
 * the fallback, lets the first matching rule override it, then records the answer and passes it to
 * the echo, all under one lock. Button answers go through ResultFor, which fits them to the
 * buttons the box has, while exact ones bypass it.
 */
#include "platform/ui/BoxResponder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/os/CodePage.h"

namespace kvr::ui {

namespace {

// Up to three box results, unused places 0 (no button has that id).
using Buttons = std::array<int32_t, 3>;

// The buttons of each button set, first button first.
Buttons ButtonsOf(uint32_t type) {
  // The low four bits of the type select the button set; the higher ones carry other flags such as
  // the icon.
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL, 0};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO, 0};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL, 0};
    default:
      return {IDOK, 0, 0};
  }
}

// The buttons that stand for an answer, the answer itself first.
Buttons NearestTo(int32_t answer) {
  switch (answer) {
    case IDYES:
      return {IDYES, IDOK, IDRETRY};
    case IDOK:
      return {IDOK, IDYES, IDRETRY};
    case IDRETRY:
      return {IDRETRY, IDYES, IDOK};
    case IDIGNORE:
      return {IDIGNORE, IDOK, IDYES};
    case IDNO:
      return {IDNO, IDCANCEL, IDABORT};
    case IDCANCEL:
      return {IDCANCEL, IDNO, IDABORT};
    case IDABORT:
      return {IDABORT, IDCANCEL, IDNO};
    // No candidates, so ResultFor ends at the box's first button; this is how kDefaultButton
    // works.
    default:
      return {0, 0, 0};
  }
}

// An empty fragment is found at position 0, so it matches any text.
bool Contains(std::string_view text, const std::string& fragment) {
  return text.find(fragment) != std::string_view::npos;
}

}  // namespace

// The match is case-sensitive, and answer is left alone when no name fits.
bool BoxResponder::ParseAnswer(std::string_view word, int32_t& answer) {
  static constexpr struct {
    std::string_view name;
    int32_t id;
  } kNames[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& n : kNames) {
    if (n.name == word) {
      answer = n.id;
      return true;
    }
  }
  return false;
}

int32_t BoxResponder::ResultFor(int32_t answer, uint32_t type) {
  const Buttons buttons = ButtonsOf(type);
  for (const int32_t wanted : NearestTo(answer)) {
    // Zero is skipped because it also marks the unused places in buttons and would be found there.
    // Cancel on a yes/no box tries IDCANCEL, then returns IDNO; no on a box with only OK finds
    // nothing and gives IDOK.
    if (wanted != 0 && std::find(buttons.begin(), buttons.end(), wanted) != buttons.end()) {
      return wanted;
    }
  }
  return buttons[0];
}

void BoxResponder::AddRule(Rule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

bool BoxResponder::ParseRule(std::string_view ruleText, Rule& rule) {
  // Clears whatever the caller's rule held, so fragments left out of the text match any box.
  rule = Rule();
  const size_t colon = ruleText.find(':');
  const std::string_view word = ruleText.substr(0, colon);
  if (word == "none") {
    rule.answer = kNoBox;
    rule.exact = true;
  } else if (!ParseAnswer(word, rule.answer)) {
    // The whole word must be a number: "-1" is accepted, "12x" and an empty word are refused.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), rule.answer);
    if (ec != std::errc() || end != word.data() + word.size()) return false;
    rule.exact = true;
  }
  if (colon != std::string_view::npos) {
    const std::string_view rest = ruleText.substr(colon + 1);
    // Only the first two colons separate: "no:Save:a:b" gives the caption "Save" and the text
    // "a:b".
    const size_t second = rest.find(':');
    // Converted because Contains compares bytes, and the fragments are matched against Shift-JIS
    // box text.
    rule.caption = os::Utf8ToCp932Lossy(rest.substr(0, second));
    if (second != std::string_view::npos) rule.text = os::Utf8ToCp932Lossy(rest.substr(second + 1));
  }
  return true;
}

bool BoxResponder::AddRuleText(std::string_view ruleText) {
  Rule rule;
  if (!ParseRule(ruleText, rule)) return false;
  AddRule(std::move(rule));
  return true;
}

// Both fragments stay empty, so it matches any box. It joins the end of the table, where a
// matching rule added earlier still goes first.
void BoxResponder::AnswerOnce(int32_t answer) {
  Rule rule;
  rule.answer = answer;
  rule.once = true;
  AddRule(std::move(rule));
}

int32_t BoxResponder::Fallback(const BoxRequest& box) const {
  const int32_t answer = ResultFor(fallback_, box.type);
  // Applies only when the default button is retry. With kCancel, an unmatched retry/cancel box
  // gets IDRETRY, then IDCANCEL when it comes straight back; a third time the last record is the
  // cancel, so it gets IDRETRY again.
  if (fallback_ == kDefaultButton && answer == IDRETRY &&
      repeatedRetry_ == RepeatedRetry::kCancel && LastWas(box, IDRETRY)) {
    return ResultFor(IDCANCEL, box.type);
  }
  return answer;
}

int32_t BoxResponder::Respond(const BoxRequest& box) {
  std::lock_guard lock(mutex_);
  // Worked out before Record, since it compares the box with the previous entry.
  int32_t answer = Fallback(box);
  const auto rule = std::find_if(rules_.begin(), rules_.end(), [&box](const Rule& r) {
    return Contains(box.caption, r.caption) && Contains(box.text, r.text);
  });
  if (rule != rules_.end()) {
    answer = rule->exact ? rule->answer : ResultFor(rule->answer, box.type);
    // Erased only after its answer has been read, because erasing invalidates the iterator.
    if (rule->once) rules_.erase(rule);
  }
  Record(box, answer);
  // Called with mutex_ held, so boxes are echoed in the order they are recorded; BoxEcho takes its
  // own lock inside this one.
  if (echo_) echo_->Answered(box, answer);
  return answer;
}

std::vector<BoxResponder::Answered> BoxResponder::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

bool BoxResponder::LastWas(const BoxRequest& box, int32_t answer) const {
  if (boxes_.empty()) return false;
  const Answered& last = boxes_.back();
  return last.answer == answer && last.type == box.type && last.caption == box.caption &&
         last.text == box.text;
}

// Only direct repeats are merged: boxes A, A, B, A with equal answers make three records, counted
// 2, 1 and 1.
void BoxResponder::Record(const BoxRequest& box, int32_t answer) {
  if (LastWas(box, answer)) {
    ++boxes_.back().times;
    return;
  }
  boxes_.push_back({box.caption, box.text, box.type, answer});
}

void BoxResponder::EchoTo(std::FILE* stream) {
  EchoTo(stream != nullptr ? std::make_shared<BoxEcho>(stream) : nullptr);
}

void BoxResponder::EchoTo(std::shared_ptr<BoxEcho> echo) {
  // The lock keeps the echo from being swapped while Respond is using it.
  std::lock_guard lock(mutex_);
  echo_ = std::move(echo);
}

}  // namespace kvr::ui
