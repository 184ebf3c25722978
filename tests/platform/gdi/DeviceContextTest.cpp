/*
 * Checks drawing through a device context, bitmap copies, Shift-JIS splitting and FreeType glyphs.
 * The fixture's tests draw into a small white bitmap with a rasterizer of plain boxes and read
 * pixels back, so their numbers do not depend on installed fonts. The bitmap tests make their own
 * bitmaps and contexts. The FreeType tests each make a rasterizer, and several depend on the
 * Japanese and DejaVu faces of the machine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/FreeTypeRasterizer.h"

using namespace gdi;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A picture of a bitmap: '#' where the pixel is `ink`, '.' elsewhere.
std::vector<std::string> Picture(const Dib& dib, uint32_t ink) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < dib.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < dib.Width(); ++x) {
      row.push_back(dib.GetArgb(x, y) == ink ? '#' : '.');
    }
    rows.push_back(row);
  }
  return rows;
}

// Gives each test a white 8 by 6 bitmap selected into a context, with the box rasterizer as the
// current one.
class DeviceContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentRasterizer(&boxes_);
    dib_ = Dib::Create(8, 6, 32);
    dc_.SelectBitmap(dib_.get());
    ASSERT_TRUE(dc_.FillRect(dib_->Bounds(), Brush{MakeColorRef(255, 255, 255)}));
  }
  // The current rasterizer is set by pointer to a member of the fixture, so it is cleared before
  // that member is destroyed.
  void TearDown() override { SetCurrentRasterizer(nullptr); }

  BoxRasterizer boxes_;
  // Declared before the context, so it is destroyed after it and the context does not outlive its
  // selected bitmap.
  std::unique_ptr<Dib> dib_;
  DeviceContext dc_;
};

}  // namespace

TEST_F(DeviceContextTest, ShapesUseThePenAndBrush) {
  const Pen pen{0, 1, PenStyle::kSolid};
  const Brush brush{MakeColorRef(255, 0, 0)};
  dc_.SelectPen(&pen);
  dc_.SelectBrush(&brush);
  // The right and bottom edges are exclusive: the shape covers columns 1 to 4 and rows 1 to 3,
  // with the pen on the border and the brush inside.
  ASSERT_TRUE(dc_.Rectangle(1, 1, 5, 4));
  EXPECT_EQ(Picture(*dib_, kBlack), (std::vector<std::string>{
                                        "........",
                                        ".####...",
                                        ".#..#...",
                                        ".####...",
                                        "........",
                                        "........",
                                    }));
  EXPECT_EQ(dib_->GetArgb(2, 2), 0xFFFF0000u);

  ASSERT_TRUE(dc_.MoveTo(0, 5));
  // Ending at x = 8, one past the last column, is what fills the whole row, since the end point is
  // left out.
  ASSERT_TRUE(dc_.LineTo(8, 5));
  ASSERT_TRUE(dc_.MoveTo(7, 0));
  ASSERT_TRUE(dc_.LineTo(7, 3));  // the end point is not drawn
  const std::vector<std::string> picture = Picture(*dib_, kBlack);
  EXPECT_EQ(picture[5], "########");
  EXPECT_EQ(picture[2].back(), '#');
  EXPECT_EQ(picture[3].back(), '.');

  // Shapes far outside the bitmap are cut, never written out of bounds.
  ASSERT_TRUE(dc_.Ellipse(-100, -100, 200, 200));
  ASSERT_TRUE(dc_.MoveTo(-1000000, -5));
  ASSERT_TRUE(dc_.LineTo(1000000, 3));
}

TEST_F(DeviceContextTest, EllipseIsSymmetric) {
  const Brush brush{0};
  dc_.SelectBrush(&brush);
  ASSERT_TRUE(dc_.Ellipse(0, 0, 8, 6));
  const std::vector<std::string> picture = Picture(*dib_, kBlack);
  // Each row must read the same backwards and equal its mirror row: row 1 against row 4, for
  // example.
  for (int32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(picture[y], std::string(picture[y].rbegin(), picture[y].rend()));
    EXPECT_EQ(picture[y], picture[5 - y]);
  }
  EXPECT_EQ(picture[0][0], '.');
  EXPECT_EQ(picture[3], "########");
}

TEST_F(DeviceContextTest, TextUsesTheTextColourAndBackgroundMode) {
  const Font font{LogFont{10, 0, 400, false, false, false, 128, "x"}};
  EXPECT_FALSE(dc_.TextOut(0, 0, "A"));  // no font selected
  dc_.SelectFont(&font);
  EXPECT_FALSE(dc_.TextOut(0, 0, ""));
  dc_.SetTextColor(MakeColorRef(0, 0, 255));
  dc_.SetBkMode(BackgroundMode::kTransparent);
  // Starting at x = 1, A covers columns 1 to 4, column 5 is the gap, and B starts at column 6 and
  // is cut at the bitmap's edge.
  ASSERT_TRUE(dc_.TextOut(1, 0, "AB"));
  // Box glyphs: 4 columns wide (advance 5), 8 rows tall from the top of the cell.
  EXPECT_EQ(dib_->GetArgb(1, 0), 0xFF0000FFu);
  // The gap stays white because transparent mode paints no background behind the text.
  EXPECT_EQ(dib_->GetArgb(5, 0), kWhite);
  EXPECT_EQ(dib_->GetArgb(6, 5), 0xFF0000FFu);
  EXPECT_EQ(dc_.TextWidth("AB"), 10);
  TextMetrics metrics;
  ASSERT_TRUE(dc_.GetTextMetrics(metrics));
  EXPECT_EQ(metrics.ascent, 8);

  GdiRect measured{0, 0, 7, 0};
  // At 5 a character, "AB CD" does not fit in 7, so it breaks into two lines of 10, giving 20. A
  // single word cannot be broken, so the rectangle widens to the 10 that "AB" needs.
  EXPECT_EQ(dc_.DrawText("AB CD", measured, kDtWordBreak | kDtCalcRect), 20);
  EXPECT_EQ(measured.right, 5 + 5);
}

TEST_F(DeviceContextTest, GlyphOutlinesInGdiLayout) {
  const Font font{LogFont{10, 0, 400, false, false, false, 128, "x"}};
  dc_.SelectFont(&font);
  GlyphMetrics metrics;
  // Without a buffer the call only tells the size needed: 4 columns of one byte by 8 rows.
  EXPECT_EQ(dc_.GetGlyphOutline('A', GlyphFormat::kGray8, metrics, nullptr), 4 * 8);
  std::vector<uint8_t> gray;
  ASSERT_EQ(dc_.GetGlyphOutline('A', GlyphFormat::kGray8, metrics, &gray), 32);
  // Gray levels in this format run from 0 to 64, so 64 is full ink.
  EXPECT_EQ(gray[0], 64);
  EXPECT_EQ(metrics.blackBoxX, 4u);
  EXPECT_EQ(metrics.cellIncX, 5);
  std::vector<uint8_t> mono;
  // One bit a pixel, but each row is padded to 4 bytes, so 8 rows again take 32. The 4 inked
  // columns are the high bits of the first byte, 0xF0.
  ASSERT_EQ(dc_.GetGlyphOutline('A', GlyphFormat::kBitmap, metrics, &mono), 4 * 8);
  EXPECT_EQ(mono[0], 0xF0);
  // A space is an empty glyph.
  EXPECT_EQ(dc_.GetGlyphOutline(' ', GlyphFormat::kGray8, metrics, &gray), 0);
  std::vector<AbcWidth> widths;
  ASSERT_TRUE(dc_.GetCharAbcWidths('A', 'B', widths));
  ASSERT_EQ(widths.size(), 2u);
  // The advance of 5 less the 4 columns of the box leaves 1 on the right.
  EXPECT_EQ(widths[0].c, 1);
}

TEST(DibTest, CopiesAndConversions) {
  auto source = Dib::Create(3, 2, 24);
  auto target = Dib::Create(4, 4, 32);
  ASSERT_TRUE(source && target);
  source->SetArgb(0, 0, 0xFF102030u);
  source->SetArgb(2, 1, 0xFF405060u);
  DeviceContext from(source.get()), to(target.get());
  ASSERT_TRUE(BitBlt(to, 2, 2, 3, 2, from, 0, 0));  // cut at the right edge
  // Of the 3 columns only 2 and 3 exist in the target; source pixel (2, 1) would land on column 4
  // and is dropped.
  EXPECT_EQ(target->GetArgb(2, 2), 0xFF102030u);
  EXPECT_EQ(target->GetArgb(0, 0), 0u);
  ASSERT_TRUE(BitBlt(to, -2, -1, 3, 2, from, 0, 0));  // cut at the top left
  // With the origin at (-2, -1), target pixel (0, 0) takes source pixel (2, 1).
  EXPECT_EQ(target->GetArgb(0, 0), 0xFF405060u);
  // A source context with no bitmap makes the copy fail.
  EXPECT_FALSE(BitBlt(to, 0, 0, 1, 1, DeviceContext(), 0, 0));

  auto sixteen = Dib::Create(1, 1, 16);
  sixteen->SetArgb(0, 0, 0xFFFFFFFFu);
  // The narrower 16-bit channels must widen back to a full 255, so white stays white.
  EXPECT_EQ(sixteen->GetArgb(0, 0), 0xFFFFFFFFu);

  auto indexed = Dib::Create(2, 1, 8);
  indexed->Palette()[1] = 0x00FF0000u;
  indexed->SetArgb(0, 0, 0xFFF00000u);
  // An 8-bit bitmap stores a palette index, so F00000 reads back as FF0000, the colour of entry 1.
  EXPECT_EQ(indexed->GetArgb(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Dib::Create(1, 1, 12), nullptr);
  EXPECT_EQ(Dib::Create(-1, 1, 32), nullptr);
}

TEST(DibTest, SetAndStretchCallerRows) {
  // Two rows, bottom-up, 8 bits through a palette: bottom row indices 1 1, top row 2 2.
  const uint32_t palette[3] = {0, 0x0000FF, 0x00FF00};
  // Rows are padded to 4 bytes, hence two zero bytes after each pair of indices.
  const uint8_t rows[8] = {1, 1, 0, 0, 2, 2, 0, 0};
  DibFormat format;
  format.width = 2;
  format.height = 2;
  format.bitsPerPixel = 8;
  format.palette = palette;
  format.paletteSize = 3;
  auto target = Dib::Create(2, 2, 32);
  EXPECT_EQ(SetDIBits(*target, 0, 2, rows, sizeof rows, format), 2);
  EXPECT_EQ(target->GetArgb(0, 0), 0xFF00FF00u);
  EXPECT_EQ(target->GetArgb(0, 1), 0xFF0000FFu);
  // Three rows of 4 bytes need 12, and only 8 are given.
  EXPECT_EQ(SetDIBits(*target, 0, 3, rows, sizeof rows, format), -1) << "buffer too short";

  auto big = Dib::Create(4, 4, 32);
  DeviceContext dc(big.get());
  EXPECT_EQ(StretchDIBits(dc, {0, 0, 4, 4}, {0, 0, 2, 2}, rows, sizeof rows, format), 4);
  // Each source pixel covers 2 by 2 target pixels, so (1, 1) still shows the top row and (3, 3)
  // the bottom one.
  EXPECT_EQ(big->GetArgb(1, 1), 0xFF00FF00u);
  EXPECT_EQ(big->GetArgb(3, 3), 0xFF0000FFu);
  // An empty target rectangle gives 0 rows, unlike the -1 for a format that is not supported.
  EXPECT_EQ(StretchDIBits(dc, {0, 0, 0, 4}, {0, 0, 2, 2}, rows, sizeof rows, format), 0);
  format.height = -2;  // top-down: the first stored row is the top
  ASSERT_EQ(StretchDIBits(dc, {0, 0, 4, 4}, {0, 0, 2, 2}, rows, sizeof rows, format), 4);
  EXPECT_EQ(big->GetArgb(0, 0), 0xFF0000FFu);
  format.bitsPerPixel = 4;
  EXPECT_EQ(StretchDIBits(dc, {0, 0, 4, 4}, {0, 0, 2, 2}, rows, sizeof rows, format), -1);
}

TEST(SjisTest, SplitsOneAndTwoByteCharacters) {
  const std::vector<SjisCharacter> chars = SplitShiftJis("A\x82\xa0\xb1");  // A, あ, ｱ
  ASSERT_EQ(chars.size(), 3u);
  // A two-byte character's code has the lead byte high: 0x82 and 0xA0 make 0x82A0. The byte 0xB1
  // stands alone as half-width kana.
  EXPECT_EQ(chars[1].code, 0x82A0u);
  EXPECT_EQ(chars[1].unicode, U'\u3042');
  EXPECT_EQ(chars[2].unicode, U'\uFF71');
  EXPECT_EQ(SplitShiftJis("\x82").size(), 1u);  // a lone lead byte stays one character
}

TEST(FreeTypeRasterizerTest, JapaneseFaceRendersKana) {
  FreeTypeRasterizer rasterizer;
  const std::string gothic =
      "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
  const std::string path = rasterizer.ResolveFace(gothic);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.find("ipag") != std::string::npos ||
              path.find("japanese-gothic") != std::string::npos)
      << path;
  const LogFont font{24, 0, 400, false, false, false, 128, gothic};
  TextMetrics metrics;
  ASSERT_TRUE(rasterizer.GetTextMetrics(font, metrics));
  EXPECT_EQ(metrics.height, 24);
  GlyphImage glyph;
  ASSERT_TRUE(rasterizer.RenderGlyph(font, U'\u3042', true, glyph));
  EXPECT_GT(glyph.width, 10);
  EXPECT_GT(glyph.rows, 10);
  // Both are measured up from the baseline, so this keeps the glyph from rising above its cell.
  EXPECT_LE(glyph.top, metrics.ascent);
  ASSERT_TRUE(rasterizer.RenderGlyph(font, U' ', true, glyph));
  // A space has no pixels but still moves the pen, so rendering it succeeds with an empty image.
  EXPECT_EQ(glyph.width * glyph.rows, 0);
  EXPECT_GT(glyph.advance, 0);
}

TEST(FreeTypeRasterizerTest, MissingCharactersComeFromTheJapaneseFace) {
  FreeTypeRasterizer rasterizer;
  ASSERT_NE(rasterizer.ResolveFace("DejaVu Sans").find("DejaVu"), std::string::npos)
      << "a Latin face without kana is needed here";
  const LogFont latin{20, 0, 400, false, false, false, 128, "DejaVu Sans"};
  // An empty face name selects the Japanese face, which gives the image to compare with.
  const LogFont japanese{20, 0, 400, false, false, false, 128, ""};
  GlyphImage borrowed, own;
  ASSERT_TRUE(rasterizer.RenderGlyph(latin, U'\u6f22', true, borrowed));  // 漢
  ASSERT_TRUE(rasterizer.RenderGlyph(japanese, U'\u6f22', true, own));
  EXPECT_GT(borrowed.width, 10);
  // Equal coverage shows that the Latin face's missing character was drawn by the Japanese face at
  // the same size.
  EXPECT_EQ(borrowed.coverage, own.coverage);
  // Latin characters stay the Latin face's, and control characters draw nothing.
  ASSERT_TRUE(rasterizer.RenderGlyph(latin, U'g', true, borrowed));
  ASSERT_TRUE(rasterizer.RenderGlyph(japanese, U'g', true, own));
  // The fallback is chosen for each character, so a letter the Latin face has must differ from the
  // Japanese face's.
  EXPECT_NE(borrowed.coverage, own.coverage);
  ASSERT_TRUE(rasterizer.RenderGlyph(latin, U'\n', true, borrowed));
  EXPECT_EQ(borrowed.width * borrowed.rows, 0);
  EXPECT_EQ(borrowed.advance, 0);
}

// "Terminal", the tool windows' face, is a fixed-pitch face that has the half-width kana of their
// captions: every half-width character as wide as the others, a full-width one twice as wide.
TEST(FreeTypeRasterizerTest, TerminalIsAFixedPitchFaceWithKana) {
  EXPECT_EQ(FreeTypeRasterizer::FamilyOf("Terminal"), "IPAGothic");
  EXPECT_EQ(FreeTypeRasterizer::FamilyOf(""), "IPAGothic");
  EXPECT_EQ(FreeTypeRasterizer::FamilyOf("DejaVu Sans"), "DejaVu Sans");
  FreeTypeRasterizer rasterizer;
  const LogFont terminal{13, 0, 400, false, false, false, 128, "Terminal"};
  const auto advance = [&](char32_t code) {
    GlyphImage glyph;
    EXPECT_TRUE(rasterizer.RenderGlyph(terminal, code, true, glyph));
    return glyph.advance;
  };
  const int32_t half = advance(U'i');
  EXPECT_GT(half, 4);
  for (const char32_t code : {U'W', U'0', U' ', U'\uFF92' /* ﾒ */, U'\uFF9E' /* ﾞ */})
    EXPECT_EQ(advance(code), half) << static_cast<uint32_t>(code);
  // Widths are whole pixels, so the double width may be off by one from rounding.
  EXPECT_NEAR(advance(U'\u5909' /* 変 */), 2 * half, 1);
  // The kana are the face's own, not the fallback face's.
  GlyphImage own;
  ASSERT_TRUE(rasterizer.RenderGlyph(terminal, U'\uFF92', true, own));
  EXPECT_GT(own.width * own.rows, 0);
  EXPECT_EQ(rasterizer.ResolveFace("Terminal"), rasterizer.ResolveFace("MS Gothic"));
}

