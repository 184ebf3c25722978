#pragma once

// Where the class library's debug output (DebugPrint: a masked fade's value at every frame, a
// file reopened, a font texture's use) goes in a game run. It is for the game's maker, never the
// player: into the debugger's system messages when the game has a debugger, and onto standard
// error only when the run asks for it (`--verbose`).
void RouteDebugOutput(bool toStandardError);
