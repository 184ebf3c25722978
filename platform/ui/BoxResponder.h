#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/BoxEcho.h"
#include "platform/ui/WindowHost.h"

namespace kvr::ui {

// Answers boxes without showing them, for headless runs and tests, from one table of rules: the
// first rule whose caption and text fragments both occur in the box answers it (an empty
// fragment matches any box; a rule made for one box is dropped once it has answered); a box that
// no rule matches gets the fallback answer, by default the box's default button (its first, the
// one Enter presses). A button answer that the box has no button for
// becomes the nearest button it has (yes, ok and retry go on; no, cancel and abort stop; ignore
// goes on), else the box's first button; an exact answer is given as it stands. Every answered
// box is recorded, a box answered as the one before it was as one more time of that record.
// Thread-safe.
class BoxResponder {
 public:
  // What a box could not be shown answers.
  static constexpr int32_t kNoBox = -1;
  // As an answer: the box's first button.
  static constexpr int32_t kDefaultButton = 0;

  struct Rule {
    std::string caption;  // fragment of the caption (Shift-JIS); empty: any
    std::string text;     // fragment of the text (Shift-JIS); empty: any
    int32_t answer = IDOK;
    bool exact = false;  // given as it stands, whatever buttons the box has
    bool once = false;   // answers one box, then is dropped
  };
  struct Answered {
    std::string caption;
    std::string text;
    uint32_t type = 0;
    int32_t answer = 0;
    // How many times in a row the box was answered so.
    uint64_t times = 1;
  };

  // What a box that no rule matches gets when it comes back, the same, right after its default
  // button retried it: with nobody there to change anything between the two (a headless run of
  // the engine), retrying again would ask for ever; so the box's way out is taken instead.
  enum class RepeatedRetry { kRetry, kCancel };

  explicit BoxResponder(int32_t fallback = kDefaultButton,
                        RepeatedRetry repeatedRetry = RepeatedRetry::kRetry)
      : fallback_(fallback), repeatedRetry_(repeatedRetry) {}

  // "yes", "no", "ok", "cancel", "abort", "retry" or "ignore"; false for anything else.
  [[nodiscard]] static bool ParseAnswer(std::string_view word, int32_t& answer);
  // The result a button answer gives for a box type (the nearest button the box has).
  static int32_t ResultFor(int32_t answer, uint32_t type);

  // Parses "ANSWER", "ANSWER:CAPTION" or "ANSWER:CAPTION:TEXT": ANSWER is a button word, "none"
  // (as if no box could be shown) or a number given as it stands; fragments are UTF-8.
  [[nodiscard]] static bool ParseRule(std::string_view ruleText, Rule& rule);

  void AddRule(Rule rule);
  [[nodiscard]] bool AddRuleText(std::string_view ruleText);
  // The next box, whatever it says, gets this button answer (after earlier such answers).
  void AnswerOnce(int32_t answer);

  int32_t Respond(const BoxRequest& box);
  std::vector<Answered> Boxes() const;
  // Also prints every answered box on `stream` (null: none) as "box [CAPTION] TEXT -> ANSWER"
  // in UTF-8, a box answered again and again once, with its count (see BoxEcho).
  void EchoTo(std::FILE* stream);
  // The same through an echo that others print on too (null: none).
  void EchoTo(std::shared_ptr<BoxEcho> echo);

 private:
  // Adds the box to the record (mutex_ held).
  void Record(const BoxRequest& box, int32_t answer);
  // Whether the last box recorded is `box` answered `answer` (mutex_ held).
  bool LastWas(const BoxRequest& box, int32_t answer) const;
  // The answer to a box no rule matches (mutex_ held).
  int32_t Fallback(const BoxRequest& box) const;

  mutable std::mutex mutex_;
  int32_t fallback_;
  RepeatedRetry repeatedRetry_;
  std::vector<Rule> rules_;
  std::vector<Answered> boxes_;
  std::shared_ptr<BoxEcho> echo_;
};

}  // namespace kvr::ui
