#pragma once

#include <cstdint>
#include <functional>

class GameSystem;

// What the sound, stream, CD and mixer commands reach outside themselves: the system-services
// object they load through, whether the system mixer is turned off, the window request that
// plays a CD track, and the message voices' level. The shell (or the headless runner) fills it
// at start-up, before the script thread runs.
struct MediaServices {
  GameSystem* system = nullptr;
  // The engine option that leaves the system mixer alone.
  bool mixerOff = false;
  // Plays a CD track looped on the window thread and waits for it; run in place when empty.
  std::function<void(int32_t track)> playCdLoop;
  // Sets both voice channels of the message text to a level; empty while there are none.
  std::function<void(int32_t level)> setVoiceLevel;
};

MediaServices& TheMedia();

// The gate of the statements that start a fade: ResultStatus true, or false when a fade already
// runs, in which case the statement does nothing else. True when the fade may start.
bool MayStartFade(bool fadeRunning);
