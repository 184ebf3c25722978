/*
 * Sets up the sound, stream, CD and mixer commands for the script runtime. Installing registers
 * the factory for Sound elements, resets the switches and music slots, then enters each command
 * object in the runtime's table by its class number. The service record and the fade gate are
 * shared by the media commands.
 */
#include "engine/media/MediaCommands.h"

#include <memory>

#include "engine/media/CdCommand.h"
#include "engine/media/MediaServices.h"
#include "engine/media/MixerCommand.h"
#include "engine/media/SoundCommand.h"
#include "engine/media/SoundObject.h"
#include "engine/media/StreamSoundCommand.h"
#include "engine/script/ScriptRuntime.h"

MediaServices& TheMedia() {
  static MediaServices services;
  return services;
}

bool MayStartFade(bool fadeRunning) {
  // Written in both cases, so the result of an earlier statement never shows through.
  Runtime().stateStack.current.resultStatus = !fadeRunning;
  return !fadeRunning;
}

void InstallMediaCommands() {
  RegisterObjectFactory(spt::ValueType::Sound, [] { return std::make_unique<SoundObject>(); });
  TheSoundCommand().loadErrorBoxesEnabled = true;
  SoundCommand::SetSoundEnabled(true);
  TheStreamSoundCommand().Reset();
  ScriptRuntime& rt = Runtime();
  rt.SetCommand(static_cast<int>(spt::CommandClass::Sound), &TheSoundCommand());
  rt.SetCommand(static_cast<int>(spt::CommandClass::StreamSound), &TheStreamSoundCommand());
  rt.SetCommand(static_cast<int>(spt::CommandClass::Cd), &TheCdCommand());
  rt.SetCommand(static_cast<int>(spt::CommandClass::Mixer), &TheMixerCommand());
}
