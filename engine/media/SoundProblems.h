#pragma once

#include <string>

#include "pmx47/base/GameSystem.h"

// Why a sound, stream or song the scripts asked for was refused, on standard error: the file and
// what in it the engine does not play (a WAV file's format tag, depth, channels or rate, an Ogg
// file the decoder does not open, a MIDI file's fault, a WAV stream's too little sound data, a
// stream name's ending), before the statement's runtime error.
// Does nothing without the game's data (no GameSystem).
void PrintSoundLoadProblem(GameSystem::DataKind kind, const std::string& name);
