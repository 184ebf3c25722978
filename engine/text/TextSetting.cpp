/*
 * Runs the message text as a phase machine: each Execute call does one step and returns the result
 * that step left, so a line stays the current statement over many passes. A line begins once, then
 * each of its parts is laid out, drawn while it waits and advanced, and the finished line is
 * stored in the backlog. Phase, entry cursor and record pointer carry the state from one call to
 * the next. Hooks run between these steps and can end the line early, as can an abort request. The
 * font slots used for layout are emptied through an observer when a font is destroyed.
 */
#include "engine/text/TextSetting.h"

#include <chrono>
#include <cstdio>

#include "engine/script/Command.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"
#include "engine/text/FontObject.h"
#include "engine/text/SceneDrawing.h"
#include "engine/text/TextMessages.h"
#include "pmx47/base/TextUtil.h"

// ---- FontTable ------------------------------------------------------------------------------

FontObject* FontTable::Get(int32_t slot) const {
  if (slot < 0 || slot >= kCount) return nullptr;
  return slots_[static_cast<size_t>(slot)];
}

void FontTable::Set(int32_t slot, FontObject* font) {
  if (slot < 0 || slot >= kCount) return;
  slots_[static_cast<size_t>(slot)] = font;
}

// One font may sit in several slots, so the search goes through the whole table and does not stop
// at the first match.
void FontTable::Forget(const FontObject& font) {
  for (FontObject*& slot : slots_) {
    if (slot == &font) slot = nullptr;
  }
  if (current == &font) current = nullptr;
}

// ---- TextSetting ----------------------------------------------------------------------------

namespace {

// How long a line that nothing can end waits between its passes.
constexpr std::chrono::milliseconds kIdlePass{1};

}  // namespace

TextSetting::TextSetting() {
  layout.SetStandardRuleLists();
  SetDefaultLayout();
  skipMap = &ownSkipMap_;
  FontObject::SetDestroyObserver([](const FontObject& font) { TheTextSetting().ForgetFont(font); });
}

TextSetting::~TextSetting() {
  // Fonts destroyed after this object must not call back into it.
  FontObject::SetDestroyObserver(nullptr);
}

void TextSetting::SetDefaultLayout() {
  layout.indentContinuations = true;
  layout.lineStartRule = true;
  layout.ignoreLineFeeds = true;
  layout.wrapByColumns = true;
  layout.columnLimit = kDefaultColumns;
  layout.wrapByWidth = false;
  layout.tabWidth = 4;
  layout.reveal = false;
  layout.characterDelay = kDefaultDelayMs;
  layout.tickInterval = kDefaultTickMs;
  layout.textAlphaOverride = true;
  layout.textAlphaValue = 1.0f;
  layout.edgeAlphaOverride = true;
  layout.edgeAlphaValue = 1.0f;
  layout.alternateOverride = true;
  layout.alternateValue = true;
  layout.alignBottom = true;
  layout.linesLeftward = true;
}

void TextSetting::ResetForRun() {
  result = ExecuteResult::Stay;
  phase = TextPhase::BeginLine;
  inHook = false;
  for (Hook& hook : hooks_) hook = Hook{};
  speedTable = {80, 64, 48, 32, 16, 0};
  speedSelection = kNoWaitSpeed;
  fontTable = FontTable{};
  layout.Reset();
  // Comes after the layout's own reset, so that the message window's settings have the last word.
  SetDefaultLayout();
  backlog.Clear();
  // A fresh channel also drops the attached sound, tries .wav first again and may warn once more
  // about a missing buffer.
  backlogVoice = VoiceSetting{};
  backlogLimit = -1;
  lineVoice = VoiceSetting{};
  windowColor.Set(255, 255, 255, 255);
  fontChoice = 0;
  fontNames.clear();
  lineDone = false;
  drawEnabled = true;
  abortRequest = false;
  lineRecord_ = nullptr;
  entryCursor_ = 0;
}

