/*
 * Carries out script statements on the message text by moving values between statement arguments
 * and the one TextSetting. Execute runs the script through a table that ties each opcode to a
 * handler. Handlers read their arguments, change the setting or its layout, and give results back
 * through variable arguments or through resultString, resultInt and resultStatus of the runtime's
 * current state. InstallTextCommand hands the single command object to the runtime.
 */
#include "engine/text/TextCommand.h"

#include <cmath>

#include "engine/media/MediaServices.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"
#include "engine/text/FontObject.h"

namespace {

TextCommand gTextCommand;

// The text speed statements' values: the selection, then the delays of speeds 0 to 4.
constexpr size_t kSpeedValues = 6;

}  // namespace

TextSetting& TextCommand::Text() {
  return TheTextSetting();
}

// The table is built at compile time: Text.def is included with KVR_STATEMENT defined to bind one
// opcode to one member function. A new statement therefore needs its line there and a handler of
// that name in this class.
const StatementHandlers<TextCommand>& TextCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<TextCommand> table(spt::CommandClass::Text);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&TextCommand::handler>(opcode);
#include "engine/script/statements/Text.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult TextCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

// Finds where the argument's element sits in its variable and collects pointers from there on.
// Starting at element 4 of an 8-element array with a count of 6, it returns the four elements 4 to
// 7. The result is empty when the argument is no int element, so callers must go by its size, not
// by the count they asked for.
std::vector<int32_t*> TextCommand::IntElements(size_t i, size_t count) const {
  std::vector<int32_t*> out;
  int32_t* first = GetIntElementArg(i);
  if (first == nullptr) return out;
  const Variable<spt::ValueType::Int>* variable = GetIntVariableArg(i);
  const int32_t index = variable != nullptr ? variable->IndexOf(first) : -1;
  // Without a variable that holds the element there are no known neighbours, so only the element
  // itself is returned.
  if (index < 0) {
    out.push_back(first);
    return out;
  }
  // Never past the variable's last element, nor into an unbound one.
  for (size_t k = static_cast<size_t>(index); k < variable->elements.size() && out.size() < count;
       ++k) {
    if (variable->elements[k] == nullptr) break;
    out.push_back(variable->elements[k]);
  }
  return out;
}

// The number of arguments alone selects the form. In the array form, values that do not fit into
// the array are dropped.
void TextCommand::WriteInts(size_t first, size_t arrayFormCount, std::span<const int32_t> values) {
  if (ArgumentCount() == arrayFormCount) {
    const std::vector<int32_t*> elements = IntElements(first, values.size());
    for (size_t k = 0; k < elements.size(); ++k) *elements[k] = values[k];
    return;
  }
  for (size_t k = 0; k < values.size(); ++k) SetIntArg(first + k, values[k]);
}

// Works as WriteInts does, but the array holds ints, so flags are stored there as 1 or 0.
void TextCommand::WriteFlags(size_t first, size_t arrayFormCount, std::span<const bool> flags) {
  if (ArgumentCount() == arrayFormCount) {
    const std::vector<int32_t*> elements = IntElements(first, flags.size());
    for (size_t k = 0; k < elements.size(); ++k) *elements[k] = flags[k] ? 1 : 0;
    return;
  }
  for (size_t k = 0; k < flags.size(); ++k) SetBoolArg(first + k, flags[k]);
}

FontObject* TextCommand::FontArg(size_t i) const {
  auto* slot = GetElementArg<spt::ValueType::Font>(i);
  return slot != nullptr ? slot->As<FontObject>() : nullptr;
}

// Only raises a request; the line itself is not touched here.
void TextCommand::AbortLine() {
  Text().abortRequest = true;
}

// The hook text is formatted now, when the statement runs, and the finished string is stored in
// the slot.
void TextCommand::SetHook(TextSetting::HookSlot slot) {
  Text().SetHook(slot, script->FormatString(0));
}

void TextCommand::SetWaitHook() {
  SetHook(TextSetting::HookSlot::kWait);
}

void TextCommand::SetShowHook() {
  SetHook(TextSetting::HookSlot::kShow);
}

void TextCommand::SetDrawnHook() {
  SetHook(TextSetting::HookSlot::kDrawn);
}

void TextCommand::SetLineEndHook() {
  SetHook(TextSetting::HookSlot::kLineEnd);
}

void TextCommand::SetDrawEnabled() {
  Text().drawEnabled = GetBoolArg(0);
}

// When argument 1 holds no font object, the slot is given null.
void TextCommand::SetFontSlot() {
  const int32_t slot = GetIntArgInRange(0, FontTable::kCount, 0);
  Text().fontTable.Set(slot, FontArg(1));
}

void TextCommand::RevealAll() {
  Text().layout.RevealAll();
}

void TextCommand::ClearRevealStart() {
  Text().layout.ClearRevealStart();
}

void TextCommand::GetRevealEffects() {
  const TextLayout& layout = Text().layout;
  SetBoolArg(0, layout.tickInterval != 0);
  SetBoolArg(1, layout.fade);
  SetBoolArg(2, layout.turn);
  SetFloatArg(3, layout.turnAngle);
  SetBoolArg(4, layout.zoom);
  SetFloatArg(5, layout.zoomAmount);
  SetBoolArg(6, layout.slide);
  // The offset is kept as floats but reported as ints, cut toward zero: -2.7 is reported as -2.
  SetIntArg(7, static_cast<int32_t>(std::trunc(layout.slideOffset.x)));
  SetIntArg(8, static_cast<int32_t>(std::trunc(layout.slideOffset.y)));
}