TEST(FreeTypeRasterizerTest, ScriptSizesStayBounded) {
  FreeTypeRasterizer rasterizer;
  // A negative height asks for a character height rather than a cell height; whatever the request,
  // the image is held to 2048 rows.
  const LogFont huge{-2000000000, 0, 700, true, false, false, 128, "MS Mincho"};
  GlyphImage glyph;
  ASSERT_TRUE(rasterizer.RenderGlyph(huge, U'\u6f22', true, glyph));
  EXPECT_LE(glyph.rows, 2048);
  // The lowest 32-bit value has no positive counterpart in 32 bits, so it tests that turning the
  // height positive copes with it.
  const LogFont smallest{-2147483647 - 1, 0, 400, false, false, false, 128, ""};
  EXPECT_TRUE(rasterizer.RenderGlyph(smallest, U'A', false, glyph));
}

namespace {

// The font files the process has mapped, from the kernel's list of its mappings.
std::vector<std::string> MappedFontFiles() {
  std::vector<std::string> fonts;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // The path is the last field of a mapping's line and starts at its first slash; lines without
    // one name no file.
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    for (const char* ending : {".ttf", ".ttc", ".otf"}) {
      // The three endings are each 4 characters long, so comparing the last 4 is enough. A file
      // mapped in several pieces is listed once for each.
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ending) == 0) fonts.push_back(path);
    }
  }
  return fonts;
}

}  // namespace

