#include "engine/shell/ShellDialogs.h"

#include "engine/commands/DialogRequest.h"
#include "engine/commands/InputDialogRequest.h"
#include "engine/commands/SystemDevices.h"
#include "engine/script/HandedFunction.h"
#include "engine/script/MainWindowRequest.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/InputDialogWindow.h"
#include "engine/shell/ListChoiceDialog.h"
#include "engine/shell/SlotDialog.h"
#include "engine/shell/SlotDialogWindow.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/window/SelectDir.h"

namespace ui = kvr::ui;

namespace {

// The folder browser of request 17 comes up in front of every window, with the request's
// folder selected.
int32_t FrontmostBrowser(HWND browser, uint32_t message, intptr_t lParam, intptr_t data) {
  if (message == ui::BFFM_INITIALIZED) {
    if (ui::WindowSystem* system = ui::WindowSystem::Current())
      (void)system->SetTopMost(browser, true);
  }
  return SelectDir::DefaultCallback(browser, message, lParam, data);
}

// Request 17: the folder browser, starting in the request's folder.
void ChooseFolder(FolderDialogRequest& request) {
  if (!request.Open()) return;
  SelectDir browser;
  (void)browser.noNetwork.Set(true);
  (void)browser.systemOnly.Set(true);
  (void)browser.title.Set(request.title.c_str());
  (void)browser.init.Set(request.initialFolder.empty() ? nullptr : request.initialFolder.c_str());
  (void)browser.callBack.Set(&FrontmostBrowser);
  request.chosen = browser.Show();
  request.chosenPath = request.chosen ? browser.select.Get() : std::string();
  request.Close();
}

}  // namespace

ShellDialogs::ShellDialogs(ui::WindowSystem& system, GameSource game)
    : system_(system), game_(std::move(game)), imageSave_(system, game_.game) {
  SetInputDialogRunner([&system](uint32_t code, InputDialogRequest& request, HWND owner) {
    return InputDialogWindow(system, request, code == kNameInputDialog).Run(owner);
  });
}

ShellDialogs::~ShellDialogs() {
  SetInputDialogRunner(nullptr);
}

void ShellDialogs::Connect(GameSource game) {
  game_ = std::move(game);
  imageSave_.SetGame(game_.game);
}

bool ShellDialogs::Serve(uint32_t code, intptr_t argument, ui::Hwnd owner) {
  if (code == kTextInputDialog || code == kNameInputDialog) {
    ServeInputDialogRequest(code, owner);
    return true;
  }
  if (code != kImageSaveDialog && code != kListChoiceDialog && code != kSelectFolder) return false;
  if (argument == 0) return true;
  if (code == kImageSaveDialog) {
    imageSave_.Run(*reinterpret_cast<ImageSaveRequest*>(argument), owner);
  } else if (code == kListChoiceDialog) {
    ListChoiceDialog(system_, *reinterpret_cast<ListDialogRequest*>(argument)).Run(owner);
  } else {
    ChooseFolder(*reinterpret_cast<FolderDialogRequest*>(argument));
  }
  return true;
}

void ShellDialogs::OpenSlotDialog(bool save, ui::Hwnd owner) {
  GameSystem* game = game_.game;
  if (game == nullptr) return;
  SlotDialog::Hooks hooks;
  hooks.requestCapture = [game] {
    game->captureRequest.screenshot = false;
    game->captureRequest.requested = true;
  };
  hooks.capturePending = [game] { return game->captureRequest.requested.load(); };
  // Read only once the script thread has served the capture, and before another is asked for.
  hooks.thumbnail = game_.thumbnail;
  // The save and load functions run on the script thread, between two of its statements.
  std::shared_ptr<const HandedFunction> handed;
  hooks.handFunction = [this, &handed](bool saving, HandedFunction::Around around) {
    handed = HandedFunction::Hand(Runtime().door,
                                  game_.functionName ? game_.functionName(saving) : std::string(),
                                  std::move(around));
  };
  hooks.functionOutcome = [&handed] {
    return handed ? handed->GetOutcome() : HandedFunction::Outcome::kSkipped;
  };
  hooks.gameEnding = [] { return !Runtime().runningFlag.load(); };
  // On the script thread, whose boxes the window thread shows (or a headless run answers).
  hooks.tellPlayer = [](const std::string& text) {
    (void)Runtime().boxes->ShowMessageBox(text, "", box::kOk | box::kIconError);
  };
  SlotDialogRequest& request = TheSystemDevices().slotDialog;
  request.saveMode = save;
  hooks.selectedSlot = &request.selectedSlot;
  SlotDialog model(SlotFiles::ForGame(*game), std::move(hooks));
  SlotDialogWindow window(system_, model);
  (void)request.Open();  // the player's own opening from the menu has no request
  window.Run(owner, save);
  request.Close();
}
