#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/BoxRequest.h"
#include "platform/ui/UiTypes.h"

// Message-box types and answers as the engine's boxes use them: the window layer's values.
namespace box {
inline constexpr uint32_t kOk = kvr::ui::MB_OK;
inline constexpr uint32_t kOkCancel = kvr::ui::MB_OKCANCEL;
inline constexpr uint32_t kAbortRetryIgnore = kvr::ui::MB_ABORTRETRYIGNORE;
inline constexpr uint32_t kYesNoCancel = kvr::ui::MB_YESNOCANCEL;
inline constexpr uint32_t kYesNo = kvr::ui::MB_YESNO;
inline constexpr uint32_t kRetryCancel = kvr::ui::MB_RETRYCANCEL;
inline constexpr uint32_t kIconError = kvr::ui::MB_ICONERROR;
inline constexpr uint32_t kIconQuestion = kvr::ui::MB_ICONQUESTION;
inline constexpr uint32_t kIconInformation = kvr::ui::MB_ICONINFORMATION;

inline constexpr int kNoBox = -1;
inline constexpr int kIdOk = kvr::ui::IDOK;
inline constexpr int kIdCancel = kvr::ui::IDCANCEL;
inline constexpr int kIdAbort = kvr::ui::IDABORT;
inline constexpr int kIdRetry = kvr::ui::IDRETRY;
inline constexpr int kIdIgnore = kvr::ui::IDIGNORE;
inline constexpr int kIdYes = kvr::ui::IDYES;
inline constexpr int kIdNo = kvr::ui::IDNO;
}  // namespace box

// Shows a modal message box owned by the main window and returns the answer (box::kId*, or
// box::kNoBox when none could be shown). Text and caption are engine text (Shift-JIS). Called
// from the script thread; the window layer's implementation moves the box to the window thread.
class ScriptMessageBoxHost {
 public:
  virtual ~ScriptMessageBoxHost() = default;
  virtual int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t type) = 0;
  // Shows the box of a statement that keeps running while the box is open; the host completes
  // the request when the box has closed. This form shows it at once through ShowMessageBox.
  virtual void PostMessageBox(std::shared_ptr<BoxRequest> request) {
    request->Complete(ShowMessageBox(request->text, request->caption, request->type));
  }
};

// Headless responder: answers each box from a table of rules (the first rule whose caption and
// text fragments both occur wins; empty fragments match anything), else with the default answer
// of the box's button set (OK, or Yes, or the first button). Records every box it answered.
class ScriptedMessageBoxHost : public ScriptMessageBoxHost {
 public:
  struct Rule {
    std::string caption;  // fragment of the caption (engine text), empty: any
    std::string text;     // fragment of the text (engine text), empty: any
    int answer = box::kIdOk;
  };
  struct Shown {
    std::string text;
    std::string caption;
    uint32_t type = 0;
    int answer = 0;
  };

  void AddRule(Rule rule);
  // Parses rules of the form "ANSWER" or "ANSWER:CAPTION" or "ANSWER:CAPTION:TEXT", where
  // ANSWER is ok, cancel, abort, retry, ignore, yes, no or a number; fragments are UTF-8.
  [[nodiscard]] bool AddRuleText(std::string_view ruleText);

  int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t type) override;
  std::vector<Shown> History() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<Shown> history_;
};