// Faces read their font files rather than map them: a mapped Japanese font stays in memory by
// every page its glyph lookups touch, once for each size. Glyphs of several sizes and faces are
// drawn as before, and no font file is left mapped.
TEST(FreeTypeRasterizerTest, FontFilesAreReadNotMapped) {
  FreeTypeRasterizer rasterizer;
  ASSERT_NE(rasterizer.ResolveFace("").find('/'), std::string::npos) << "no Japanese face here";
  for (const int32_t height : {16, 24, -20}) {
    for (const char* face : {"", "MS Mincho", "DejaVu Sans"}) {
      const LogFont font{height, 0, 400, false, false, false, 128, face};
      TextMetrics metrics;
      ASSERT_TRUE(rasterizer.GetTextMetrics(font, metrics));
      GlyphImage glyph;
      ASSERT_TRUE(rasterizer.RenderGlyph(font, U'\u6f22', true, glyph));  // 漢
      EXPECT_GT(glyph.width * glyph.rows, 16) << face << " " << height;
      EXPECT_LE(glyph.top, metrics.ascent);
    }
  }
  // The rasterizer is still alive here, so faces it keeps open would show up. The message is
  // evaluated only on failure, when the list has a first entry.
  EXPECT_TRUE(MappedFontFiles().empty()) << MappedFontFiles().front();
}
