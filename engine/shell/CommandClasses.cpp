#include "engine/shell/CommandClasses.h"

#include "engine/commands/ButtonScript.h"
#include "engine/commands/EditInputCommand.h"
#include "engine/commands/InputCommand.h"
#include "engine/commands/MenuComand.h"
#include "engine/commands/MouseCursorCommand.h"
#include "engine/commands/ScrollBarScript.h"
#include "engine/commands/SpriteCommand.h"
#include "engine/media/MediaCommands.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/FontCommand.h"
#include "engine/text/TextCommand.h"

void InstallCommandClasses(const CommandClassSetup& setup) {
  InitCommandTable();                         // 0 the core statements, 17 the function statements
  InstallSpriteCommand(setup.gdiMode);        // 1
  InstallMediaCommands();                     // 2 sound, 3 stream, 5 CD, 18 mixer
  InstallTextCommand();                       // 6
  InstallInputCommand();                      // 10
  InstallEditInputCommand(setup.mainWindow);  // 11
  InstallFontCommand(setup.gdiMode, setup.spriteFont2);  // 19
  InstallMouseCursorCommand();                // 20
  InstallButtonScript();                      // 21
  InstallPopupCommand();                      // 22
  InstallMenuComand();                        // 23
  InstallScrollBarScript();                   // 26
}