void TextCommand::SetRevealEffects() {
  TextLayout& layout = Text().layout;
  layout.tickInterval = static_cast<uint32_t>(GetIntArg(0));
  layout.fade = GetBoolArg(1);
  layout.turn = GetBoolArg(2);
  layout.turnAngle = GetFloatArg(3);
  layout.zoom = GetBoolArg(4);
  layout.zoomAmount = GetFloatArg(5);
  layout.slide = GetBoolArg(6);
  layout.slideOffset.Set(GetIntArgAsFloat(7), GetIntArgAsFloat(8));
}

void TextCommand::GetTextSpeed() {
  const TextSetting& text = Text();
  const int32_t values[kSpeedValues] = {text.speedSelection, text.speedTable[0],
                                        text.speedTable[1],  text.speedTable[2],
                                        text.speedTable[3],  text.speedTable[4]};
  WriteInts(0, 1, values);
}

// Takes the same two forms as GetTextSpeed, so values fetched with one can be put back with the
// other.
void TextCommand::SetTextSpeed() {
  int32_t values[kSpeedValues] = {};
  if (ArgumentCount() == 1) {
    const std::vector<int32_t*> elements = IntElements(0, kSpeedValues);
    // An array shorter than the six values leaves the rest as they were.
    const TextSetting& text = Text();
    // The current values have to be filled in before the array is laid over them, because all six
    // are written back at the end.
    values[0] = text.speedSelection;
    for (size_t k = 1; k < kSpeedValues; ++k) values[k] = text.speedTable[k - 1];
    // An array of three elements changes the selection and the delays of speeds 0 and 1.
    for (size_t k = 0; k < elements.size(); ++k) values[k] = *elements[k];
  } else {
    for (size_t k = 0; k < kSpeedValues; ++k) values[k] = GetIntArg(k);
  }
  TextSetting& text = Text();
  // Any selection is kept: one the speed table does not hold means no wait (ApplyTextSpeed).
  text.speedSelection = values[0];
  // values[0] is the selection, so the delay of speed k - 1 sits at values[k].
  for (size_t k = 1; k < kSpeedValues; ++k) text.speedTable[k - 1] = values[k];
}

// Joins the text of the layout's records in order. With a true argument the ruby records are left
// out, so that readings do not mix with the text they belong to.
void TextCommand::GetShownText() {
  const bool plain = GetBoolArg(0);
  std::string shown;
  for (const FontOperator& record : Text().layout.records) {
    if (plain && (record.IsRuby() || record.text.empty())) continue;
    shown += record.text;
  }
  Runtime().stateStack.current.resultString = shown;
}

void TextCommand::IsDrawEnabled() {
  Runtime().stateStack.current.resultStatus = Text().drawEnabled;
}

void TextCommand::IsRevealComplete() {
  Runtime().stateStack.current.resultStatus = Text().layout.IsRevealComplete();
}

void TextCommand::LineDone() {
  Text().lineDone = true;
}

void TextCommand::SetTextOrigin() {
  Text().layout.origin.Set(GetIntArgAsFloat(0), GetIntArgAsFloat(1));
}

// A negative index means no name and gives an empty string, so the vector is not read with it.
void TextCommand::GetCharacterName() {
  const std::vector<std::string>& names = Text().characterNames;
  const int32_t index = GetIntArgInRange(0, static_cast<int32_t>(names.size()), -1);
  Runtime().stateStack.current.resultString =
      index < 0 ? std::string() : names[static_cast<size_t>(index)];
}

void TextCommand::GetSkipFlags() {
  const SkipMap& map = *Text().skipMap;
  const bool flags[] = {map.autoSkip, map.skipRead, map.skipToChoice, map.lineWasRead};
  WriteFlags(0, 1, flags);
}

// Sets three of the four flags GetSkipFlags reports; lineWasRead has no argument here and keeps
// its value.
void TextCommand::SetSkipFlags() {
  SkipMap& map = *Text().skipMap;
  map.autoSkip = GetBoolArg(0);
  map.skipRead = GetBoolArg(1);
  map.skipToChoice = GetBoolArg(2);
}

// Appends without looking for duplicates, so a name added twice is listed twice.
void TextCommand::AddFontName() {
  Text().fontNames.push_back(GetStringArg(0));
}

void TextCommand::GetFontChoice() {
  Runtime().stateStack.current.resultInt = Text().fontChoice;
}

void TextCommand::SetWindowColor() {
  Text().windowColor.Set(GetIntArg(0), GetIntArg(1), GetIntArg(2), GetIntArg(3));
}

// Returns the parts in the order SetWindowColor takes them, alpha first, so a script can save a
// colour and restore it.
void TextCommand::GetWindowColor() {
  const ArgbColor& color = Text().windowColor;
  SetIntArg(0, color.alpha.Value());
  SetIntArg(1, color.red.Value());
  SetIntArg(2, color.green.Value());
  SetIntArg(3, color.blue.Value());
}

// The two wrap flags are kept opposite, so exactly one way of breaking lines is on. Both limits
// are stored whichever way is chosen.
void TextCommand::SetWrap() {
  TextLayout& layout = Text().layout;
  layout.wrapByColumns = GetBoolArg(0);
  layout.wrapByWidth = !layout.wrapByColumns;
  layout.columnLimit = GetIntArg(1);
  layout.widthLimit = GetIntArg(2);
}

// The runtime and the statements keep plain pointers, which works because the command object has
// static storage. The voice callback captures nothing and looks the setting up on each call.
void InstallTextCommand() {
  Statements().textLines = &TheTextSetting();
  TheMedia().setVoiceLevel = [](int32_t level) { TheTextSetting().SetVoiceVolume(level); };
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Text), &gTextCommand);
}
