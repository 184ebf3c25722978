/*
 * Hands the start-up values to the statements and installs their command classes. The shared
 * SystemDevices record is filled first, then InitCommandTable runs, then the installs follow one
 * by one. The sprite, text-input and font installs take their values as arguments; the game, the
 * window, the windowed test and the effect quality travel through the record instead.
 */
#include "engine/shell/CommandClasses.h"

#include "engine/commands/ButtonScript.h"
#include "engine/commands/EditInputCommand.h"
#include "engine/commands/FileCommand.h"
#include "engine/commands/InputCommand.h"
#include "engine/commands/ListStringCommand.h"
#include "engine/commands/MenuComand.h"
#include "engine/commands/MouseCursorCommand.h"
#include "engine/commands/PointCommand.h"
#include "engine/commands/RectCommand.h"
#include "engine/commands/RectListCommand.h"
#include "engine/commands/RegistryCommand.h"
#include "engine/commands/ScrollBarScript.h"
#include "engine/commands/SpriteCommand.h"
#include "engine/commands/StringCommand.h"
#include "engine/commands/SystemCommand.h"
#include "engine/commands/SystemDevices.h"
#include "engine/commands/TimerCommand.h"
#include "engine/media/MediaCommands.h"
#include "engine/media/MidiCommand.h"
#include "engine/media/MovieCommand.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/FontCommand.h"
#include "engine/text/TextCommand.h"

namespace {

// The data, system and registry statements' record: the game and the window.
void SetUpSystemDevices(const CommandClassSetup& setup) {
  // Fields are set one by one so that the rest of the record stays as it is: the engine's message
  // handler already holds the address of its slotDialog.saveMode.
  SystemDevices& devices = TheSystemDevices();
  // Borrowed, like the window below: the engine passes its own members and clears the record in
  // its destructor.
  devices.system = setup.system;
  devices.mainWindow = setup.window;
  // A function rather than a stored answer, because full screen can be toggled while the game
  // runs.
  devices.isWindowed = setup.isWindowed;
  // Only the starting value: the settings sheet is later given this field's address.
  devices.effectQualityPriority = setup.effectQuality;
}

}  // namespace

void InstallCommandClasses(const CommandClassSetup& setup) {
  SetUpSystemDevices(setup);
  InitCommandTable();                         // 0 the core statements, 17 the function statements
  InstallSpriteCommand(setup.gdiMode);        // 1
  InstallMediaCommands();                     // 2 sound, 3 stream, 5 CD, 18 mixer
  InstallMidiCommand();                       // 4
  InstallTextCommand();                       // 6
  InstallSystemCommand();                     // 7
  InstallTimerCommand();                      // 8
  InstallFileCommand();                       // 9
  InstallInputCommand();                      // 10
  // Takes the window handle, not the WindowControl kept in the record.
  InstallEditInputCommand(setup.mainWindow);  // 11
  InstallRectCommand();                       // 12
  InstallRectListCommand();                   // 13
  InstallMovieCommand();                      // 14
  InstallStringCommand();                     // 15
  InstallListStringCommand();                 // 16
  InstallFontCommand(setup.gdiMode, setup.spriteFont2);  // 19
  InstallMouseCursorCommand();                // 20
  InstallButtonScript();                      // 21
  InstallPopupCommand();                      // 22
  InstallMenuComand();                        // 23
  InstallRegistryCommand();                   // 24
  InstallScrollBarScript();                   // 26
  InstallPointCommand();                      // 27
}
