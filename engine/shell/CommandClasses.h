#pragma once

#include <functional>

#include "platform/ui/UiTypes.h"

class GameSystem;
class WindowControl;

// What the command classes run on, as start-up (kvr) or the script-testing runner
// (kvr-headless) made it. The devices themselves are reached through each class's own device
// record (TheSpriteDevices(), TheSystemDevices()...), which the device objects fill when they
// are made.
struct CommandClassSetup {
  // The drawing device was made in GDI mode: the sprite statements go to GdiSpriteCommand.
  bool gdiMode = false;
  // The window that serves the commands' window requests and parents the text-input boxes
  // (0: none; the boxes then have no window).
  kvr::ui::Hwnd mainWindow = 0;
  // Engine option 1: Direct3D-mode text is drawn with the atlas sprite font.
  bool spriteFont2 = false;
  // The game's folders and data loaders (file, list, record and folder statements).
  GameSystem* system = nullptr;
  // The main window's control: its title, state and cursor mapping, and the target of the
  // system statements' menu commands and dialog requests (null: those statements do without a
  // window, and their dialogs are refused).
  WindowControl* window = nullptr;
  // Whether the display is windowed; windowed when unset.
  std::function<bool()> isWindowed = {};
  // Run option 0 of the start-up file: effects favour quality over speed.
  bool effectQuality = false;
};

// Installs every command class in the interpreter's command table, each with its element
// types: the one place that does so for kvr and kvr-headless alike, one line a class. Classes
// that are not built yet keep answering Unhandled. Call once the devices are made.
void InstallCommandClasses(const CommandClassSetup& setup);
