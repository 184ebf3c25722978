/*
 * Runs the script statements that create, change, query, draw with and release fonts. Execute
 * finds the Font in argument 0, keeps it in font_ and calls the handler bound to the statement's
 * opcode; the handlers take their other inputs from the script's arguments and write answers back
 * to them or to the result status. Drawing builds one record per character, sets up the command's
 * own layout from the font, arranges it and draws it in the same statement. InstallFontCommand has
 * to run first, as it registers both the Font type and the command.
 */
#include "engine/text/FontCommand.h"

#include <cstdio>

#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/SceneDrawing.h"
#include "engine/text/TextMessages.h"
#include "engine/text/TextSetting.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace {

// One instance serves every script, so font_ and the layout's contents carry over from one
// statement to the next; Execute and DrawText set what they need afresh.
FontCommand gFontCommand;

constexpr int32_t kBoldWeight = 700;
constexpr int32_t kTabWidth = 4;

}  // namespace

FontCommand::FontCommand() {
  // The override switches below are set once here, while the values they apply are refreshed by
  // PrepareLayout before each draw.
  layout.SetStandardRuleLists();
  layout.tabWidth = kTabWidth;
  // Each string is drawn whole at once, its alphas and flags from the font.
  layout.textAlphaOverride = true;
  layout.edgeAlphaOverride = true;
  layout.alternateOverride = true;
  layout.shadowOverride = true;
  layout.outlineOverride = true;
  layout.gradientOverride = true;
}

