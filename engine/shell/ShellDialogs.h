#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/shell/ImageSaveDialog.h"
#include "platform/ui/UiTypes.h"

class Bitmap;
class GameSystem;

namespace kvr::ui {
class WindowSystem;
}

// The dialogs that the main window runs for the script thread on the window thread: the
// text-input and name-entry dialogs (window requests 9 and 10), the image-save dialog (15), the
// list choice (16), the folder dialog (17) and the save and load slot dialog (menu commands 100
// and 101). The engine's window and the headless runner's both serve their requests here.
class ShellDialogs {
 public:
  // What the dialogs need of the game: its folders (`game`: the pictures of the image-save
  // dialog, the user folder of the slot dialog), the captured thumbnail, and the name of the
  // save (true) or load function, read when it is needed.
  struct GameSource {
    GameSystem* game = nullptr;
    std::function<Bitmap*()> thumbnail;
    std::function<std::string(bool save)> functionName;
  };

  ShellDialogs(kvr::ui::WindowSystem& system, GameSource slots);
  ~ShellDialogs();
  ShellDialogs(const ShellDialogs&) = delete;
  ShellDialogs& operator=(const ShellDialogs&) = delete;

  // Window thread, before the first request that needs the game.
  void Connect(GameSource game);
  // Serves a window request of a dialog with its record; false for other requests.
  bool Serve(uint32_t code, intptr_t argument, kvr::ui::Hwnd owner);
  // Runs the slot dialog modally over `owner` in save or load mode.
  void OpenSlotDialog(bool save, kvr::ui::Hwnd owner);

 private:
  kvr::ui::WindowSystem& system_;
  GameSource game_;
  // Kept between openings: the folder chosen last.
  ImageSaveDialog imageSave_;
};
