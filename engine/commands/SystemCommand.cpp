#include "engine/commands/SystemCommand.h"

#include <chrono>

#include "engine/commands/DataMessages.h"
#include "engine/commands/StatementResults.h"
#include "engine/commands/SystemDevices.h"
#include "engine/script/MainWindowRequest.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ShellHost.h"
#include "engine/script/StatementState.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/window/WindowControl.h"

namespace {

using statement::ContinueAfter;
using statement::Results;

// How long one run of a waiting dialog statement waits before it shows the frame again.
constexpr std::chrono::milliseconds kDialogPoll{100};
// How long a posted dialog may wait for the window thread to take it: a window that never
// shows it (or refuses it) must not hold the script for ever.
constexpr uint32_t kTakeLimitMs = 10000;

// The menu commands of the system dialog entries 0 to 6; 5 and 6 open the slot dialog in save
// and load mode.
constexpr uint32_t kSystemDialogCommands[] = {404, 405, 406, 409, 800, 100, 101};
constexpr int32_t kFirstSlotEntry = 5;

SystemDevices& Devices() {
  return TheSystemDevices();
}

// Posts a dialog's window request with its record to the main window; false without one.
bool PostDialog(uint32_t code, DialogRequest& request) {
  WindowControl* window = Devices().mainWindow;
  return window != nullptr &&
         window->PostMessage(kvr::ui::WM_USER, code, reinterpret_cast<intptr_t>(&request));
}

}  // namespace

const StatementHandlers<SystemCommand>& SystemCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<SystemCommand> table(spt::CommandClass::System);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&SystemCommand::handler>(opcode);
#include "engine/script/statements/System.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult SystemCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void SystemCommand::SetEffectQuality() {
  Devices().effectQualityPriority = GetBoolArg(0);
}

void SystemCommand::GetEffectQuality() {
  Results().resultStatus = Devices().effectQualityPriority;
}

void SystemCommand::SetWindowTitle() {
  const std::string title = script->FormatString(0);
  if (WindowControl* window = Devices().mainWindow) window->caption.Set(title.c_str());
}

void SystemCommand::RequestQuit() {
  Runtime().quitRequest = true;
}

void SystemCommand::RequestClose() {
  Runtime().closeRequest = true;
}

// With a counter (the statement's only argument) the locks nest: each lock adds one.
void SystemCommand::LockSystem() {
  if (ArgumentCount() == 1) {
    if (int32_t* counter = GetIntElementArg(0)) ++*counter;
  }
  Runtime().uninterruptible = true;
}

// With a counter the lock stays until the counter is back at 0.
void SystemCommand::UnlockSystem() {
  if (ArgumentCount() == 1) {
    if (int32_t* counter = GetIntElementArg(0)) {
      if (*counter > 0) --*counter;
      if (*counter != 0) return;
    }
  }
  Runtime().uninterruptible = false;
}

void SystemCommand::ClearResultInt() {
  Results().resultInt = 0;
}

void SystemCommand::GetFolder() {
  const GameSystem* system = Devices().system;
  std::string folder;
  switch (GetIntArg(0)) {
    case 0:
      if (system != nullptr) folder = system->dataFolders.programFolder;
      break;
    case 1:
      folder = Devices().windowsFolder;
      break;
    case 2:
      if (system != nullptr) folder = system->dataFolders.cdDriveRoot;
      break;
    case 3:
      if (system != nullptr) folder = system->dataFolders.userDataFolder;
      break;
    case 4:
      if (system != nullptr) folder = system->dataFolders.screenshotFolder;
      break;
    default:
      break;
  }
  Results().resultString = folder;
}

// The run loop makes the switch when the display is not already in the mode asked for.
void SystemCommand::SetFullScreen() {
  const bool fullScreen = GetBoolArg(0);
  if (Devices().IsWindowed() == fullScreen) Runtime().displayChangePending = true;
}

void SystemCommand::IsFullScreen() {
  Results().resultStatus = !Devices().IsWindowed();
}

void SystemCommand::GetDateTime() {
  StoreDateTime(Arg(0), Devices().LocalTime());
}

// Entries 0 to 4 post their menu command and go on; 5 and 6 wait for the slot dialog.
void SystemCommand::OpenSystemDialog() {
  const int32_t entry = GetIntArg(0);
  if (entry < 0 || entry >= static_cast<int32_t>(std::size(kSystemDialogCommands))) return;
  const uint32_t id = kSystemDialogCommands[entry];
  if (entry < kFirstSlotEntry) {
    (void)PostCommand(id);
    return;
  }
  SlotDialogRequest& request = Devices().slotDialog;
  if (!AwaitDialog(
          request, [] {}, [id] { return PostCommand(id); }))
    return;
  if (request.IsRefused()) ContinueAfter(DataText(DataMessage::SlotDialogRefused));
  request.Reset();
}

void SystemCommand::BreakIntoDebugger() {
  Runtime().debugger->SetStepState(DebugStepState::Paused);
  Runtime().debugStepEnabled = true;
}

