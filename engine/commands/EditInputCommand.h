#pragma once

#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "pmx47/window/WindowControl.h"

class EditInput;
class InputDialogRequest;

// Command class 11: the scripts' text-input dialog and name-entry dialog, and the 256 in-game
// text-input boxes. Runs on the script thread; everything that touches a window is a window
// request to the main window (sent for the boxes, posted for the dialogs, which the statement
// then awaits while the game picture keeps being presented).
class EditInputCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  // The window that parents the boxes and serves the requests (0: none, the boxes then have
  // no window).
  void SetMainWindow(HWND window) { mainWindow_ = window; }

 private:
  static const StatementHandlers<EditInputCommand>& Handlers();

  void AskText();
  void AskName();
  void ShowBox();
  void SetBoxRect();
  void GetBoxText();
  void SetBoxText();
  void SetBoxIme();
  void SetBoxColors();
  void CreateBox();
  void DestroyBox();
  void SetBoxTextLimit();

  EditInput& Box();
  intptr_t Send(uint32_t request, EditInput& box);
  // Starts a dialog (first run) or waits for it; true on the run that finds it closed.
  bool AwaitDialog(uint32_t request, InputDialogRequest& record);

  HWND mainWindow_ = 0;
};

// Installs class 11 with the main window that serves its requests.
void InstallEditInputCommand(HWND mainWindow);
