#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 4: MIDI music (statements 0x400 to 0x40E) through the MIDI music record.
class MidiCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  using HandlerTable = StatementHandlers<MidiCommand>;
  static const HandlerTable& Handlers();

  // Loads the named song (the fatal load report when it does not load).
  void LoadOrFail(const std::string& fileName);

  void MidiLoad();
  void MidiPlay();
  void MidiStop();
  void MidiLoadFadeIn();
  void MidiFadeOut();
  void MidiSetFlags();
  void MidiResetGm();
  void MidiResetXg();
  void MidiResetGs();
  void MidiSetEnabled();
  void MidiIsEnabled();
  void MidiGetName();
  void MidiIsPlaying();
  void MidiIsLooping();
  void MidiIsFading();
};

MidiCommand& TheMidiCommand();

// Installs the MIDI commands (class 4) with MIDI on and no fade; the output and the flags that
// start-up set stay.
void InstallMidiCommand();
