#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/script/BoxRequest.h"
#include "platform/ui/BoxResponder.h"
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

inline constexpr int kNoBox = kvr::ui::BoxResponder::kNoBox;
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

// Headless boxes: answered from the window layer's rule table (see kvr::ui::BoxResponder), never
// shown.
class ScriptedMessageBoxHost : public ScriptMessageBoxHost, public kvr::ui::BoxResponder {
 public:
  int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t type) override;
};
