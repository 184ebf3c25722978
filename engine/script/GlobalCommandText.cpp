// GlobalCommand: the text line and the message boxes.
#include <chrono>

#include "engine/script/BoxRequest.h"
#include "engine/script/GlobalCommand.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ShellHost.h"
#include "engine/script/StatementState.h"
#include "engine/script/TextLineHost.h"

namespace {

// Box type of AskBox's button-set and icon arguments.
constexpr uint32_t kAskButtons[] = {box::kOk, box::kOkCancel, box::kRetryCancel, box::kYesNoCancel,
                                    box::kAbortRetryIgnore};
constexpr uint32_t kAskIcons[] = {box::kIconInformation, box::kIconError, box::kIconQuestion};

// How long one run of a waiting box statement waits for the answer before it lets the run loop
// go round (hooks, frames).
constexpr std::chrono::milliseconds kBoxPoll{100};

}  // namespace

void GlobalCommand::TextLine() {
  result = Statements().textLines->ExecuteTextLine(*script, script->statements[position]);
}

// Posts the box on the first run and answers Stay until the host has completed the request; the
// kept arguments and the request belong to this statement of this script, so a box statement run
// by a hook meanwhile has its own.
bool GlobalCommand::WaitForBox(uint32_t type, const std::string& caption, int32_t textArgument,
                               bool question) {
  StatementState& state = Statements();
  StatementState::Wait* wait = EvaluatesArguments() ? nullptr : state.FindWait(*script, position);
  if (!wait || !wait->box) {
    SetEvaluateArguments(false);
    auto request = std::make_shared<BoxRequest>();
    request->number = ++state.lastBoxRequest;
    request->caption = caption;
    request->text = script->FormatString(textArgument);
    request->type = type;
    request->question = question;
    state.BeginWait(*script, position).box = request;
    Runtime().boxes->PostMessageBox(request);
    result = ExecuteResult::Stay;
    return false;
  }
  if (!wait->box->IsDone() && !wait->box->WaitFor(kBoxPoll)) {
    Runtime().shell->PresentFrame();
    result = ExecuteResult::Stay;
    return false;
  }
  boxAnswer_ = wait->box->Answer();
  state.EndWait(*script, position);
  SetEvaluateArguments(true);
  return true;
}

void GlobalCommand::MessageBox() {
  (void)WaitForBox(box::kOk | box::kIconInformation, GetStringArg(0), 1, /*question=*/false);
}

void GlobalCommand::AskBox() {
  const uint32_t type =
      kAskButtons[GetIntArgInRange(0, 5, 0)] | kAskIcons[GetIntArgInRange(1, 3, 0)];
  if (WaitForBox(type, GetStringArg(2), 3, /*question=*/true))
    Runtime().stateStack.current.resultInt = boxAnswer_ - 1;
}