void TextSetting::ForgetFont(const FontObject& font) {
  fontTable.Forget(font);
  // Laid-out characters refer to something the font object owns, not to the object itself, hence
  // the Owns test. The records stay, with a null font, both in the window and in the backlog.
  const auto forget = [&font](std::vector<FontOperator>& records) {
    for (FontOperator& record : records) {
      if (font.Owns(record.font)) record.font = nullptr;
    }
  };
  forget(layout.records);
  for (BacklogEntry& entry : backlog.entries) forget(entry.records);
}

void TextSetting::SetHook(HookSlot slot, const std::string& name) {
  Hook& hook = hooks_[static_cast<size_t>(slot)];
  if (name.empty()) {
    hook = Hook{};
    return;
  }
  // A name that names no loadable script is the script table's fatal error.
  hook.script = Runtime().scripts.Load(name);
  // The name is kept because RunHook uses it to find the script again after the table has dropped
  // it.
  hook.name = name;
}

bool TextSetting::HasHook(HookSlot slot) const {
  return hooks_[static_cast<size_t>(slot)].script != nullptr;
}

void TextSetting::ApplyTextSpeed() {
  // Negative selections and those above 5 turn the reveal off as well, which also keeps the index
  // below in range. Selection 2 gives a delay of 48 with the default table.
  if (speedSelection < 0 || speedSelection >= kNoWaitSpeed) {
    layout.reveal = false;
    return;
  }
  layout.reveal = true;
  layout.characterDelay = static_cast<uint32_t>(speedTable[static_cast<size_t>(speedSelection)]);
}

void TextSetting::SetVoiceEnabled(bool on) {
  lineVoice.SetEnabled(on);
  backlogVoice.SetEnabled(on);
}

void TextSetting::SetVoiceVolume(int32_t level) {
  lineVoice.SetVolume(level);
  backlogVoice.SetVolume(level);
}

VoiceInfo TextSetting::LineVoiceInfo() const {
  // Before a run's first text statement there is no record; the default info has empty names and
  // -1 for each number.
  if (lineRecord_ == nullptr) return VoiceInfo{};
  const TextLineRecord& r = *lineRecord_;
  return VoiceInfo{r.VoiceName(),      r.VoiceArchive(),     r.VoiceNumber(),
                   r.VoiceCharacter(), r.SpeakerCharacter(), r.Extra()};
}

ExecuteResult TextSetting::Execute(Script& script, const Statement& statement) {
  CheckCustomCall();
  // Each step reads the record of the statement running it.
  lineRecord_ = &statement.textLine;
  switch (phase) {
    case TextPhase::BeginLine:
      BeginLine(script, statement);
      break;
    case TextPhase::ShowLine:
      ShowLine();
      break;
    case TextPhase::WaitLine:
      WaitLine();
      break;
    case TextPhase::AdvanceLine:
      AdvanceLine();
      break;
    case TextPhase::FinishLine:
      FinishLine();
      break;
  }
  return result;
}

void TextSetting::CheckCustomCall() {
  // A text statement run inside a hook would overwrite the phase, cursor and record of the line
  // that is waiting for the hook to return.
  if (inHook) FatalRuntimeError("%s", TextText(TextMessage::TextInHook).c_str());
}

// Gives true when the step may go on, which includes an empty slot. On false, phase and result are
// already set, so the caller must return without changing them.
bool TextSetting::RunHook(HookSlot slot) {
  Hook& hook = hooks_[static_cast<size_t>(slot)];
  if (hook.script == nullptr) return true;
  // The script table may have let the script go since (an unload after a call): load it again
  // rather than run freed statements.
  ScriptRuntime& rt = Runtime();
  // The stored pointer may be stale, so it is only compared here and replaced before anything
  // reads through it.
  if (rt.scripts.Find(ScriptTable::KeyOf(hook.name)) != hook.script) {
    hook.script = rt.scripts.Load(hook.name);
  }
  Script& script = *hook.script;
  inHook = true;
  // Each run of a hook starts at its first statement, wherever the last run ended.
  script.current = 0;
  // Run through the core command, which keeps the text statement's own state across the run.
  Command* core = rt.commandTable[static_cast<size_t>(spt::CommandClass::Global)];
  const ExecuteResult r = core->RunNested(script);
  inHook = false;
  if (r != ExecuteResult::Stop && r != ExecuteResult::SwitchScript) return true;
  // Stop and SwitchScript leave the line for good: the next text statement starts afresh, and this
  // line does not reach the backlog.
  phase = TextPhase::BeginLine;
  result = r;
  return false;
}

