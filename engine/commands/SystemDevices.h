#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "engine/commands/DialogRequest.h"
#include "platform/os/HostFile.h"

class ArgumentValue;
class GameSystem;
class WindowControl;
namespace os {
class RegistryStore;
}

// What the file, list, string, rectangle, system, timer and registry commands work with: the
// system-services object, the main window, the display state, the registry store and the
// dialogs they ask the window thread for. The shell fills it before the script thread runs
// (InstallCommandClasses); tests fill it with their own. Script thread only, except the dialog
// requests and the atomic flags, which the window thread shares.
class SystemDevices {
 public:
  // The game's folders and data loaders; the statements that need them do nothing without one.
  GameSystem* system = nullptr;
  // The main window: its title, state and cursor, and the menu commands and dialog requests
  // posted to it. Null without a window (kvr-headless): the window statements then do nothing
  // and the dialogs are refused.
  WindowControl* mainWindow = nullptr;
  // Whether the display is windowed, as the drawing mode's device says; windowed when unset.
  std::function<bool()> isWindowed;
  // Where the registry statements keep their values; the user's store when null.
  os::RegistryStore* registry = nullptr;
  // The local date and time now; the system clock's when unset.
  std::function<os::SystemTime()> localTime;
  // The system folder of the platform the games were made for, as the folder statement answers
  // it (no such folder exists here).
  std::string windowsFolder = "C:\\WINDOWS";

  // Effects favour quality over speed (run option 0 at start-up; the settings page changes it).
  std::atomic<bool> effectQualityPriority{false};
  ListDialogRequest listDialog;
  FolderDialogRequest folderDialog;
  SlotDialogRequest slotDialog;

  bool IsWindowed() const { return !isWindowed || isWindowed(); }
  os::SystemTime LocalTime() const;
  // Back to the state after construction (tests and the headless runner).
  void Clear();
};

// The one instance these commands use.
SystemDevices& TheSystemDevices();

// Writes the year, month, day, day of the week (0 Sunday), hour, minute, second and
// milliseconds into the Int elements from the argument's on, as many as its variable holds from
// there (at most eight).
void StoreDateTime(const ArgumentValue* array, const os::SystemTime& time);
