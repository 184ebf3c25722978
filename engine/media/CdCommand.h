#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 5: CD audio (statements 0x500 to 0x509) through the CD music record.
class CdCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  using HandlerTable = StatementHandlers<CdCommand>;
  static const HandlerTable& Handlers();

  void CdPlay();
  void CdStop();
  void CdFadeIn();
  void CdFadeOut();
  void CdSetEnabled();
  void CdIsEnabled();
  void CdGetTrack();
  void CdIsPlaying();
  void CdIsLooping();
  void CdIsFading();
};

CdCommand& TheCdCommand();