bool TextSetting::TakeAbort() {
  if (!abortRequest) return false;
  // The request is used up here, so it interrupts one line only. Steps call this last, so that it
  // overrides the phase they have just set.
  abortRequest = false;
  phase = TextPhase::BeginLine;
  result = ExecuteResult::Interrupt;
  return true;
}

void TextSetting::BeginLine(Script& script, const Statement& statement) {
  if (fontTable.Get(FontTable::kDefault) == nullptr) {
    FatalRuntimeError("%s", TextText(TextMessage::NoDefaultFont).c_str());
  }
  phase = TextPhase::ShowLine;
  entryCursor_ = 0;
  result = ExecuteResult::Stay;
  ApplyTextSpeed();
  layout.ClearRecords();
  layout.ResetReveal();
  // Must be asked before the line is marked below, or a line shown for the first time would count
  // as read.
  skipMap->lineWasRead = skipMap->IsRead(script.name, statement.line);
  skipMap->MarkRead(script.name, statement.line, true);
  // Fills the line channel's info, which the debugger log on the next line reads.
  TakeLineRecord();
  LogLineToDebugger(script, statement);
  Statements().textTargets.Write(script.current, script.name);
  if (lineObserver) lineObserver(script, statement.textLine);
  (void)TakeAbort();
}

void TextSetting::LogLineToDebugger(const Script& script, const Statement& statement) {
  ScriptDebugger& debugger = *Runtime().debugger;
  debugger.UpdateSkipView(&script);
  const VoiceInfo& voice = lineVoice.info;
  // The voice view lists the lines of a voice character; -1 is the line of no character (a
  // named voice file alone included).
  if (voice.voiceCharacter != -1)
    debugger.AddVoiceEntry(voice.voiceCharacter, voice.voiceNumber, voice.speakerCharacter,
                           script.name, statement.line);
}

void TextSetting::TakeLineRecord() {
  lineVoice.CopyInfo(LineVoiceInfo());
}

void TextSetting::ShowLine() {
  // Cleared for each part, and before the show hook, so that a value set during the hook stands.
  lineDone = false;
  if (!RunHook(HookSlot::kShow)) return;
  LayoutLine();
  (void)TakeAbort();
}

namespace {

// The style of the characters after a font change: the font and its colours, shadow offset and
// switches; the shadow flag stays.
void TakeFont(FontTable& table, int32_t slot, FontOperator& style) {
  FontObject* font = table.Get(slot);
  // An empty slot leaves both the style and the table's current font as they were.
  if (font == nullptr) return;
  table.current = font;
  font->ApplyStyle(style, /*withShadowFlag=*/false);
}

}  // namespace

void TextSetting::TellVerticalDefaultFont(const FontObject& font) {
  if (!font.vertical || verticalFontTold_) return;
  verticalFontTold_ = true;
  std::fprintf(stderr,
               "kvr: the message text's font (slot 0) is set vertical by Font.SetLayoutSwitches: "
               "the message text is always laid out horizontally, with that font's spacing; "
               "draw vertical text with Font.DrawText\n");
}

