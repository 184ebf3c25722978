/*
 * Runs the script statements for input boxes and input dialogs, working on a box directly or
 * through a request to the main window. Box requests are sent, so they have been served when Send
 * returns and the next line can rely on the result. Dialog requests are posted: AskText and
 * AskName fill a record, AwaitDialog makes the statement run again until that record is done, and
 * the answers then go back into the script's arguments.
 */
#include "engine/commands/EditInputCommand.h"

#include <chrono>

#include "engine/commands/EditInput.h"
#include "engine/commands/InputDialogRequest.h"
#include "engine/script/MainWindowRequest.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ShellHost.h"
#include "platform/ui/WindowSystem.h"

namespace {

// How long a dialog's statement waits before it presents the game picture again.
constexpr std::chrono::milliseconds kDialogPoll{100};

StateRecord& Results() {
  return Runtime().stateStack.current;
}

}  // namespace

const StatementHandlers<EditInputCommand>& EditInputCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<EditInputCommand> table(spt::CommandClass::EditInput);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&EditInputCommand::handler>(opcode);
#include "engine/script/statements/EditInput.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult EditInputCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

EditInput& EditInputCommand::Box() {
  // The array does not check its index, so the argument has to arrive here as 0 to 255.
  return EditInputTable()[static_cast<size_t>(GetIntArgInRange(0, EditInput::kCount, 0))];
}

intptr_t EditInputCommand::Send(uint32_t request, EditInput& box) {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  if (system == nullptr || mainWindow_ == 0) return 0;
  return system->SendMessage(mainWindow_, kvr::ui::WM_USER, request,
                             reinterpret_cast<intptr_t>(&box));
}

// The statement stays while the dialog is open: the first run posts the request, the following
// ones wait for it a while and present the current frame so that the game stays painted.
bool EditInputCommand::AwaitDialog(uint32_t request, InputDialogRequest& record) {
  if (!record.pending) {
    // Argument evaluation stays off for the repeated runs and is turned on again below once the
    // dialog is over; the two calls belong together.
    SetEvaluateArguments(false);
    record.pending = true;
    kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
    // Without a window to show it, the dialog is over at once and not accepted.
    if (system == nullptr || mainWindow_ == 0 ||
        !system->PostMessage(mainWindow_, kvr::ui::WM_USER, request, 0)) {
      // The statement still stays: the next run finds the record done and finishes through the
      // normal path, with a false status.
      record.Complete(false);
    }
    result = ExecuteResult::Stay;
    return false;
  }
  // A finished record skips the wait. Otherwise each run waits up to 100 ms, so a dialog open for
  // one second has the frame presented about ten times.
  if (!record.IsDone() && !record.WaitFor(kDialogPoll)) {
    Runtime().shell->PresentFrame();
    result = ExecuteResult::Stay;
    return false;
  }
  record.pending = false;
  SetEvaluateArguments(true);
  Results().resultStatus = record.Accepted();
  return true;
}

void EditInputCommand::AskText() {
  InputDialogRequest& request = TextInputRequest();
  // Filled on the first run only; while the request is pending the dialog may be using the record.
  if (!request.pending) {
    request.Begin();
    request.strings = {GetStringArg(0), GetStringArg(1), GetStringArg(2), GetStringArg(5),
                       GetStringArg(6)};
    // Arguments 3 and 4 are numbers, which is why the strings skip from 2 to 5. Argument 4 goes to
    // slot 0 and argument 3 to slot 2.
    request.ints = {GetIntArg(4), 0, GetIntArg(3)};
  }
  if (!AwaitDialog(kTextInputDialog, request)) return;
  SetStringArg(2, request.strings[2]);
}

void EditInputCommand::AskName() {
  InputDialogRequest& request = NameInputRequest();
  if (!request.pending) {
    request.Begin();
    request.strings = {GetStringArg(0), GetStringArg(1), GetStringArg(2), "", ""};
    request.ints = {GetIntArg(3), GetIntArg(4), 0};
  }
  if (!AwaitDialog(kNameInputDialog, request)) return;
  SetStringArg(1, request.strings[1]);
  SetStringArg(2, request.strings[2]);
}

void EditInputCommand::ShowBox() {
  EditInput& box = Box();
  box.visible.Set(GetBoolArg(1));
  Send(kFocusInputBox, box);
}

void EditInputCommand::SetBoxRect() {
  // Only stored here; the create request reads it when it makes the control.
  Box().rect = GetRectArgs(1);
}

void EditInputCommand::GetBoxText() {
  Results().resultString = Box().text.GetRange(0, -1);
}

void EditInputCommand::SetBoxText() {
  Box().text.Set(GetStringArg(1).c_str());
}

void EditInputCommand::SetBoxIme() {
  EditInput& box = Box();
  // Set before the request is sent, because the window's side reads the flag from the box.
  box.imeOpen = GetBoolArg(1);
  Send(kSetInputBoxIme, box);
}

void EditInputCommand::SetBoxColors() {
  EditInput& box = Box();
  box.textColor.Set(255, GetIntArg(1), GetIntArg(2), GetIntArg(3));
  box.backColor.Set(255, GetIntArg(4), GetIntArg(5), GetIntArg(6));
  box.SetTextColor(box.TextColorRef(), 0, -1);
}

void EditInputCommand::CreateBox() {
  EditInput& box = Box();
  // A box that already has its control keeps it; creating another would lose the first one's
  // handle.
  if (box.GetHwnd() != 0) return;
  Send(kCreateInputBox, box);
  box.subClass.Set(&EditInputWindowProc);
  // Applies a colour that was set while the box had no control.
  box.SetTextColor(box.TextColorRef(), 0, -1);
}

void EditInputCommand::DestroyBox() {
  EditInput& box = Box();
  if (box.GetHwnd() != 0) Send(kDestroyInputBox, box);
}

void EditInputCommand::SetBoxTextLimit() {
  Box().text.limit.Set(GetIntArg(1));
}

void InstallEditInputCommand(HWND mainWindow) {
  // Static, since the runtime is given its address; a later call reuses the same object with the
  // new window.
  static EditInputCommand command;
  command.SetMainWindow(mainWindow);
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::EditInput), &command);
}
