#pragma once

#include <functional>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class DialogRequest;

// Command class 7: the engine around the scripts: the window's title and state, full screen,
// the quit and close requests, the system lock, folders, the date and time, the command line,
// the engine's dialogs and the debugger's switches and output. The statements that open a
// dialog post their request to the main window and run again until the window thread has
// closed the dialog, or refused it (SystemDevices). The statement list (statements/System.def)
// binds each statement to a handler below.
class SystemCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<SystemCommand>& Handlers();

  void SetEffectQuality();
  void GetEffectQuality();
  void SetWindowTitle();
  void RequestQuit();
  void RequestClose();
  void LockSystem();
  void UnlockSystem();
  void ClearResultInt();
  void GetFolder();
  void SetFullScreen();
  void IsFullScreen();
  void GetDateTime();
  void OpenSystemDialog();
  void BreakIntoDebugger();
  void DebugPrint();
  void NoOperation();
  void GetCommandLineText();
  void IsDebugMode();
  void GetSaveSlot();
  void GetLoadSlot();
  void MinimizeWindow();
  void ChooseFromList();
  void ChooseFolder();
  void IsMinimized();
  void EnableDebugStops();
  void DisableDebugStops();
  void SetDebugOutput();
  void IsCloseRequested();

  // One run of a statement that waits for a dialog. The first run fills the request and posts
  // it (post answers whether a window took it; a request nobody takes is refused at once); each
  // run waits a little for the answer, showing the current frame again while the dialog is
  // open, and answers Stay. True once the dialog has closed or been refused: the caller then
  // reads the answer and resets the request. A request an earlier, abandoned statement left
  // open is waited out first.
  [[nodiscard]] bool AwaitDialog(DialogRequest& request, const std::function<void()>& fill,
                                 const std::function<bool()>& post);
  // The slot chosen in the slot dialog when it last ran in that mode (read once), else -1.
  static int32_t TakeSlot(bool saveMode);
  // Posts a menu command to the main window; false without one.
  static bool PostCommand(uint32_t id);
};

// Installs the command of class 7. kvr and kvr-headless call it through InstallCommandClasses;
// tests of the class call it directly.
void InstallSystemCommand();