// Lays out one part, from the entry cursor to the next PartBreak or the line's end. Records are
// cleared only in BeginLine, so a later part is added after the earlier ones. The style starts
// from the default font each time, so a font change does not carry over into the next part.
void TextSetting::LayoutLine() {
  FontObject* defaultFont = fontTable.Get(FontTable::kDefault);
  // The show hook may have let the default font go.
  if (defaultFont == nullptr) FatalRuntimeError("%s", TextText(TextMessage::NoDefaultFont).c_str());
  TellVerticalDefaultFont(*defaultFont);
  layout.spacing.Set(static_cast<float>(defaultFont->spacingX),
                     static_cast<float>(defaultFont->spacingY));
  FontOperator style;
  defaultFont->ApplyStyle(style, /*withShadowFlag=*/true);
  FontOperator saved;
  uint32_t pendingWait = 0;
  int32_t pendingRuby = 0;
  const std::vector<TextLineRecord::Entry>& entries = lineRecord_->entries;
  // A record without a final LineEnd ends its last part at the end of its entries.
  for (; entryCursor_ < entries.size(); ++entryCursor_) {
    const TextLineRecord::Entry& e = entries[entryCursor_];
    switch (static_cast<TextEntryKind>(e.Kind())) {
      case TextEntryKind::LineEnd:
        phase = TextPhase::WaitLine;
        layout.Arrange();
        return;
      case TextEntryKind::PartBreak:
        // Steps past the break so that the next part starts behind it, whereas LineEnd leaves the
        // cursor on itself for AdvanceLine to find. With Char, PartBreak, Char, LineEnd the cursor
        // stops at 2 and then at 3.
        ++entryCursor_;
        phase = TextPhase::WaitLine;
        layout.Arrange();
        return;
      case TextEntryKind::NoWait:
        // WaitLine then moves on after a single pass instead of waiting for a hook to end the
        // part.
        lineDone = true;
        break;
      case TextEntryKind::CharWait:
        pendingWait = static_cast<uint32_t>(e.Value());
        break;
      case TextEntryKind::FontChange:
        TakeFont(fontTable, e.Value(), style);
        break;
      case TextEntryKind::RubyBegin:
        // Holds the base text's style until RubyEnd. There is one such copy, so ruby does not
        // nest.
        saved = style;
        pendingRuby = e.Value();
        TakeFont(fontTable, FontTable::kRuby, style);
        break;
      case TextEntryKind::RubyEnd:
        pendingRuby = 0;
        style = saved;
        break;
      case TextEntryKind::Char: {
        const std::string text = e.Text();
        style.SetText(text, IsDoubleByteAt(text, 0), pendingWait);
        style.rubyBaseCount = pendingRuby;
        layout.AddRecord(style);
        // A wait belongs to the next character alone, while the ruby count goes on each character
        // up to RubyEnd.
        pendingWait = 0;
        break;
      }
      default:  // string slots are never filled; other kinds mean nothing
        break;
    }
  }
  phase = TextPhase::WaitLine;
  layout.Arrange();
}

void TextSetting::WaitLine() {
  // The wait hook runs before drawing and the drawn hook after it, each pass. Either can set
  // lineDone, which is looked at only after both.
  if (!RunHook(HookSlot::kWait)) return;
  if (drawEnabled) DrawInScene(layout);
  if (!RunHook(HookSlot::kDrawn)) return;
  if (lineDone) {
    phase = TextPhase::AdvanceLine;
  } else if (!HasHook(HookSlot::kWait) && !HasHook(HookSlot::kDrawn)) {
    IdleWithoutHooks();
  }
  (void)TakeAbort();
}

void TextSetting::IdleWithoutHooks() const {
  Runtime().door.WaitFor(kIdlePass);
}

void TextSetting::AdvanceLine() {
  const std::vector<TextLineRecord::Entry>& entries = lineRecord_->entries;
  const bool lastPart =
      entryCursor_ >= entries.size() ||
      static_cast<TextEntryKind>(entries[entryCursor_].Kind()) == TextEntryKind::LineEnd;
  if (!lastPart) {
    phase = TextPhase::ShowLine;
    // Each part has its own numbered file: a line with voice 12 uses 13 for its second part.
    ++lineVoice.fileNumber;
    return;
  }
  // Set before the hook runs, because a hook that stops the script puts the phase back to
  // BeginLine and that must remain.
  phase = TextPhase::FinishLine;
  (void)RunHook(HookSlot::kLineEnd);
}

void TextSetting::FinishLine() {
  BacklogEntry entry;
  entry.voice = lineVoice.info;
  // The layout still holds the characters of all parts, so the line becomes a single backlog
  // entry, with the voice number of its first part.
  entry.records = layout.records;
  backlog.Add(std::move(entry), backlogLimit);
  result = ExecuteResult::Next;
  phase = TextPhase::BeginLine;
}

TextSetting& TheTextSetting() {
  static TextSetting text;
  return text;
}
