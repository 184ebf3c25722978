/*
 * Checks text helpers for Shift-JIS (CP932) strings: byte classes, path splitting, hex numbers,
 * conversion to and from UTF-16, bounded formatting and fixed-size fields. The second byte of a
 * double-byte character can equal an ASCII code such as the backslash, 0x5C. Searches therefore
 * have to step over whole characters, and length limits must not cut one in half. Expected values
 * are largely converted from UTF-8 literals, with the characters chosen to contain such bytes.
 */
#include <gtest/gtest.h>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace {

std::string Sjis(std::string_view utf8) {
  return os::Utf8ToCp932(utf8).value();
}

TEST(TextUtilTest, LeadAndTrailByteRanges) {
  // Lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; trail bytes are 0x40 to 0xFC without 0x7F. The
  // table has a value on both sides of each bound.
  struct Case {
    unsigned char byte;
    bool lead, trail;
  } cases[] = {{0x3F, false, false}, {0x40, false, true}, {0x5C, false, true}, {0x7E, false, true},
               {0x7F, false, false}, {0x80, false, true}, {0x81, true, true},  {0x9F, true, true},
               {0xA0, false, true},  {0xDF, false, true}, {0xE0, true, true},  {0xFC, true, true},
               {0xFD, false, false}, {0x00, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(IsSjisLeadByte(c.byte), c.lead);
    EXPECT_EQ(IsSjisTrailByte(c.byte), c.trail);
  }
}

TEST(TextUtilTest, DoubleByteTestsStayInsideTheText) {
  std::string so = Sjis("ソ");
  EXPECT_TRUE(IsDoubleByteChar(so.c_str()));
  // Starting in the middle of a character sees 0x5C, which is no lead byte.
  EXPECT_FALSE(IsDoubleByteChar(so.c_str() + 1));
  EXPECT_FALSE(IsDoubleByteChar(nullptr));
  EXPECT_FALSE(IsDoubleByteChar("\x83"));  // the terminator is no trail byte
  EXPECT_TRUE(IsDoubleByteAt(so, 0));
  EXPECT_FALSE(IsDoubleByteAt(so, 1));
  EXPECT_FALSE(IsDoubleByteAt(so.substr(0, 1), 0));  // lead byte at the very end
  // An index past the end answers false and is not read.
  EXPECT_FALSE(IsDoubleByteAt(so, 5));
}

TEST(TextUtilTest, PathSplittingStepsOverTrailBytes) {
  // In CP932 this is 83 5C 95 5C, so every second byte looks like a backslash.
  const std::string soHyou = Sjis("ソ表");
  struct Case {
    std::string path;
    std::string fileName;
    std::string folder;
  } cases[] = {
      {"a\\b\\c.txt", "c.txt", "a\\b\\"},
      {"a/b/c.txt", "c.txt", "a/b/"},
      {"plain", "plain", ""},
      {"dir\\", "", "dir\\"},
      {"", "", ""},
      {"x\\" + soHyou, soHyou, "x\\"},  // trail byte 0x5C is no separator
      {soHyou + "\\" + soHyou + ".bmp", soHyou + ".bmp", soHyou + "\\"},
      {Sjis("能力\\十予"), Sjis("十予"), Sjis("能力\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::Cp932ToUtf8Lossy(c.path));
    EXPECT_EQ(std::string(FindFileName(c.path.c_str())), c.fileName);
    // The folder keeps its final separator, so folder plus file name gives the path back
    // unchanged.
    EXPECT_EQ(GetFolderPart(c.path), c.folder);
  }
  EXPECT_EQ(FindFileName(nullptr), nullptr);
  EXPECT_EQ(ToForwardSlashes("a\\" + soHyou + "\\b"), "a/" + soHyou + "/b");
}

TEST(TextUtilTest, FindExtensionTakesTheFirstPeriod) {
  // "ｮ" is not a lead byte; 0x2E never occurs as a trail byte, so only real periods count.
  EXPECT_STREQ(FindExtension("a.b.c"), "b.c");
  EXPECT_STREQ(FindExtension(".ogg"), "ogg");
  EXPECT_EQ(FindExtension("abc"), nullptr);
  EXPECT_EQ(FindExtension(nullptr), nullptr);
  std::string name = Sjis("表紙.bmp");
  EXPECT_STREQ(FindExtension(name.c_str()), "bmp");
}

TEST(TextUtilTest, HexTextAndParsing) {
  EXPECT_EQ(HexText(31), "0x0000001f");
  // Negative numbers show their 32-bit pattern.
  EXPECT_EQ(HexText(-1), "0xffffffff");
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0x1F", 31},
      {"1G2", 0x12},
      {"123456789", 0x23456789},
      {"", 0},
      {"0x", 0},
      {"ffffffff", -1},
      {"0X10", 0x10},  // only a lower-case x is a prefix; 'X' is skipped as a non-digit
      {"80000000", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each digit shifts the value by four bits and non-digits are skipped. "1G2" therefore gives
    // 0x12, and with nine digits the first one is pushed out at the top, leaving 0x23456789.
    EXPECT_EQ(ParseHex(c.text), c.value);
  }
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('7'), 7);
}

TEST(TextUtilTest, WideHexAcceptsAsciiAndFullWidthDigits) {
  struct Case {
    std::u16string text;
    int32_t value;
  } cases[] = {
      {u"０ｘ１Ｆ", 31}, {u"ｆｆ", 255}, {u"0x1f", 31},  // ASCII digits take their own values
      {u"１a２", 0x1A2}, {u"９", 9},     {u"ｇ", 0},
  };
  // Both widths may be mixed within one number, so the digit form is decided per character.
  for (const Case& c : cases) EXPECT_EQ(ParseHexWide(c.text), c.value);
  EXPECT_EQ(FullWidthHexDigitValue(u'Ａ'), 10);
  EXPECT_EQ(FullWidthHexDigitValue(u'ｆ'), 15);
  EXPECT_EQ(FullWidthHexDigitValue(u'５'), 5);
}

TEST(TextUtilTest, ConversionsCarryNoTerminator) {
  std::string narrow = Sjis("表示");
  EXPECT_EQ(NarrowToWide(narrow), u"表示");
  EXPECT_EQ(WideToNarrow(u"表示"), narrow);
  EXPECT_EQ(WideToNarrow(u"表示").size(), 4u);

  char small[4];
  // Four bytes hold one double-byte character and the terminator; the second character would leave
  // no room for the NUL. The returned 3 counts the terminator, unlike the sizes of the string
  // forms above.
  EXPECT_EQ(WideToNarrowBuffer(u"表示", small, sizeof small), 3u);  // cut before the 2nd char
  EXPECT_EQ(std::string(small), Sjis("表"));
  char16_t wide[8];
  EXPECT_EQ(NarrowToWideBuffer(narrow, wide, 8), 3u);
  EXPECT_EQ(std::u16string(wide), u"表示");
  // With no room at all, not even a terminator can be written, hence 0.
  EXPECT_EQ(NarrowToWideBuffer(narrow, wide, 0), 0u);
}

TEST(TextUtilTest, FormatTextIsBoundedAndNeverSplitsACharacter) {
  EXPECT_EQ(FormatText("%d-%s", 12, "ab"), "12-ab");
  EXPECT_EQ(FormatText(nullptr), "");
  std::string longText(5000, 'x');
  EXPECT_EQ(FormatText("%s", longText.c_str()).size(), kFormatTextLimit);
  std::string kana;
  for (int i = 0; i < 3000; ++i) kana += Sjis("あ");
  std::string cut = FormatText("%s", kana.c_str());  // the limit (odd) falls mid-character
  // Cutting exactly at the limit would keep a lead byte without its trail byte, so the result is
  // one byte shorter.
  EXPECT_EQ(cut.size(), kFormatTextLimit - 1);
  EXPECT_TRUE(IsDoubleByteAt(cut, cut.size() - 2));
  // A limit passed by the caller takes the place of the constant.
  EXPECT_EQ(FormatTextLimited(4, "%s", "abcdef"), "abcd");
}

TEST(TextUtilTest, FormatPieceInterpretsOnlyTheTrailingDirective) {
  struct Case {
    std::string piece;
    FormatValue value;
    std::string expected;
  } cases[] = {
      {"HP %d", FormatValue::Int(42), "HP 42"},
      {"%05d", FormatValue::Int(-42), "-0042"},
      {"%5d", FormatValue::Int(42), "   42"},
      {"%x", FormatValue::Int(-1), "ffffffff"},
      {"%u", FormatValue::Int(-1), "4294967295"},
      {"%f", FormatValue::Float(1.5), "1.500000"},
      {"%c", FormatValue::Int('A'), "A"},
      {"name=%s", FormatValue::String("abc"), "name=abc"},
      {"%6s", FormatValue::String("ab"), "    ab"},
      // Script text with printf directives that are not matched stays text: no %n, no %p.
      {"%n%p%ls %d", FormatValue::Int(1), "%n%p%ls 1"},
      {"100%% %d", FormatValue::Int(7), "100% 7"},
      // Types are converted, never reinterpreted: %s of an int, %d of a float or a string.
      {"%s", FormatValue::Int(5), "5"},
      {"%d", FormatValue::Float(-2.9), "-2"},
      {"%d", FormatValue::Float(1e30), "2147483647"},
      {"%d", FormatValue::String("txt"), "txt"},
      {"no directive %", FormatValue::Int(1), "no directive %"},
      // A zero-padded numeric directive given an empty text pads with spaces.
      {"%05f", FormatValue::String(""), "     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    // The value is converted to what the directive asks for: -2.9 is cut to -2, 1e30 stops at the
    // largest 32-bit integer, and a text given to %d is inserted as text. The width counts the
    // sign, so -42 in "%05d" becomes "-0042".
    EXPECT_EQ(FormatPiece(c.piece, c.value), c.expected);
  }
  // A huge width in the piece cannot make the result grow past the common limit.
  EXPECT_EQ(FormatPiece("%99999d", FormatValue::Int(1)).size(), kFormatTextLimit);
}

TEST(TextUtilTest, ReadFixedStringStopsAtTheFirstNulOrTheField) {
  const char field[8] = {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g'};
  std::string out = "old";
  // The returned pointer is the end of the field and not of the text, so consecutive fields can be
  // read one after another even when a NUL ends the text early.
  EXPECT_EQ(ReadFixedString(out, field, 8), field + 8);
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(ReadFixedString(out, field + 3, 5), field + 8);  // no NUL: all five bytes
  EXPECT_EQ(out, "cdefg");
  // A field that begins with NUL yields an empty text and still replaces the old one.
  EXPECT_EQ(ReadFixedString(out, field + 2, 1), field + 3);
  EXPECT_EQ(out, "");
}

TEST(TextUtilTest, CountSplitParts) {
  struct Case {
    std::string text;
    std::string separators;
    size_t parts;
  } cases[] = {
      {"a%%b", "%", 3},
      {"", ",", 1},
      {"a,b;c", ",;", 3},
      {",", ",", 2},
      {Sjis("ソ表"), "\\", 1},              // 0x5C trail bytes are no backslashes
      {Sjis("あ、い、う"), Sjis("、"), 3},  // double-byte separators
  };
  // Every separator ends a part, so the count is separators plus one: "a%%b" has two and gives 3,
  // and an empty text gives 1. The separator string is a set of characters, compared as whole
  // characters so that a trail byte cannot match.
  for (const Case& c : cases) EXPECT_EQ(CountSplitParts(c.text, c.separators), c.parts);
}

}  // namespace
