#include <gtest/gtest.h>

#include "platform/os/CodePage.h"

namespace {

// "ソ表" in CP932: both characters have the trail byte 0x5C.
constexpr char kSoHyouSjis[] = "\x83\x5C\x95\x5C";

TEST(CodePageTest, RoundTripsJapaneseThroughUtf8AndUtf16) {
  struct Case {
    std::string sjis;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", "", u""},
      {"abc\\def", "abc\\def", u"abc\\def"},
      {kSoHyouSjis, "ソ表", u"ソ表"},
      {"\x92\x76\x96\xBD\x93\x49", "致命的", u"致命的"},
      {"\xB1\xDD", "ｱﾝ", u"ｱﾝ"},  // half-width katakana are single bytes
      {"\x87\x40", "①", u"①"},    // NEC row 13: CP932, not plain Shift_JIS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(os::Cp932ToUtf8(c.sjis), c.utf8);
    EXPECT_EQ(os::Utf8ToCp932(c.utf8), c.sjis);
    EXPECT_EQ(os::Cp932ToUtf16(c.sjis), c.utf16);
    EXPECT_EQ(os::Utf16ToCp932(c.utf16), c.sjis);
  }
}

TEST(CodePageTest, StrictFormsRefuseWhatLossyFormsReplace) {
  const std::string truncated = "ab\x83";  // lead byte with no trail byte
  const std::string badLead =
      "a\xFF"
      "b";
  EXPECT_FALSE(os::Cp932ToUtf8(truncated));
  EXPECT_FALSE(os::Cp932ToUtf8(badLead));
  EXPECT_EQ(os::Cp932ToUtf8Lossy(truncated), "ab\uFFFD");
  EXPECT_EQ(os::Cp932ToUtf8Lossy(badLead), "a\uFFFDb");
  EXPECT_EQ(os::Cp932ToUtf16Lossy(badLead), u"a\uFFFDb");

  EXPECT_FALSE(os::Utf8ToCp932("\xC3"));                      // truncated UTF-8
  EXPECT_FALSE(os::Utf16ToCp932(u"x\U0001F600"));             // no CP932 form
  EXPECT_EQ(os::Utf16ToCp932Lossy(u"x\U0001F600y"), "x??y");  // one '?' per code unit
  EXPECT_EQ(os::Utf8ToCp932Lossy("a\xE2\x82"), "a??");
}

TEST(CodePageTest, LongTextsConvertWhole) {
  std::string sjis;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    sjis += kSoHyouSjis;
    utf8 += "ソ表";
  }
  EXPECT_EQ(os::Cp932ToUtf8(sjis), utf8);
  EXPECT_EQ(os::Utf8ToCp932(utf8), sjis);
}

TEST(CodePageTest, EscapedFormKeepsWhatShiftJisCannotHold) {
  const struct {
    std::string utf8;
    std::string sjis;
  } cases[] = {
      {"/home/u/ゲーム/kvr.agi", "/home/u/\x83\x51\x81\x5B\x83\x80/kvr.agi"},
      {"/tmp/\xF0\x9F\x98\x80/é", "/tmp/\\u{1F600}/\\u{E9}"},
      {"a\\b", "a\\u{5C}b"},                 // the escape's own character is escaped too
      {"bad\xFF\xC3", "bad\\x{FF}\\x{C3}"},  // bytes that are no UTF-8, one cut short
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Utf8ToCp932Escaped(c.utf8), c.sjis) << c.utf8;
  }
}

}  // namespace
