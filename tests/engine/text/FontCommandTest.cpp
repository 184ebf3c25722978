// The font statements (class 19) and the font objects.
#include "tests/engine/text/TextTestFixture.h"

namespace {

class FontCommandTest : public TextTest {};

TEST_F(FontCommandTest, SettingsGoInAndComeBackOutAndResetRestoresTheDefaults) {
  RunRows({
      {"Font.SetTextColor(fonts[0], 300, 1, -1, 7)\n"
       "Font.GetTextColor(fonts[0], a[0], a[1], a[2], a[3])",
       "a[0]=44 a[1]=1 a[2]=255 a[3]=7"},
      {"Font.SetShadowColor(fonts[0], 128, 4, 5, 6)\n"
       "Font.GetShadowColor(fonts[0], a[0], a[1], a[2], a[3])",
       "a[0]=128 a[1]=4 a[2]=5 a[3]=6"},
      {"Font.SetShadow(fonts[0], true, -3, 9)\nFont.GetShadow(fonts[0], ok, i, j)",
       "ok=1 i=-3 j=9"},
      {"Font.SetLayoutSwitches(fonts[0], 4, 6, false, true, true, true)\n"
       "Font.GetLayoutSwitches(fonts[0], i, j, ba[0], ba[1], ba[2], ba[3])",
       "i=4 j=6 ba[0]=0 ba[1]=1 ba[2]=1 ba[3]=1"},
      {"Font.SetGlyphFlag(fonts[0], true)\nFont.SetOutline(fonts[0], true)\n"
       "ok = bool(Font.GetGlyphFlag(fonts[0]))\nba[0] = bool(Font.GetOutline(fonts[0]))",
       "ok=1 ba[0]=1"},
      // Reset: shadow offsets 2 and 2, the draw flag on, the rest off, black shadow, white
      // text; the glyph flag stays.
      {"Font.SetGlyphFlag(fonts[0], true)\nFont.SetShadow(fonts[0], true, 7, 7)\n"
       "Font.SetOutline(fonts[0], true)\nFont.SetTextColor(fonts[0], 1, 2, 3, 4)\n"
       "Font.Reset(fonts[0])\n"
       "ok = bool(Font.GetGlyphFlag(fonts[0]))\nba[0] = bool(Font.GetOutline(fonts[0]))\n"
       "Font.GetShadow(fonts[0], ba[1], i, j)\nFont.GetTextColor(fonts[0], a[0], a[1], a[2], "
       "a[3])\n"
       "Font.GetShadowColor(fonts[0], b[0], b[1], b[2], b[3])\n"
       "Font.GetLayoutSwitches(fonts[0], k, n, ba[2], ba[3], ba[3], ba[3])",
       "ok=1 ba[0]=0 ba[1]=0 i=2 j=2 a[0]=255 a[1]=255 a[3]=255 b[0]=255 b[1]=0 b[3]=0 k=0 n=0 "
       "ba[2]=1"},
  });
}

TEST_F(FontCommandTest, ReleaseResetsTheElementsFromTheArgumentUpToTheEnd) {
  struct Case {
    int32_t end;
    const char* reset;  // which of the five elements are back to white
  };
  for (const Case c : {Case{0, "00111"}, Case{4, "00110"}, Case{99, "00111"}, Case{1, "00000"}}) {
    SCOPED_TRACE(c.end);
    RunSource(
        "font f[5]\ni = 0\nwhile (i < 5) {\n  Font.SetTextColor(f[i], 1, 1, 1, 1)\n  i += 1\n}\n"
        "Font.Release(f[2], " +
        std::to_string(c.end) +
        ")\ni = 0\nwhile (i < 5) {\n  Font.GetTextColor(f[i], a[i], j, j, j)\n  i += 1\n}\n");
    std::string reset;
    for (int32_t i = 0; i < 5; ++i) reset += *Find<spt::ValueType::Int>("a", i) == 255 ? '1' : '0';
    EXPECT_EQ(reset, c.reset);
  }
}

TEST_F(FontCommandTest, DrawTextLaysTheFormattedTextOutAndDrawsItAtOnce) {
  FontObject& font = Font(0);
  struct Case {
    const char* call;
    int32_t columns;
    std::vector<const char*> lines;  // the characters of each line drawn
  };
  const Case cases[] = {
      // Without wrapping only line feeds break lines.
      {"Font.DrawText(fonts[0], 10, 20, false, \"ab\\ncd%d\", 5)", 2, {"ab", "cd5"}},
      // With wrapping also the message window's column count, keeping closing marks on the line.
      {"Font.DrawText(fonts[0], 10, 20, true, \"abc。d\")", 3, {"abc。", "d"}},
      {"Font.DrawText(fonts[0], 10, 20, true, \"%s\", \"\")", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    recording[0].drawn.clear();
    TheTextSetting().layout.columnLimit = c.columns;
    RunSource(c.call);
    std::vector<std::string> lines;
    float lastY = -1;
    for (const FakeSpriteFont::Drawn& d : recording[0].drawn) {
      if (d.text == "\n") continue;
      if (lines.empty() || d.y != lastY) lines.emplace_back();
      lines.back() += d.text;
      lastY = d.y;
    }
    std::vector<std::string> expected;
    for (const char* line : c.lines) expected.push_back(Sjis(line));
    EXPECT_EQ(lines, expected);
    if (!recording[0].drawn.empty()) {
      EXPECT_FLOAT_EQ(recording[0].drawn[0].x, 10.0f);
    }
  }
  // The font's settings decide how: its colour (red and blue exchanged in the GDI form), its
  // alpha as the fixed alpha.
  font.textColor.Set(128, 255, 0, 0);
  recording[0].drawn.clear();
  RunSource("Font.DrawText(fonts[0], 0, 0, false, \"x\")");
  ASSERT_EQ(recording[0].drawn.size(), 1u);
  EXPECT_FLOAT_EQ(recording[0].drawn[0].color.b, 1.0f);
  EXPECT_FLOAT_EQ(recording[0].drawn[0].color.a, 128.0f / 255.0f);
}

TEST_F(FontCommandTest, ColorBiasReachesOnlyTheAtlasFont) {
  for (const FontForm form : {FontForm::kGdi, FontForm::kSpriteFont, FontForm::kSpriteFont2}) {
    FontObject::SetForm(form);
    FontObject& font = Font(0);
    font.spriteFont2.SetColorBias(1.0f);
    RunSource("Font.SetColorBias(fonts[0], 1.75)");
    EXPECT_FLOAT_EQ(font.spriteFont2.colorBias, form == FontForm::kSpriteFont2 ? 1.75f : 1.0f);
  }
}

}  // namespace