const StatementHandlers<FontCommand>& FontCommand::Handlers() {
  // The table is built at compile time: each KVR_STATEMENT line of Font.def becomes one Bind of an
  // opcode to a member function. A new statement therefore needs a line there and a handler of
  // that name here.
  static constexpr auto kTable = [] {
    StatementHandlers<FontCommand> table(spt::CommandClass::Font);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&FontCommand::handler>(opcode);
#include "engine/script/statements/Font.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

// The handlers use font_ without a test, which is sound only because this method returns before
// the dispatch when it is null. That holds for Release too: a range whose first element has no
// Font is passed over whole.
ExecuteResult FontCommand::Execute(Script& s) {
  Begin(s);
  auto* slot = GetElementArg<spt::ValueType::Font>(0);
  font_ = slot != nullptr ? slot->As<FontObject>() : nullptr;
  // A statement without a Font has nothing to work on; it is passed over.
  if (font_ == nullptr) {
    LogRuntimeDetail(s.name, "a font statement without a Font in argument 0 was passed over");
    return ExecuteResult::Next;
  }
  Handlers().Find(s.statements[s.current].opcode)(*this);
  return result;
}

// GetFontInfo reports height, face name, bold and italic in these same argument positions, 1 to 4.
void FontCommand::Create() {
  font_->Create(GetStringArg(2), GetIntArg(1), GetBoolArg(3), GetBoolArg(4));
}

void FontCommand::DrawText() {
  const std::string text = script->FormatString(4);
  if (text.empty()) return;
  layout.ClearRecords();
  FontOperator style;
  font_->ApplyStyle(style, /*withShadowFlag=*/true);
  // Steps by character, not by byte: a one-byte letter followed by a two-byte character is 3
  // bytes, so i goes 0, 1, 3 and two records are added. Every record starts from the same font
  // style and differs only in its text.
  for (size_t i = 0; i < text.size();) {
    const bool doubleByte = IsDoubleByteAt(text, i);
    style.SetText(std::string_view(text).substr(i), doubleByte, 0);
    layout.AddRecord(style);
    i += doubleByte ? 2 : 1;
  }
  // The order matters: Arrange places the records by the settings PrepareLayout has just made, and
  // the column check needs the limit it copied.
  PrepareLayout(GetBoolArg(3));
  if (layout.wrapByColumns && layout.columnLimit <= 0) TellNoColumnCount();
  layout.Arrange();
  layout.RevealAll();
  DrawInScene(layout);
}

void FontCommand::TellNoColumnCount() {
  // Kept for the life of the process, so only the first such statement of any script is reported
  // and a draw repeated every frame does not flood the error output.
  static bool told = false;
  if (told) return;
  told = true;
  std::fprintf(stderr,
               "kvr: Font.DrawText in %s line %d wraps (its wrap argument is true) but the column "
               "count is %d, so every character starts a line of its own: it wraps at the message "
               "text's column count, which the start-up file's columns or Text.SetWrap gives "
               "(Text.SetWrap(false, COLUMNS, WIDTH) keeps the message text wrapping by width)\n",
               os::Cp932ToUtf8Lossy(script->name).c_str(), script->CurrentLine(),
               layout.columnLimit);
}

void FontCommand::PrepareLayout(bool wrap) {
  const FontObject& f = *font_;
  layout.textAlphaValue = f.textColor.alpha.ToFloat();
  layout.edgeAlphaValue = f.shadowColor.alpha.ToFloat();
  layout.alternateValue = f.drawFlag;
  layout.shadowValue = f.shadow;
  layout.gradientValue = f.glyphFlag;
  layout.outlineValue = f.outline;
  layout.vertical = f.vertical;
  layout.centerLines = f.centerLines;
  layout.linesLeftward = f.rightToLeft;
  layout.origin.Set(GetIntArgAsFloat(1), GetIntArgAsFloat(2));
  layout.spacing.Set(static_cast<float>(f.spacingX), static_cast<float>(f.spacingY));
  // The wrap argument turns on both the line-start rule and wrapping by columns; without it
  // neither applies. The column limit is fetched at each draw, so a change to the message text's
  // setting takes effect at the next one.
  layout.lineStartRule = wrap;
  layout.wrapByColumns = wrap;
  layout.columnLimit = TheTextSetting().layout.columnLimit;
}

void FontCommand::Reset() {
  font_->Reset();
}

// Argument 1 is the number of elements, counted from the one in argument 0. The slots themselves
// are emptied here, whereas Reset keeps the font in its slot and resets the object. Nothing may
// use font_ after the loop, since its slot is among those emptied.
void FontCommand::Release() {
  const auto fonts = ElementRangeArg<spt::ValueType::Font>(0, GetIntArg(1));
  if (!fonts) {
    // The loop below dereferences the range, so it relies on this call not returning.
    FatalRuntimeError("%s", TextText(TextMessage::ReleaseNotFont).c_str());
  }
  for (auto* slot : *fonts) {
    if (slot != nullptr) slot->Reset();
  }
}

// Alpha comes first, then red, green and blue. ReadColor takes the same order, so a colour that
// was fetched can be passed straight back to a set statement.
void FontCommand::WriteColor(const ArgbColor& color) {
  SetIntArg(1, color.alpha.Value());
  SetIntArg(2, color.red.Value());
  SetIntArg(3, color.green.Value());
  SetIntArg(4, color.blue.Value());
}

ArgbColor FontCommand::ReadColor() const {
  return ArgbColor(GetIntArg(1), GetIntArg(2), GetIntArg(3), GetIntArg(4));
}

void FontCommand::GetTextColor() {
  WriteColor(font_->textColor);
}

void FontCommand::GetShadowColor() {
  WriteColor(font_->shadowColor);
}

void FontCommand::SetTextColor() {
  font_->textColor = ReadColor();
}

void FontCommand::SetShadowColor() {
  font_->shadowColor = ReadColor();
}

void FontCommand::GetFontInfo() {
  gdi::LogFont logFont;
  // A font never created reports the empty creation record.
  (void)font_->GetLogFont(&logFont);
  SetIntArg(1, logFont.height);
  SetStringArg(2, logFont.faceName);
  // Bold means a weight of exactly 700; any other weight, 600 or 800 for instance, reads as false.
  SetBoolArg(3, logFont.weight == kBoldWeight);
  SetBoolArg(4, logFont.italic);
}

void FontCommand::GetLayoutSwitches() {
  SetIntArg(1, font_->spacingX);
  SetIntArg(2, font_->spacingY);
  SetBoolArg(3, font_->drawFlag);
  SetBoolArg(4, font_->centerLines);
  SetBoolArg(5, font_->vertical);
  SetBoolArg(6, font_->rightToLeft);
}

void FontCommand::SetLayoutSwitches() {
  font_->spacingX = GetIntArg(1);
  font_->spacingY = GetIntArg(2);
  font_->drawFlag = GetBoolArg(3);
  font_->centerLines = GetBoolArg(4);
  font_->vertical = GetBoolArg(5);
  font_->rightToLeft = GetBoolArg(6);
}

void FontCommand::GetShadow() {
  SetBoolArg(1, font_->shadow);
  SetIntArg(2, font_->shadowX);
  SetIntArg(3, font_->shadowY);
}

void FontCommand::SetShadow() {
  font_->shadow = GetBoolArg(1);
  font_->shadowX = GetIntArg(2);
  font_->shadowY = GetIntArg(3);
}

// The answer goes to the result status of the current state, not to an argument; GetOutline does
// the same.
void FontCommand::GetGlyphFlag() {
  Runtime().stateStack.current.resultStatus = font_->glyphFlag;
}

void FontCommand::GetOutline() {
  Runtime().stateStack.current.resultStatus = font_->outline;
}

void FontCommand::SetGlyphFlag() {
  font_->glyphFlag = GetBoolArg(1);
}

void FontCommand::SetOutline() {
  font_->outline = GetBoolArg(1);
}

void FontCommand::SetColorBias() {
  font_->SetColorBias(GetFloatArg(1));
}

// The GDI mode wins when both switches are true. The runtime is handed the address of the static
// command, which stays valid until the program ends.
void InstallFontCommand(bool gdiMode, bool spriteFont2) {
  FontObject::SetForm(gdiMode       ? FontForm::kGdi
                      : spriteFont2 ? FontForm::kSpriteFont2
                                    : FontForm::kSpriteFont);
  RegisterObjectFactory(spt::ValueType::Font, [] { return std::make_unique<FontObject>(); });
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Font), &gFontCommand);
}
