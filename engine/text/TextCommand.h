#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "engine/text/TextSetting.h"

class FileObject;
class FontObject;
class Sound;

// Command class 6: the statements 0x600 to 0x628 of the message text (statements/Text.def), the
// scripts' handle on the one TextSetting: voice channels, hooks, waits and lines, text speed,
// skip flags, reveal effects, line breaking, and the backlog. It keeps no state of its own.
class TextCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<TextCommand>& Handlers();
  static TextSetting& Text();

  // Voices (TextCommandVoices.cpp).
  void AttachLineVoice();
  void AttachBacklogVoice();
  void GetBacklogVoice();
  void LoadBacklogVoice();
  void GetLineInfo();
  void LoadLineVoice();
  void LoadVoice();
  void Attach(VoiceSetting& channel);
  // The Sound of argument i (null when it is none).
  Sound* SoundArg(size_t i) const;

  // Lines, hooks and settings.
  void AbortLine();
  void SetWaitHook();
  void SetShowHook();
  void SetDrawnHook();
  void SetLineEndHook();
  void SetDrawEnabled();
  void SetFontSlot();
  void RevealAll();
  void GetRevealEffects();
  void SetRevealEffects();
  void GetTextSpeed();
  void SetTextSpeed();
  void GetShownText();
  void IsDrawEnabled();
  void IsRevealComplete();
  void LineDone();
  void SetTextOrigin();
  void GetCharacterName();
  void GetSkipFlags();
  void SetSkipFlags();
  void AddFontName();
  void GetFontChoice();
  void SetWindowColor();
  void GetWindowColor();
  void ClearRevealStart();
  void SetWrap();

  // The backlog (TextCommandBacklog.cpp).
  void ClearBacklog();
  void BacklogCount();
  void SetBacklogLimit();
  void GetBacklogText();
  void DrawBacklogEntry();
  void RefreshTextStyles();
  void SaveBacklog();
  void LoadBacklog();
  // The backlog index of argument i (the range error past the last entry).
  size_t EntryArg(size_t i) const;

  // Values out: with exactly `arrayFormCount` arguments into consecutive elements of the int
  // array of argument `first`, else one variable argument each (bools as bools).
  void WriteInts(size_t first, size_t arrayFormCount, std::span<const int32_t> values);
  void WriteFlags(size_t first, size_t arrayFormCount, std::span<const bool> flags);
  // The elements of argument i's int variable from its element on, at most `count`.
  std::vector<int32_t*> IntElements(size_t i, size_t count) const;
  FontObject* FontArg(size_t i) const;
  FileObject* FileArg(size_t i) const;
  void SetHook(TextSetting::HookSlot slot);
};

// Installs the command of class 6 and makes the message text the interpreter's text statement
// (its settings stay as they are: TextSetting::ResetForRun starts them afresh). kvr and
// kvr-headless call it through InstallCommandClasses; tests call it directly.
void InstallTextCommand();
