#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/UiTypes.h"
#include "pmx47/sound/DSound.h"

// The engine's sound device, CD audio and system mixer, and the start-up and shutdown steps that
// make and end them. Where the sound goes is the output: the sound card through SDL, or nowhere
// (headless runs, and any run whose sound card cannot be opened: the game then runs silent).
// Window thread at start-up and shutdown.
class SoundDevices {
 public:
  enum class Output { kSoundCard, kSilent };

  // Creates the device for the main window with the start-up file's two sound bytes and starts
  // the output. False only when the device itself cannot be made.
  [[nodiscard]] bool InitDirectSound(kvr::ui::Hwnd mainWindow, uint8_t soundByte0,
                                     uint8_t soundByte1, Output output);
  // Why the sound card does not play (empty when it does, or when it was not asked for).
  const std::string& OutputProblem() const { return outputProblem_; }
  // Opens CD audio for the main window, its tracks in the CD root, and sets the loop flag.
  void OpenCdAudio(kvr::ui::Hwnd mainWindow, const std::string& cdRoot);
  // Opens the system mixer and its six controls unless it is turned off; the six levels take
  // their start-up values either way.
  void InitMixer(kvr::ui::Hwnd mainWindow, bool mixerOff);

  // Shutdown steps, in the shutdown's order.
  void StopStreams();
  void StopCd();
  void CloseMixer();
  void Release();

  // Window request 1 and the CD notification (window thread).
  void PlayCdLoop(int32_t track);
  void OnCdNotify(uint32_t deviceId);

  DSound& Device() { return dsound_; }

 private:
  DSound dsound_;
  std::string outputProblem_;
};
