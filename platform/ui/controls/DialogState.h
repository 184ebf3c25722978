#pragma once

#include <memory>

#include "platform/ui/controls/ControlState.h"

namespace kvr::ui {

// How a modal dialog ended; shared with the loop that waits for it, which outlives the window.
struct DialogOutcome {
  bool ended = false;
  intptr_t result = 0;
};

// A dialog ("#32770"): its dialog procedure and parameter, the template it was built from, and
// the answer that the procedure gives to the message being served (DM_SETMSGRESULT).
class DialogState : public ControlState {
 public:
  DialogState(WindowSystem& system, Hwnd window, uint32_t style);

  intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  DialogProc proc = nullptr;
  intptr_t param = 0;
  int32_t templateId = 0;
  std::shared_ptr<DialogOutcome> outcome = std::make_shared<DialogOutcome>();

 private:
  intptr_t msgResult_ = 0;
  bool msgResultSet_ = false;
};

}  // namespace kvr::ui
