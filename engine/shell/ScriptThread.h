#pragma once

#include <string>

#include "platform/ui/UiTypes.h"

class SpriteGraphics;
class Thread;

// What the script thread needs to know: the configured scripts and where to post its end.
struct ScriptThreadContext {
  std::string initFunction;
  std::string startScript;
  std::string endFunction;
  kvr::ui::Hwnd mainWindow = 0;
  Thread* thread = nullptr;  // its finished flag is set as the thread's last act
  // The drawing device: taken first on the script thread and let go last (null: none).
  SpriteGraphics* graphics = nullptr;
};

// The body of the script thread: the init function, the game's scripts from the start script
// until they end or the running flag goes off, the end function, then WM_DESTROY to the main
// window. Answers 1 after a normal end, 0 when the start script is not loaded.
unsigned ScriptThreadMain(void* context);