// With more arguments than the text the text is a format; alone it is passed on as it stands.
void SystemCommand::DebugPrint() {
  if (!Statements().debugOutputEnabled) return;
  const std::string text = ArgumentCount() > 1 ? script->FormatString(0) : GetStringArg(0);
  Runtime().debugger->AddMessage(script->name, text, script->statements[position].line, 0);
}

void SystemCommand::NoOperation() {}

void SystemCommand::GetCommandLineText() {
  const GameSystem* system = Devices().system;
  Results().resultString = system != nullptr ? system->commandLine : std::string();
}

void SystemCommand::IsDebugMode() {
  Results().resultStatus = Runtime().debugMode;
}

int32_t SystemCommand::TakeSlot(bool saveMode) {
  SlotDialogRequest& slots = Devices().slotDialog;
  if (slots.saveMode != saveMode) return -1;
  return slots.selectedSlot.exchange(-1);
}

void SystemCommand::GetSaveSlot() {
  Results().resultInt = TakeSlot(/*saveMode=*/true);
}

void SystemCommand::GetLoadSlot() {
  Results().resultInt = TakeSlot(/*saveMode=*/false);
}

// Full screen cannot be minimised: the debugger's system messages say so instead.
void SystemCommand::MinimizeWindow() {
  WindowControl* window = Devices().mainWindow;
  if (Devices().IsWindowed()) {
    kvr::ui::WindowSystem* windows = kvr::ui::WindowSystem::Current();
    if (window != nullptr && windows != nullptr) (void)windows->Minimize(window->GetHwnd());
    return;
  }
  Runtime().debugger->AddSystemMessage(script->name, DataText(DataMessage::MinimizeInFullScreen),
                                       script->statements[position].line);
}

void SystemCommand::ChooseFromList() {
  ListDialogRequest& request = Devices().listDialog;
  const auto fill = [&] {
    const StringList* list = GetElementArg<spt::ValueType::ListString>(0);
    request.items = list != nullptr ? *list : StringList();
    request.caption = GetStringArg(1);
    request.chosenIndex = -1;
  };
  const auto post = [&] { return PostDialog(kListChoiceDialog, request); };
  if (!AwaitDialog(request, fill, post)) return;
  if (request.IsRefused()) ContinueAfter(DataText(DataMessage::ListDialogRefused));
  Results().resultInt = request.IsRefused() ? -1 : request.chosenIndex;
  request.Reset();
}

void SystemCommand::ChooseFolder() {
  FolderDialogRequest& request = Devices().folderDialog;
  const auto fill = [&] {
    request.title = GetStringArg(1);
    request.initialFolder = GetStringArg(2);
    request.chosenPath.clear();
    request.chosen = false;
  };
  const auto post = [&] { return PostDialog(kSelectFolder, request); };
  if (!AwaitDialog(request, fill, post)) return;
  const bool refused = request.IsRefused();
  if (refused) ContinueAfter(DataText(DataMessage::FolderDialogRefused));
  SetStringArg(0, refused ? std::string() : request.chosenPath);
  Results().resultStatus = !refused && request.chosen;
  request.Reset();
}

void SystemCommand::IsMinimized() {
  WindowControl* window = Devices().mainWindow;
  kvr::ui::WindowSystem* windows = kvr::ui::WindowSystem::Current();
  Results().resultStatus =
      window != nullptr && windows != nullptr && windows->IsMinimized(window->GetHwnd());
}

void SystemCommand::EnableDebugStops() {
  Runtime().debugStepEnabled = true;
}

void SystemCommand::DisableDebugStops() {
  Runtime().debugStepEnabled = false;
}

void SystemCommand::SetDebugOutput() {
  Statements().debugOutputEnabled = GetBoolArg(0);
}

void SystemCommand::IsCloseRequested() {
  Results().resultStatus = Runtime().closeRequest;
}

bool SystemCommand::PostCommand(uint32_t id) {
  WindowControl* window = Devices().mainWindow;
  return window != nullptr && window->PostMessage(kvr::ui::WM_COMMAND, id, 0);
}

bool SystemCommand::AwaitDialog(DialogRequest& request, const std::function<void()>& fill,
                                const std::function<bool()>& post) {
  result = ExecuteResult::Stay;
  if (EvaluatesArguments()) {
    if (request.IsBusy()) {
      (void)request.WaitUntilFinished(kDialogPoll);
      return false;
    }
    fill();
    request.Post();
    if (!post()) request.Refuse();
    SetEvaluateArguments(false);
  }
  if (!request.WaitUntilFinished(kDialogPoll) && !request.RefuseIfNotTaken(kTakeLimitMs)) {
    if (request.GetState() == DialogRequest::State::kOpen) Runtime().shell->PresentFrame();
    return false;
  }
  SetEvaluateArguments(true);
  result = ExecuteResult::Next;
  return true;
}

namespace {

SystemCommand gSystemCommand;

}  // namespace

void InstallSystemCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::System), &gSystemCommand);
}
