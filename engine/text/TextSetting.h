#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/script/TextLineHost.h"
#include "engine/text/Backlog.h"
#include "engine/text/SkipMap.h"
#include "engine/text/VoiceSetting.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/TextLayout.h"

class FontObject;
class Script;
struct Statement;
struct TextLineRecord;

// The font slots of the message text: slot 0 is the default font every line needs, slot 255 the
// ruby font. The slots point at elements of script Font variables; a slot whose font is destroyed
// is emptied.
class FontTable {
 public:
  static constexpr int32_t kCount = 259;
  static constexpr int32_t kDefault = 0;
  static constexpr int32_t kRuby = 255;

  // The slot's font; null when empty or outside 0 to 258.
  FontObject* Get(int32_t slot) const;
  void Set(int32_t slot, FontObject* font);
  static int32_t Count() { return kCount; }
  void Forget(const FontObject& font);

  FontObject* current = nullptr;

 private:
  std::array<FontObject*, kCount> slots_{};
};

// The phases of one text line.
enum class TextPhase : int32_t { BeginLine, ShowLine, WaitLine, AdvanceLine, FinishLine };

// Kinds of the entries of a text-line record.
enum class TextEntryKind : int32_t {
  NoWait = 1,
  PartBreak = 2,
  SlotText = 3,
  CharWait = 4,
  FontChange = 5,
  Char = 7,
  RubyBegin = 8,
  RubyEnd = 9,
  LineEnd = 10,
};

// The message text of the scripts: every text statement runs one step of its line's phase
// machine each time the run loop executes it (it answers Stay until the line is finished). A
// line is laid out part by part into the message window's text layout and drawn each pass while
// it waits; up to four script functions, the hooks, run at fixed points and answer through the
// text statements (waiting for a click, skipping, auto mode). At its end the line goes into the
// backlog. Also holds the text speeds, the font slots, the voice channels and the settings the
// scripts and the settings sheet read. Script thread only.
class TextSetting final : public TextLineHost {
 public:
  static constexpr int32_t kSpeedCount = 6;
  static constexpr int32_t kNoWaitSpeed = 5;
  static constexpr int32_t kDefaultColumns = 50;
  static constexpr uint32_t kDefaultDelayMs = 16;
  static constexpr uint32_t kDefaultTickMs = 16;

  // A hook: the script function's name and the loaded script (found again by name when the
  // script table has let it go since).
  struct Hook {
    std::string name;
    Script* script = nullptr;
  };
  enum class HookSlot { kShow, kWait, kDrawn, kLineEnd, kCount };

  TextSetting();
  ~TextSetting() override;
  TextSetting(const TextSetting&) = delete;
  TextSetting& operator=(const TextSetting&) = delete;

  // The text statement: one step of the line's phase machine.
  ExecuteResult ExecuteTextLine(Script& script, const Statement& statement) override {
    return Execute(script, statement);
  }
  ExecuteResult Execute(Script& script, const Statement& statement);

  // selection 5 turns the timed reveal off; any other turns it on with that speed's delay.
  void ApplyTextSpeed();
  void SetVoiceEnabled(bool on);
  // Both voice channels' attached sounds at this level (0 to 127), as the Voice level changes.
  void SetVoiceVolume(int32_t level);
  bool IsVoiceEnabled() const { return lineVoice.IsEnabled(); }
  // Sets a hook by script name (an empty name removes it); loading is the script table's.
  void SetHook(HookSlot slot, const std::string& name);
  bool HasHook(HookSlot slot) const;
  // The line's voice data as the record gives it.
  VoiceInfo LineVoiceInfo() const;
  // Back to the state of a new run: phase 0, no hooks, no fonts, empty backlog, default speeds
  // and layout settings. The skip map, voice sources and names stay as start-up set them.
  void ResetForRun();
  // The skip map lines are read and marked in; null: an empty one of its own.
  void UseSkipMap(SkipMap* map) { skipMap = map != nullptr ? map : &ownSkipMap_; }
  // A font object is going away: its slots empty, and characters drawn with it lose their font.
  void ForgetFont(const FontObject& font);

  ExecuteResult result = ExecuteResult::Stay;
  TextPhase phase = TextPhase::BeginLine;
  bool inHook = false;
  std::array<int32_t, kSpeedCount> speedTable{80, 64, 48, 32, 16, 0};
  int32_t speedSelection = kNoWaitSpeed;
  FontTable fontTable;
  TextLayout layout;
  Backlog backlog;
  VoiceSetting backlogVoice;
  int32_t backlogLimit = -1;
  VoiceSetting lineVoice;
  ArgbColor windowColor{255, 255, 255, 255};
  int32_t fontChoice = 0;
  std::vector<std::string> fontNames;
  bool lineDone = false;
  bool drawEnabled = true;
  bool abortRequest = false;

  // What start-up gives: the skip map (by default an empty one, where no line is ever read or
  // marked), where voices come from and the characters' names.
  SkipMap* skipMap = nullptr;
  VoiceSources voices;
  std::vector<std::string> characterNames;
  // Told of every line as it starts (the script-testing runner prints them); may be empty.
  std::function<void(const Script& script, const TextLineRecord& line)> lineObserver;

 private:
  void CheckCustomCall();
  // Runs a hook; false when its run ended the line (stop or switch) and the step must end.
  [[nodiscard]] bool RunHook(HookSlot slot);
  bool TakeAbort();
  void BeginLine(Script& script, const Statement& statement);
  // The debugger's skip row of the script, and its voice row when the line is voiced.
  void LogLineToDebugger(const Script& script, const Statement& statement);
  void TakeLineRecord();
  void ShowLine();
  void LayoutLine();
  // Says once that the message text stays horizontal when its default font is set vertical.
  void TellVerticalDefaultFont(const FontObject& font);
  void WaitLine();
  void AdvanceLine();
  void FinishLine();
  // The message window's layout settings, as at construction.
  void SetDefaultLayout();
  // Pauses a line that nothing can end (no hook to run) so that it does not take a whole core.
  void IdleWithoutHooks() const;

  SkipMap ownSkipMap_;  // the empty map of runs without one
  const TextLineRecord* lineRecord_ = nullptr;
  size_t entryCursor_ = 0;
  bool verticalFontTold_ = false;  // once a run: the default font's vertical switch is not used
  std::array<Hook, static_cast<size_t>(HookSlot::kCount)> hooks_;
};

// The one message text of the engine.
TextSetting& TheTextSetting();
