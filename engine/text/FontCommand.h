#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "engine/text/FontObject.h"
#include "pmx47/graphics/TextLayout.h"

// Command class 19: the font statements 0x1300 to 0x1311 (statements/Font.def). Argument 0 of
// every statement is the Font it works on; DrawText lays a string out with the command's own
// text layout and draws it at once.
class FontCommand : public Command {
 public:
  FontCommand();
  ExecuteResult Execute(Script& s) override;

  // The layout DrawText uses (its line-breaking rules are the message window's).
  TextLayout layout;

 private:
  static const StatementHandlers<FontCommand>& Handlers();

  void Create();
  void DrawText();
  void Reset();
  void Release();
  void GetTextColor();
  void GetFontInfo();
  void GetLayoutSwitches();
  void GetShadowColor();
  void GetShadow();
  void SetTextColor();
  void SetLayoutSwitches();
  void SetShadowColor();
  void SetShadow();
  void GetGlyphFlag();
  void GetOutline();
  void SetGlyphFlag();
  void SetOutline();
  void SetColorBias();

  // The four channels of a colour into arguments 1 to 4, or from them.
  void WriteColor(const ArgbColor& color);
  ArgbColor ReadColor() const;
  // The layout's settings for DrawText from the font and the arguments.
  void PrepareLayout(bool wrap);
  // Says once that a wrapping DrawText has no column count to wrap at.
  void TellNoColumnCount();

  FontObject* font_ = nullptr;
};

// Registers the Font element type, sets the form every font draws with (the GDI mode's font, else
// the atlas font when asked for, else the default sprite font) and installs the command of class
// 19. kvr and kvr-headless call it through InstallCommandClasses; tests call it directly.
void InstallFontCommand(bool gdiMode, bool spriteFont2);
